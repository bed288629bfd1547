// Cofactors of the admittance matrix at the frequency points of a task.
//
// A definition's groups become row and column pair lists (plus one pair per
// nullor, and at zero frequency one per inductor, which shorts it); the pair
// reduction orders them and counts the sign; MapBuild turns them into the
// row and column maps. At each point the matrix is assembled through the
// maps and the determinant of the reduced matrix, times (-1)^sign, is the
// cofactor's value. Invalid definitions and singular matrices give 0 + 0j.
//
// Drivers: ComputeAllPoints sweeps every definition over all points in one
// pass; ComputePointByPoint loads the VAR and TUN values of each point first.
// The sweeps of different definitions are independent: with CofactorWorkers
// they run on several threads, each with a matrix of its own. Results and
// log lines do not depend on the number of workers: every sweep fills only
// its own definition, and the "COMPUTING:" lines are posted by the calling
// thread in definition order as the sweeps are taken up.
#pragma once

#include <complex>
#include <memory>
#include <type_traits>
#include <vector>

#include "circuit/elements.h"
#include "engine/admittance_matrix.h"
#include "engine/cofactor_workers.h"
#include "base/messages.h"
#include "tasks/cofactor_def.h"
#include "tasks/task.h"

namespace zel {

class Logs;
struct SweepShare;

// Pair lists, reduction, validity, sign and maps of both regimes of every
// definition of the task, with a "PREPARING:" status line each (in the
// definitions' order). With `matrix` and `workers` the definitions are
// spread over the workers. Without `zeroFrequency` (no value at f = 0 will
// be asked for) the regime of f = 0 is left invalid.
void PrepareCofactors(Task& task, const Circuit& circuit, Logs& logs, AdmittanceMatrix* matrix = nullptr,
                      CofactorWorkers* workers = nullptr, bool zeroFrequency = true);

// Determinant of the leading n x n block of the matrix (in place), the sign
// counter starting at `w`. Crout LU with partial pivoting.
ScaledComplex CofactorDeterminant(AdmittanceMatrix& matrix, int n, int w);

// The definition's values at `count` points from `frequencies` into
// `results`. `constantValid` tells whether the matrix's constant part is
// built for the definition's maps, and is left telling it. `share`, when
// given, is the sweep's part in the prefix sharing (window_share.h).
void SweepRange(const CofactorDef& def, const double* frequencies, std::size_t count, ScaledComplex* results,
                const Circuit& circuit, AdmittanceMatrix& matrix, bool& constantValid,
                const SweepShare* share = nullptr);

// Appends the definition's value at every point of `frequencies`.
void SweepCofactor(CofactorDef& def, const std::vector<double>& frequencies, const Circuit& circuit,
                   AdmittanceMatrix& matrix);

// The all-points driver; without `workers` everything runs on the calling
// thread in `matrix`.
void ComputeAllPoints(Task& task, const Circuit& circuit, AdmittanceMatrix& matrix, Logs& logs,
                      CofactorWorkers* workers = nullptr);

// The point-by-point driver: before each point the VAR and TUN elements
// take that point's values.
void ComputePointByPoint(Task& task, Circuit& circuit, AdmittanceMatrix& matrix, Logs& logs,
                         CofactorWorkers* workers = nullptr);

// Loads the values of point `point` (0-based) into the VAR and TUN elements.
void LoadPointValues(Circuit& circuit, std::size_t point);

// The entry of point `point` of a VAR or TUN list; a list with fewer entries
// ends the run with error 3, its statement shown.
template <typename Decl>
const ComplexItem& PointEntry(const Decl& decl, std::size_t point) {
  if (point >= decl.values.items.size())
    FatalErrorAtLine(3, decl.line, "the list has " + std::to_string(decl.values.items.size()) +
                                       " entries, fewer than the task's points (one entry per point)");
  return decl.values.items[point];
}

// The value of a Y, G or Z element at a point: its own, or the entry of its
// VAR list (complex, or real with imaginary part 0) or TUN list (real).
template <typename Rec>
ComplexItem ComplexValueAt(const Rec& e, std::size_t point) {
  if (e.kind == VariantKind::kVar && e.varLink != nullptr) {
    const ComplexItem& item = PointEntry(*e.varLink, point);
    return {item.re, e.varLink->isComplex ? item.im : 0.0};
  }
  if constexpr (!std::is_same_v<Rec, ZRec>) {
    if (e.kind == VariantKind::kTun && e.tunLink != nullptr) return {PointEntry(*e.tunLink, point).re, 0.0};
  }
  return {e.re, e.im};
}

// The value of an R, C or L element at a point (a complex entry gives its
// real part).
template <typename Rec>
double RealValueAt(const Rec& e, std::size_t point) {
  if (e.kind == VariantKind::kVar && e.varLink != nullptr) return PointEntry(*e.varLink, point).re;
  if (e.kind == VariantKind::kTun && e.tunLink != nullptr) return PointEntry(*e.tunLink, point).re;
  return e.value;
}

}  // namespace zel
