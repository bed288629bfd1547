// zel --spice: a SPICE AC netlist run as a zel deck.
//
// The netlist is read and flattened (spice/netlist.h), translated into a
// deck (spice/deck_writer.h), and the deck is written beside the output;
// the run then reads that deck as any other.
#pragma once

#include <string>
#include <vector>

#include "base/messages.h"

namespace zel::spice {

// The deck text of the netlist file `path`; ends the run (FatalError) on a
// netlist it cannot translate. `filesRead` receives the netlist and the
// files it includes.
std::string TranslateNetlist(const std::string& path, Logs& logs, std::vector<std::string>& filesRead);

}  // namespace zel::spice
