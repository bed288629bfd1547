/*
 * Turns the measurements of a task's transfer function into text lines and prints them between two
 * banners. MeasurementLines builds the whole section as a list without touching the output, and
 * WriteMeasurements prints such a list. Each measurement line is joined from three helpers: the
 * padded label, the value, and a note on how the value was obtained.
 */
#include "output/measure_results.h"

#include <cstdio>

#include "base/number_format.h"
#include "output/text_results.h"

namespace zel {

namespace {

constexpr std::size_t kLabelWidth = 16;

// MAXIMUM, with 7 characters, gets 9 blanks. A label of 16 or more gets one, so it stays apart
// from the value and the unsigned subtraction cannot wrap round.
std::string Padded(const std::string& label) {
  return label.size() >= kLabelWidth ? label + " " : label + std::string(kLabelWidth - label.size(), ' ');
}

// What the line of a measurement says after its values.
std::string Note(const Measurement& m) {
  std::string note;
  if (m.kind == MeasureKind::kCrossing || m.kind == MeasureKind::kUnityGain) note += m.rising ? "  RISING" : "  FALLING";
  // The order of the tests matters: the end of the band replaces any accuracy, and an unrefined
  // phase margin still says it was read between points, while a refined one gets no note.
  if (m.atEnd) return note + "  AT THE END OF THE BAND";
  if (!m.refined) return note + "  READ BETWEEN POINTS, WITHIN" + FormatE10(m.accuracy);
  if (m.kind == MeasureKind::kPhaseMargin) return note;
  return note + "  ACC=" + FormatE10(m.accuracy);
}

// The values of one measurement: a frequency with |TF| and phase there, a
// bandwidth, Q or a phase margin.
std::string ValueText(const Measurement& m) {
  switch (m.kind) {
    case MeasureKind::kBandwidth: return "B=" + FormatE23(m.value);
    case MeasureKind::kQ: return "Q=" + FormatE23(m.value);
    case MeasureKind::kCentre: return "F=" + FormatE23(m.value);
    case MeasureKind::kPhaseMargin: return "PM=" + FormatF16_5(m.value) + " deg";
    default:
      return "F=" + FormatE23(m.value) + "  |TF|=" + FormatE16(m.magnitude) + "  deg(TF)=" + FormatF16_5(m.phaseDeg);
  }
}

std::string LevelLine(const MeasureRequest& request, const MeasureResults& results) {
  std::string line = "LEVEL=" + FormatF16_5(results.levelDb) + " dB  ";
  // Half power is tested first and so wins over relative. The line opens with the level from the
  // results; the requested offset appears only in the relative text, where -3 reads "-3.00000 dB
  // FROM THE MAXIMUM".
  if (request.halfPower) return line + "HALF POWER, 1/SQRT(2) OF THE MAXIMUM";
  if (request.relative) {
    char db[32];
    std::snprintf(db, sizeof db, "%.5f", request.levelDb);
    return line + db + " dB FROM THE MAXIMUM";
  }
  return line + "ABSOLUTE";
}

}  // namespace

std::vector<std::string> MeasurementLines(const Task& task, const std::string& tfName,
                                          const std::vector<std::string>& parListing, const MeasureRequest& request,
                                          const MeasureResults& results, const std::vector<double>& frequencies,
                                          const std::vector<std::string>& elements) {
  std::vector<std::string> lines;
  lines.push_back("MEASUREMENTS OF TASK:" + TaskHeading(task) + (parListing.empty() ? "" : "  FOR PAR:"));
  lines.insert(lines.end(), parListing.begin(), parListing.end());
  if (!tfName.empty()) lines.push_back("TF=" + tfName);
  lines.push_back(LevelLine(request, results));
  if (results.refined) {
    lines.push_back("TOLERANCE=" + FormatE10(results.tolerance) + "  RELATIVE, OF EVERY REFINED FREQUENCY");
  } else {
    lines.push_back("NOT REFINED: ELEMENT VALUES ARE GIVEN PER POINT, MEASUREMENTS ARE READ BETWEEN THE POINTS");
  }
  for (const Measurement& m : results.items) lines.push_back(Padded(m.label) + ValueText(m) + Note(m));
  lines.insert(lines.end(), results.missing.begin(), results.missing.end());
  if (results.refined) lines.push_back("TRANSFER FUNCTIONS COMPUTED=" + FormatInt(static_cast<long long>(results.evaluations)));
  if (!results.groupDelay.empty()) {
    lines.push_back("GROUP DELAY");
    // Delays pair with frequencies by index, and the shorter list ends the loop.
    for (std::size_t i = 0; i < results.groupDelay.size() && i < frequencies.size(); ++i)
      lines.push_back("F=" + FormatE16(frequencies[i]) + "     TAU=" + FormatE16(results.groupDelay[i]));
  }
  // Set at the first measurement that has sensitivities, so the heading appears once, or not at
  // all when none has any.
  bool heading = false;
  for (const Measurement& m : results.items) {
    if (m.sens.empty()) continue;
    if (!heading) lines.push_back("MEASUREMENT SENSITIVITIES");
    heading = true;
    // Sensitivity e belongs to element name e, so both lists must be in the same order.
    for (std::size_t e = 0; e < m.sens.size() && e < elements.size(); ++e)
      lines.push_back("S OF [" + m.label + "] TO [" + elements[e] + "]=" + FormatE16(m.sens[e]));
  }
  return lines;
}

void WriteMeasurements(MainOutput& out, Logs& logs, const std::vector<std::string>& lines) {
  logs.PostInfo("WRITING MEASUREMENTS");
  out.WriteLine(ResultBanner());
  for (const std::string& line : lines) out.WriteLine(line);
  out.WriteLine(ResultBanner());
}

}  // namespace zel
