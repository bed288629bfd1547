// Expansion of couplings, controlled sources and transmission lines.
//
// The matrix knows only R, C, L, G, Y and Z values and the nullor (A). K, E,
// F, H, N and T elements are replaced by generated element lines that the
// element parser reads like user lines, with internal nodes taken above
// Circuit::highestNode:
//
//   K   each coupled inductor gets a current-sensing H element HIL.name and
//       the pair gets two G elements GK.L1|L2, GK.L2|L1 (M = k sqrt(L1 L2))
//   E   gE., gi., A.            F   gF., gi., A.
//   H   R., gi1., gi2., A1., A2.
//   N   gN1., gN2., gi1., gi2., A1., A2.
//   T   GT11., GT22., GT12., GT21., each valued by a per-task complex VAR
//       list (GTdiag.name, GTadiag.name) that WriteLineModels writes
//
// A generated line is its name, four blanks, the node numbers, four blanks
// and the value in E23 form (or "VAR" and a list name), ending in one blank.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <vector>

#include "circuit/elements.h"
#include "input/scanner.h"

namespace zel {

// The conductance of the auxiliary G elements, and the factor of the E, F
// and N gains in their G elements.
inline constexpr double kAuxiliaryConductance = 0.001;

// Couplings (K list order): HIL and GK lines into `firstPass`. A K element
// naming a missing inductor ends the run with error 28, its line shown.
void ExpandCouplings(Circuit& circuit, std::vector<std::string>& firstPass);

// Controlled sources: all E, then F, then H, then N records, into `secondPass`.
void ExpandControlledSources(Circuit& circuit, std::vector<std::string>& secondPass);

// Transmission lines: four G lines per T record, into `secondPass`.
void ExpandTransmissionLines(const Circuit& circuit, std::vector<std::string>& secondPass);

// The whole expansion, once per run after the task list is built and the
// model lines are in `firstPass` (ExpandModels, variants.h): couplings
// (first pass), parse; controlled sources and lines (second pass), parse.
void ExpandElements(Circuit& circuit, Scanner& scan, std::vector<std::string>& firstPass,
                    std::vector<std::string>& secondPass);

// The admittances of a lossless line at frequency f: the diagonal
// -cos(theta)/(z0 s) and the off-diagonal 1/(z0 s) imaginary parts, theta =
// 2 pi f delay, s = sin(theta) kept at least 1e-18 away from 0.
struct LineAdmittance {
  double diagonal = 0.0;
  double offDiagonal = 0.0;
};
LineAdmittance LineAdmittanceAt(const TRec& line, double f);

// Puts, for every T record, its "$VAR GTdiag.name CLIST" and "$VAR
// GTadiag.name CLIST" lists (one entry per frequency point of the task) at
// the head of a task's `declarations`, one entry per point of its
// `frequencies`. Nothing for a task without points. A line whose admittances
// are not finite (a zero impedance) ends the run with error 3, its line shown.
void WriteLineModels(const std::vector<double>& frequencies, std::list<std::string>& declarations,
                     const Circuit& circuit);
// The same, the lines written counted against `linesLeft` (the generated
// lines the run may still hold): error 3 at the first T line, before any is
// written, when they do not fit.
void WriteLineModels(const std::vector<double>& frequencies, std::list<std::string>& declarations,
                     const Circuit& circuit, std::size_t& linesLeft);

// Where |sin θ| of a line falls below kSwampingSine · max(1, θ), the rounding
// of θ = 2π f τ alone changes sin θ, and so the line's admittances, by more
// than 1e-7 of their value, and those admittances (beyond 1e9 / Z0) swamp
// the rest of the matrix: the results near a multiple of half a wavelength
// are not to be trusted. True at such a frequency.
inline constexpr double kSwampingSine = 1e-9;
bool SwampingSine(const TRec& line, double f);

}  // namespace zel
