/*
 * Writes distortion results as a trace of each pass, as a text table and as a Mathcad table. Both
 * tables walk one flat coefficient list, point by point and within a point from harmonic 2
 * upwards, so their loops must stay in step with the order in which the list was filled.
 */
#include "output/distortion_results.h"

#include "base/number_format.h"
#include "output/text_results.h"

namespace zel {

namespace {

// Stands in when the results carry no analysis, so the writers need no null test; its static
// lifetime keeps the returned reference valid.
const DistortionAnalysis kNoAnalysis{};

const DistortionAnalysis& AnalysisOf(const DistortionResults& r) {
  return r.analysis != nullptr ? *r.analysis : kNoAnalysis;
}

// The harmonic number right-aligned in two characters.
std::string HarmonicNumber(int h) {
  std::string text = FormatInt(h);
  if (text.size() < 2) text.insert(0, 2 - text.size(), ' ');
  return text;
}

}  // namespace

void WriteDistortionTrace(MainOutput& out, Logs& logs, const RunSwitches& switches, int pass,
                          const std::string& tfName, const DistortionResults& r, const TfState& tf) {
  out.WriteLine(ResultBanner());
  switch (pass) {
    case 1:
      out.WriteLine("RESULTS OF DISTO ANALYSIS - FIRST PASS");
      // Here the polar values come from tf and the rectangular ones from r; the third pass has it
      // the other way round.
      WriteTfPoints(out, switches, tfName, r.pass1Points, tf.polar, r.pass1Rect);
      out.Checkpoint(logs);
      WriteSensBlock(out, r.pass1Points, r.sensName, r.referenceSens);
      break;
    case 2:
      out.WriteLine("RESULTS OF DISTO ANALYSIS - SECOND PASS");
      out.Checkpoint(logs);
      WriteTfPoints(out, switches, tfName, r.pass2Points, tf.polar, r.pass2Rect);
      break;
    // Takes every pass number but 1 and 2, and shares its points with the second pass.
    default:
      out.WriteLine("RESULTS OF DISTO ANALYSIS - THIRD PASS");
      out.Checkpoint(logs);
      WriteTfPoints(out, switches, tfName, r.pass2Points, r.pass3Polar, tf.rect);
      break;
  }
  out.Checkpoint(logs);
}

void WriteDistortionResults(MainOutput& out, const DistortionResults& r) {
  const DistortionAnalysis& a = AnalysisOf(r);
  out.WriteLine(ResultBanner());
  out.WriteLine("GENERATIVE CONVERTER DISTORTION ANALYSIS RESULTS");
  out.WriteLine(a.sconv ? "de/e=SUM(AH*hu^2)" : "dYx/Yx=SUM(AH*hu^2)");
  const std::string solved = a.sconv ? "   " + a.solvedName + "=" : "   Yx=";
  // Runs on across the points without a reset: with harmonicCount 5 each point uses four
  // coefficients, so the second point starts at index 4.
  std::size_t c = 0;
  for (std::size_t i = 0; i < r.pass1Points.size(); ++i) {
    const double value = i < a.converterResults.size() ? a.converterResults[i].first : 0.0;
    out.WriteLine("FREQUENCY=" + FormatE16(r.pass1Points[i]) + solved + FormatE16(value));
    // A harmonicCount below 2 writes no coefficient lines and leaves c unchanged.
    for (int h = 2; h <= a.harmonicCount; ++h, ++c) {
      const double ah = c < r.coefficients.size() ? r.coefficients[c] : 0.0;
      out.WriteLine("h=" + HarmonicNumber(h) + "         AH=" + FormatE16(ah));
    }
  }
  out.WriteLine(ResultBanner());
}

void WriteMcadDistortion(McadFiles& files, Logs& logs, const DistortionResults& r) {
  const DistortionAnalysis& a = AnalysisOf(r);
  McadEntry entry;
  entry.openingLine = a.sconv ? "OPENING MCAD SCONV DISTO:" : "OPENING MCAD GR DISTO:";
  entry.fullName = true;
  entry.dataName = "ah(" + a.solvedName + ")";
  entry.endLine = false;
  McadTable& table = entry.tables.emplace_back();
  table.columns = {"F", "ah"};
  std::size_t c = 0;
  // The harmonic has no column of its own, so its place in the row order identifies it: with
  // harmonicCount 3 each frequency fills two rows, h=2 then h=3. Missing coefficients become 0,
  // which keeps the row count fixed.
  for (const double f : r.pass1Points)
    for (int h = 2; h <= a.harmonicCount; ++h, ++c) table.AddRow({f, c < r.coefficients.size() ? r.coefficients[c] : 0.0});
  files.Write(entry, logs);
}

}  // namespace zel
