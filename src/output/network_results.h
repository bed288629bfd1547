// The network parameters of a $NPORT command in the main output.
//
// One section per task and parameter set:
//   banner
//   NETWORK PARAMETERS OF TASK:1.0.0 NO_NAME   (+ "  FOR PAR:" and the listing)
//   PORTS=2     R= 5.0000000E+0001
//   PORT1=(1+0)
//   PORT2=(3+0)
//   FREQUENCY= 1.0000000E+0003       OMEGA= 6.2831853E+0003
//   then for Z, Y and S, each entry ij in row order, the lines the task's
//   $FORMAT asks for:
//        Z11dB=  ...     deg(Z11)=  ...          (DB; "-INF" for 0)
//        |Z11|=  ...     deg(Z11)=  ...          (MP)
//      Re(Z11)=  ...      Im(Z11)=  ...          (RI)
//   banner
// Z in ohms, Y in siemens, S referred to R. A value of 1E+18 marks a
// parameter that does not exist at that point.
#pragma once

#include <string>
#include <vector>

#include "base/main_output.h"
#include "base/messages.h"
#include "engine/network_parameters.h"
#include "tasks/network_ports.h"
#include "tasks/run_switches.h"
#include "tasks/task.h"

namespace zel {

// "WRITING NETWORK PARAMETERS": the section above.
void WriteNetworkResults(MainOutput& out, Logs& logs, const RunSwitches& switches, const Task& task,
                         const NetworkPortsCommand& command, const std::vector<std::string>& parListing,
                         const NetworkResults& results);

// "(i+j)" of a port.
std::string PortText(const NetworkPort& port);

}  // namespace zel
