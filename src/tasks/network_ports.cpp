/*
 * Turns a task's $NPORT line into a reference resistance, a list of node pairs and a file version.
 * ReadNetworkPortsCommand picks the line out of the task's commands and hands it to
 * ParseNetworkPorts, which walks it once from left to right with a Scanner. A malformed part ends
 * in Refuse, which does not return, so a command that comes back has passed the checks.
 */
#include "tasks/network_ports.h"

#include <cmath>

#include "input/places.h"
#include "input/scanner.h"
#include "input/statement.h"

namespace zel {

namespace {

[[noreturn]] void Refuse(Logs& logs, const SourcePlace& place, const std::string& line, const std::string& why) {
  logs.LocatedError(place, "$NPORT: " + why);
  FatalErrorAtLine(3, line);
}

// Reads an unsigned node number at p; the position after it, or 0 when
// there is no digit.
int ReadNode(const Scanner& sc, int p, int& node) {
  if (!(sc.At(p) >= '0' && sc.At(p) <= '9')) return 0;
  long value = 0;
  while (sc.At(p) >= '0' && sc.At(p) <= '9') {
    value = value * 10 + (sc.At(p) - '0');
    // The cap keeps a long run of digits from overflowing, as the next step starts from at most
    // 100000. 1234567 thus reads as 100000, with the position still moved past its last digit.
    if (value > 100000) value = 100000;
    ++p;
  }
  node = static_cast<int>(value);
  return p;
}

int SkipBlanks(const Scanner& sc, int p) {
  while (sc.At(p) == ' ' || sc.At(p) == '\t') ++p;
  return p;
}

}  // namespace

bool IsNetworkPortsLine(const std::string& line) { return StatementLetters(line, 2) == "NP"; }

NetworkPortsCommand ParseNetworkPorts(const std::string& line, int highestNode, Logs& logs,
                                      const SourcePlace& place) {
  NetworkPortsCommand command;
  command.line = line;
  Scanner sc;
  sc.SetLine(line);
  int p = PastWords(sc, 0);  // after the statement word
  sc.error = false;
  const int r = sc.SkipTo(kPrintableLo, kVisibleHi, p);
  if (sc.error || !IsNumberStart(sc.At(r)))
    Refuse(logs, place, line, "the reference resistance is missing: write `$NPORT 50 (1+0) (2+0)`");
  sc.end = r;
  sc.ReadReal();
  // Written as !(real > 0.0) so that NaN is refused along with zero and negatives; infinity passes
  // that test and needs isfinite.
  if (sc.error || !(sc.real > 0.0) || !std::isfinite(sc.real))
    Refuse(logs, place, line, "the reference resistance must be a positive number of ohms, as in `$NPORT 50 (1+0)`");
  command.reference = sc.real;
  p = sc.end;
  for (;;) {
    p = SkipBlanks(sc, p);
    const char c = sc.At(p);
    if (c == '\0' || c == '!') break;
    if (c == '(') {
      NetworkPort port;
      // q becomes 0 at the first missing piece and stays 0, so one test at the end covers the
      // steps. Blanks may stand between the pieces: `( 2 + 0 )` gives 2 and 0, while `(2 0)` fails
      // at the plus sign.
      int q = SkipBlanks(sc, p + 1);
      q = ReadNode(sc, q, port.positive);
      if (q != 0) q = SkipBlanks(sc, q);
      if (q != 0 && sc.At(q) == '+') q = ReadNode(sc, SkipBlanks(sc, q + 1), port.negative);
      else q = 0;
      if (q != 0) q = SkipBlanks(sc, q);
      if (q == 0 || sc.At(q) != ')')
        Refuse(logs, place, line, "a port is written as a node pair `(i+j)`, node i positive, as in `(2+0)`");
      const std::string text = sc.Text(p, q + 1);
      if (port.positive == port.negative)
        Refuse(logs, place, line, "the port " + text + " joins a node to itself: give two different nodes");
      if (port.positive > highestNode || port.negative > highestNode)
        Refuse(logs, place, line,
               "the port " + text + " names a node above the circuit's highest node " + std::to_string(highestNode));
      // Tested before the push: the ninth port is taken, the tenth refused. The message spells out
      // the 9 and has to follow kMaxNetworkPorts.
      if (static_cast<int>(command.ports.size()) == kMaxNetworkPorts)
        Refuse(logs, place, line, "more than 9 ports: a Touchstone file of this program holds at most 9");
      command.ports.push_back(port);
      p = q + 1;
      continue;
    }
    const int stop = sc.SkipTo(kBlank, kBlank, p);
    // The word may end the line with no blank behind it, so a flag left by SkipTo is not an error
    // here.
    sc.error = false;
    const std::string word = UpperCase(sc.Text(p, stop));
    if (word == "V2") {
      command.touchstoneVersion = 2;
    } else if (word == "V1") {
      command.touchstoneVersion = 1;
    } else {
      Refuse(logs, place, line, "`" + sc.Text(p, stop) + "` is neither a port `(i+j)` nor V1 or V2");
    }
    p = stop;
  }
  if (command.ports.empty()) Refuse(logs, place, line, "no port: name at least one node pair, as in `(1+0)`");
  return command;
}

std::optional<NetworkPortsCommand> ReadNetworkPortsCommand(const Task& task, int highestNode, InputLines& input,
                                                           Logs& logs) {
  std::optional<NetworkPortsCommand> command;
  for (const std::string& line : task.commands) {
    if (!IsNetworkPortsLine(line)) continue;
    const SourcePlace place = FindPlace(input, line);
    // Later commands are skipped before parsing, so a malformed one gives a warning and not error
    // 3.
    if (command) {
      WarnOnce(input, logs, place, "a second $NPORT command in task " + std::to_string(task.number) +
                              " is not read: a task writes the network parameters of its first");
      continue;
    }
    command = ParseNetworkPorts(line, highestNode, logs, place);
  }
  return command;
}

}  // namespace zel
