/*
 * Lays out the computed Z, Y and S matrices of one task as text: heading, port list, then for each
 * frequency the entries of the three matrices in row order. WriteNetworkResults runs the loops and
 * lends one string buffer to WriteEntry, which overwrites it for each line it builds. The format
 * switches decide which lines an entry gets.
 */
#include "output/network_results.h"

#include <cmath>

#include "engine/admittance_matrix.h"
#include "output/number_format.h"
#include "output/text_results.h"

namespace zel {

namespace {

// Degrees per radian, 360 / (2 pi) = 57.29577..., kept in long double like the angle it scales.
constexpr long double kTwoPiDegrees = 360.0L / 6.283185307179586477L;

// The DB, MP and RI lines of one parameter `name` (Z11, S21 ...).
void WriteEntry(MainOutput& out, const RunSwitches& switches, const std::string& name, const ComplexEntry& e,
                std::string& line) {
  // hypot avoids the overflow or underflow that squaring the parts could cause. For re=0, im=-1
  // the magnitude is 1 and the angle -90, printed as 0.00000 dB and -90.00000 degrees.
  const long double magnitude = std::hypot(static_cast<long double>(e.re), static_cast<long double>(e.im));
  const long double degrees = std::atan2(static_cast<long double>(e.im), static_cast<long double>(e.re)) * kTwoPiDegrees;
  // The three switches are tested independently, so an entry can produce from zero to three lines.
  if (switches.formatDb) {
    // The logarithm of 0 is minus infinity, so a zero entry gets fixed text and no angle.
    if (magnitude == 0.0L) {
      out.WriteLine("     " + name + "dB=-INF (|" + name + "|=0.0)");
    } else {
      line.assign("     " + name + "dB=");
      AppendF16(line, 20.0L * std::log10(magnitude), 5);
      line += "     deg(" + name + ")=";
      AppendF16(line, degrees, 5);
      out.WriteLine(line);
    }
  }
  if (switches.formatMp) {
    line.assign("     |" + name + "|=");
    AppendF16(line, magnitude, 8);
    line += "     deg(" + name + ")=";
    AppendF16(line, degrees, 5);
    out.WriteLine(line);
  }
  if (switches.formatRi) {
    line.assign("   Re(" + name + ")=");
    AppendE(line, e.re, 7);
    line += "      Im(" + name + ")=";
    AppendE(line, e.im, 7);
    out.WriteLine(line);
  }
}

}  // namespace

std::string PortText(const NetworkPort& port) {
  return "(" + FormatInt(port.positive) + "+" + FormatInt(port.negative) + ")";
}

void WriteNetworkResults(MainOutput& out, Logs& logs, const RunSwitches& switches, const Task& task,
                         const NetworkPortsCommand& command, const std::vector<std::string>& parListing,
                         const NetworkResults& results) {
  logs.PostInfo("WRITING NETWORK PARAMETERS");
  out.WriteLine(ResultBanner());
  const bool varies = !task.parLists.empty();
  out.WriteLine("NETWORK PARAMETERS OF TASK:" + TaskHeading(task) + (varies ? "  FOR PAR:" : ""));
  for (const std::string& line : parListing) out.WriteLine(line);
  out.WriteLine("PORTS=" + FormatInt(results.ports) + "     R=" + FormatE16(results.reference));
  for (std::size_t k = 0; k < command.ports.size(); ++k)
    out.WriteLine("PORT" + FormatInt(static_cast<long long>(k + 1)) + "=" + PortText(command.ports[k]));
  std::string line;
  line.reserve(96);
  const int n = results.ports;
  struct Kind {
    const char* letter;
    const std::vector<ComplexEntry>* values;
  };
  // Pointers spare copying the matrices; the order here is the order of the output.
  const Kind kinds[] = {{"Z", &results.z}, {"Y", &results.y}, {"S", &results.s}};
  for (std::size_t p = 0; p < results.frequencies.size(); ++p) {
    const double f = results.frequencies[p];
    line.assign("FREQUENCY=");
    AppendE(line, f, 7);
    line += "       OMEGA=";
    AppendE(line, ExtendedOmega(f), 7);
    out.WriteLine(line);
    // Index takes port numbers counted from 1, as in the printed name: i=2, j=1 gives S21. The
    // 1E+18 marker has no special case: as a real value it shows as 360.00000 dB.
    for (const Kind& kind : kinds)
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
          WriteEntry(out, switches, kind.letter + FormatInt(i) + FormatInt(j), (*kind.values)[results.Index(p, i, j)],
                     line);
  }
  out.WriteLine(ResultBanner());
}

}  // namespace zel
