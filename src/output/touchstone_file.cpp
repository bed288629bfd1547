/*
 * Names and writes the network file of one task. The header lines come first, then one group of
 * numbers per frequency from WriteEntries. Version 2 wraps keyword lines around the same numbers,
 * so both versions share the code that writes the data.
 */
#include "output/touchstone_file.h"

#include <ostream>

#include "output/data_file_names.h"
#include "output/network_results.h"
#include "output/number_format.h"
#include "output/text_results.h"

namespace zel {

namespace {

void WriteEntries(std::ostream& out, const NetworkResults& results, std::size_t p) {
  const int n = results.ports;
  // Ports count from 1 here. Each entry brings its own leading blank, so entries can follow the
  // frequency or the padding directly.
  auto pair = [&](int i, int j) {
    const ComplexEntry& e = results.S(p, i, j);
    out << ' ' << FormatE23(e.re) << ' ' << FormatE23(e.im);
  };
  out << FormatE23(results.frequencies[p]);
  if (n == 1) {
    pair(1, 1);
  } else if (n == 2) {
    // Two ports go column by column, S21 before S12, which is what 21_12 declares in the version 2
    // header.
    pair(1, 1);
    pair(2, 1);
    pair(1, 2);
    pair(2, 2);
  } else {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        // Breaks the line before entries 5, 9 and so on: a row of 5 ports takes a line of four
        // entries and a line of one. The 23 blanks are as wide as the frequency, so continued
        // lines stay aligned.
        if (j > 1 && (j - 1) % 4 == 0) out << "\n" << std::string(23, ' ');
        pair(i, j);
      }
      // Each matrix row starts a new line; the last is ended by the common line end below.
      if (i < n) out << "\n" << std::string(23, ' ');
    }
  }
  out << "\n";
}

}  // namespace

// DataFileBase supplies the "." before the task number. Copy 0 is left out of the name, while copy
// 1 of task 2, parameter set 0, gives filter.2.0.1.s2p for two ports.
std::string NetworkFileName(const std::string& outputName, const Task& task, int ports) {
  std::string name = DirectoryPart(outputName) + DataFileBase(FilePart(outputName)) + FormatInt(task.number) + "." +
                     FormatInt(task.parSetNumber);
  if (task.copyNumber != 0) name += "." + FormatInt(task.copyNumber);
  return name + ".s" + FormatInt(ports) + "p";
}

void WriteTouchstoneFile(std::ostream& out, const Task& task, const NetworkPortsCommand& command,
                         const NetworkResults& results) {
  const int n = results.ports;
  const bool v2 = command.touchstoneVersion == 2;
  if (v2) out << "[Version] 2.0\n";
  out << "! S-parameters of task " << TaskHeading(task) << ", written by ZEL 8_D\n";
  out << "! ports:";
  for (std::size_t k = 0; k < command.ports.size(); ++k) out << ' ' << (k + 1) << '=' << PortText(command.ports[k]);
  out << "  (node pairs, first node positive)\n";
  out << "# HZ S RI R " << FormatE23(results.reference) << "\n";
  if (v2) {
    out << "[Number of Ports] " << n << "\n";
    if (n == 2) out << "[Two-Port Data Order] 21_12\n";
    // Taken from the same list that the data loop walks, so the count matches the groups written.
    out << "[Number of Frequencies] " << results.frequencies.size() << "\n";
    out << "[Reference]\n";  // the values on the next line, as some readers expect
    // One reference holds for all ports and is repeated once per port: three ports give three
    // equal values on the line.
    for (int k = 0; k < n; ++k) out << FormatE23(results.reference) << (k + 1 < n ? " " : "\n");
    out << "[Network Data]\n";
  }
  for (std::size_t p = 0; p < results.frequencies.size(); ++p) WriteEntries(out, results, p);
  if (v2) out << "[End]\n";
}

}  // namespace zel
