// The network-parameter command of a task: the circuit seen as an N-port.
//
//   $NPORT R (i+j) (k+l) ... [V2]
//
// R is the reference resistance in ohms (a number with the usual scale
// letters); each group (i+j) is a port: the node pair where a current is
// injected and a voltage is measured, node i positive (0 is the reference
// node). 1 to 9 ports. The optional word V2 asks for a Touchstone 2.0 file
// instead of 1.1. A task reads its first $NPORT command; later ones are
// ignored with a warning.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/messages.h"
#include "input/line_store.h"
#include "tasks/task.h"

namespace zel {

struct NetworkPort {
  int positive = 0;  // i of (i+j)
  int negative = 0;  // j
};

struct NetworkPortsCommand {
  double reference = 50.0;          // ohms
  std::vector<NetworkPort> ports;   // in the order written, 1 to 9
  int touchstoneVersion = 1;        // 1: a 1.1 file; 2: a 2.0 file
  std::string line;                 // the command as written
};

inline constexpr int kMaxNetworkPorts = 9;

// True when the line is a $NPORT command ("$" then N, P).
bool IsNetworkPortsLine(const std::string& line);

// Parses one $NPORT line; `highestNode` bounds the port nodes. Error 3,
// after a located error naming the cause, for a reference that is not a
// positive number, a malformed group, a port whose two nodes are equal, a
// node above the highest node of the circuit, no port or more than 9, and
// an unknown word. `place` is where the line is.
NetworkPortsCommand ParseNetworkPorts(const std::string& line, int highestNode, Logs& logs,
                                      const SourcePlace& place = {});

// The task's first $NPORT command, if any (a warning for each further one);
// errors and warnings name the place of the line in `input`.
std::optional<NetworkPortsCommand> ReadNetworkPortsCommand(const Task& task, int highestNode, InputLines& input,
                                                           Logs& logs);

}  // namespace zel
