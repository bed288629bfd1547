#include "spice/spice_front_end.h"

#include "spice/deck_writer.h"
#include "spice/netlist.h"

namespace zel::spice {

std::string TranslateNetlist(const std::string& path, Logs& logs, std::vector<std::string>& filesRead) {
  const Netlist netlist = ReadNetlist(path, logs);
  filesRead = netlist.filesRead;
  return WriteDeck(netlist, logs);
}

}  // namespace zel::spice
