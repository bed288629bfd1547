#include "spice/spice_front_end.h"

#include "spice/deck_writer.h"
#include "spice/netlist.h"

namespace zel::spice {

std::string TranslateNetlist(const std::string& path, Logs& logs) {
  const Netlist netlist = ReadNetlist(path, logs);
  return WriteDeck(netlist, logs);
}

}  // namespace zel::spice
