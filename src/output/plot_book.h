// The pictures of a run with --plot: what each shows, collected from the
// result lists while the run writes its text results.
//
// A PlotBook holds one section per task heading, in the order of the run,
// and in each the figures of that task. A figure is what one picture
// shows: its kind, its title and the series of numbers it is drawn from
// (each series one curve, one row of a heat map or one cofactor). The
// gnuplot writer (gnuplot_files.h) turns a figure into a data file, a
// script and, through gnuplot, a picture; the report page (report_page.h)
// shows the pictures under their sections.
#pragma once

#include <string>
#include <vector>

namespace zel {

// What a picture shows.
enum class FigureKind {
  kBode,           // transfer functions: level (dB) and phase (degrees) against log frequency
  kGroupDelay,     // transfer functions: group delay (s) against log frequency
  kSensMap,        // sensitivities: |S| per element and point as a heat map
  kSensTop,        // the five largest sensitivities as curves
  kConverter,      // converter solutions against frequency
  kDistortion,     // distortion coefficients AH against the fundamental
  kCofactors,      // cofactors: level (dB) and phase (degrees)
};

// One curve (or heat-map row) of a figure: its label and its values, one
// entry per frequency point.
struct PlotSeries {
  std::string label;          // PAR values, probe name, element or cofactor name
  std::vector<double> x;      // frequencies in hertz
  std::vector<double> a;      // first value: |T|, |S|, solved value, AH, |D|
  std::vector<double> b;      // second value: phase (degrees), or a second solved value
  std::vector<double> c;      // third value: real part (or the group delay)
  std::vector<double> d;      // fourth value: imaginary part
};

// One picture.
struct PlotFigure {
  FigureKind kind = FigureKind::kBode;
  std::string stem;                  // file name without extension: "t1_bode"
  std::string title;                 // the picture's title
  std::string aName, bName;          // names of the first and second value (the quantity of a sensitivity map)
  std::string aUnit, bUnit;          // their units ("" for none)
  std::string note;                  // a line under the title ("SOLUTION IS PROBABLE - TRUE")
  bool noteIsAlarm = false;          // the note marks a doubtful result
  std::vector<PlotSeries> series;    // in the order of the results
  std::vector<std::size_t> top;      // kSensMap, kSensTop: the rows named, largest first
};

// The figures of one task heading.
struct PlotSection {
  std::string heading;               // "1.0.0 NO_NAME"
  std::vector<PlotFigure> figures;
};

// What --plot asks for, and what the run collected.
struct PlotBook {
  bool on = false;                   // --plot or the PLOT setting
  bool png = false;                  // PNG pictures instead of SVG
  std::vector<PlotSection> sections;
  std::size_t values = 0;            // numbers held by the series, for the run's budget
  std::size_t figures = 0;           // figures made
  bool full = false;                 // the budget is spent: later results are not collected
  std::vector<std::string> notes;    // what the page says about the pictures left out

  // The section of `heading`, appended when it is not the last one.
  PlotSection& SectionFor(const std::string& heading) {
    if (sections.empty() || sections.back().heading != heading) sections.push_back({heading, {}});
    return sections.back();
  }
  // The figure of `stem` in any section, or nullptr.
  PlotFigure* FindFigure(const std::string& stem) {
    for (PlotSection& s : sections)
      for (PlotFigure& f : s.figures)
        if (f.stem == stem) return &f;
    return nullptr;
  }
};

}  // namespace zel
