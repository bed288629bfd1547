/*
 * Builds the text lines that report where a converter circuit oscillates, and returns them instead
 * of writing them. The fixed unknown goes into the heading, the value the other generator must
 * supply into each oscillation's line. Whether the search was refined changes both the second
 * heading line and the accuracy note of an item.
 */
#include "output/oscillation_results.h"

#include <cmath>

#include "base/constants.h"
#include "base/number_format.h"
#include "engine/transfer_function.h"
#include "output/text_results.h"

namespace zel {

namespace {

constexpr std::size_t kLabelWidth = 16;

// Fills a label up to the column width, yet leaves at least one blank after a long one:
// "OSCILLATION 1" (13 characters) gets three, "OSCILLATION 1000" (16) gets one.
std::string Padded(const std::string& label) {
  return label.size() >= kLabelWidth ? label + " " : label + std::string(kLabelWidth - label.size(), ' ');
}

// The fixed unknown as the command names it: a resistance, an admittance or
// the trim value.
std::string FixedText(const ConverterState& conv, const OscillationResults& r) {
  // With sconv set the fixed quantity is the trim value, which is printed without a unit.
  if (r.sconv) return "TRIM " + conv.trimName + "=" + FormatE16(r.at);
  return conv.x.name + "=" + FormatE16(r.at) + (conv.x.reciprocal ? " OHM" : " S");
}

// What the remaining generator supplies: a resistance for an R, else siemens.
std::string GeneratorText(const ConverterState& conv, const Oscillation& o) {
  // A resistance is the negated real part of T, so T=-50 gives 50 OHM; a value in siemens is taken
  // ready-made from o.y.
  const double value = conv.y.reciprocal ? -o.re : o.y;
  return conv.y.name + "=" + FormatE16(value) + (conv.y.reciprocal ? " OHM" : " S");
}

}  // namespace

std::vector<std::string> OscillationLines(const Task& task, const std::vector<std::string>& parListing,
                                          const ConverterState& conv, const OscillationResults& results) {
  std::vector<std::string> lines;
  lines.push_back("MEASUREMENTS OF TASK:" + TaskHeading(task) + (parListing.empty() ? "" : "  FOR PAR:"));
  lines.insert(lines.end(), parListing.begin(), parListing.end());
  // The heading states the formula behind the numbers, so these two choices must agree with the
  // computation and with GeneratorText.
  const std::string loop = results.sconv ? "T=DY/D" : "T=(DY+X*DYX)/(D+X*DX)";
  const std::string supplied = conv.y.reciprocal ? conv.y.name + "=-RE(T)" : conv.y.name + "=-1/RE(T)";
  lines.push_back("OSCILLATION WITH " + FixedText(conv, results) + ": WHERE " + loop + " IS REAL, " + supplied);
  lines.push_back(results.refined
                      ? "TOLERANCE=" + FormatE10(results.tolerance) + "  RELATIVE, OF EVERY REFINED FREQUENCY"
                      : "NOT REFINED: ELEMENT VALUES ARE GIVEN PER POINT, FREQUENCIES ARE READ BETWEEN THE POINTS");
  std::size_t k = 0;
  for (const Oscillation& o : results.items) {
    // A T on the negative real axis shows as 180 degrees, one on the positive axis as 0; the
    // distance from these shows how nearly real T is.
    const double deg = static_cast<double>(Arg(o.re, o.im) * 360.0L / kTwoPi);
    std::string line = Padded("OSCILLATION " + std::to_string(++k)) + "F=" + FormatE23(o.frequency) + "  " +
                       GeneratorText(conv, o) + "  deg(T)=" + FormatF16_5(deg);
    // An unrefined item carries its uncertainty even when the run as a whole was refined. A
    // refined one with accuracy 0 gets no note.
    if (!o.refined) line += "  READ BETWEEN POINTS, WITHIN" + FormatE10(o.accuracy);
    else if (o.accuracy > 0.0) line += "  ACC=" + FormatE10(o.accuracy);
    lines.push_back(line);
  }
  if (results.items.empty())
    lines.push_back("NO OSCILLATION IN THE BAND: T IS REAL AT NONE OF ITS POINTS AND CHANGES SIDES BETWEEN NONE");
  if (results.refined && results.evaluations > 0)
    lines.push_back("LOOP FUNCTIONS COMPUTED=" + FormatInt(static_cast<long long>(results.evaluations)));
  return lines;
}

}  // namespace zel
