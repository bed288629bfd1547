// Parses element lines (each given without its two trailing blanks) into a
// circuit, as the run does with the lines of a deck.
#pragma once

#include <string>
#include <vector>

#include "circuit/element_parser.h"

namespace zeltest {

inline void ParseElements(zel::Circuit& circuit, const std::vector<std::string>& lines) {
  std::vector<std::string> stored;
  for (const std::string& l : lines) stored.push_back(l + "  ");
  zel::Scanner scan;
  zel::ParseLineList(circuit, scan, stored);
}

}  // namespace zeltest
