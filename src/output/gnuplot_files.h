// The data files and gnuplot scripts of the pictures of a run (--plot).
//
// Each figure of a PlotBook gets, in the plots directory, a data file
// (stem.dat) and a script (stem.gp) that draws it into stem.svg or
// stem.png when gnuplot runs it in that directory: "gnuplot stem.gp". A
// user can restyle a script and run it again. The numbers of a data file
// are the doubles of the text results, written with 17 significant digits
// (a heat map's with 9); a value that is not finite is written as NaN,
// which gnuplot leaves out. Data file layouts, by figure kind:
//
//   kind          blocks (two blank lines apart)   columns
//   kBode         one per curve                     f  |T|  level(dB)  phase(deg)  Re  Im
//   kGroupDelay   one per curve                     f  group delay (s)
//   kSensMap      one matrix                        a row per element, a column per point: |S|
//   kSensTop      one                               f  |S| of each named element
//   kConverter    one                               f  first value  second value
//   kDistortion   one                               f  AH of each harmonic
//   kCofactors    one per cofactor                  f  Re  Im  level(dB)  phase(deg)
//
// The comment lines (#) at the head of a file name the blocks, rows and
// columns.
#pragma once

#include <string>

#include "output/plot_book.h"

namespace zel {

// The file names of one figure in the plots directory.
struct FigureFiles {
  std::string data;     // stem.dat
  std::string script;   // stem.gp
  std::string picture;  // stem.svg or stem.png
};

FigureFiles FigureFileNames(const PlotFigure& figure, bool png);

// Writes the data file and the script of `figure` into `directory`
// (which must exist). False when a file cannot be written.
bool WriteFigureFiles(const PlotFigure& figure, const std::string& directory, bool png);

}  // namespace zel
