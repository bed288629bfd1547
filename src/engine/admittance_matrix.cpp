#include "engine/admittance_matrix.h"

#include <algorithm>
#include <cassert>

namespace zel {

namespace {

// Adds v at (r, c) of `part`; nothing for a dropped row or column.
inline void Add(std::vector<double>& part, int r, int c, double v) {
  if (r == 0 || c == 0) return;
  assert(r <= kMatrixOrder && c <= kMatrixOrder);
  part[AdmittanceMatrix::Index(r, c)] += v;
}

// v between nodes a and b.
inline void TwoTerminal(std::vector<double>& part, const NodeMap& rows, const NodeMap& cols, int a, int b,
                        double v) {
  assert(a >= 0 && a < static_cast<int>(rows.size()) && b >= 0 && b < static_cast<int>(rows.size()));
  Add(part, rows[a], cols[a], v);
  Add(part, rows[b], cols[b], v);
  Add(part, rows[a], cols[b], -v);
  Add(part, rows[b], cols[a], -v);
}

// v * (V(c) - V(d)) flowing from a through the element to b.
inline void FourTerminal(std::vector<double>& part, const NodeMap& rows, const NodeMap& cols, int a, int b, int c,
                         int d, double v) {
  assert(a >= 0 && b >= 0 && c >= 0 && d >= 0);
  assert(std::max({a, b, c, d}) < static_cast<int>(rows.size()));
  Add(part, rows[a], cols[c], v);
  Add(part, rows[b], cols[d], v);
  Add(part, rows[a], cols[d], -v);
  Add(part, rows[b], cols[c], -v);
}

}  // namespace

AdmittanceMatrix::AdmittanceMatrix()
    : constant_(kMatrixOrder * kMatrixOrder, 0.0),
      real_(kMatrixOrder * kMatrixOrder, 0.0),
      imag_(kMatrixOrder * kMatrixOrder, 0.0),
      columnRe_(kMatrixOrder + 1, 0.0),
      columnIm_(kMatrixOrder + 1, 0.0) {}

void AdmittanceMatrix::BuildConstantPart(const Circuit& circuit, const NodeMap& rows, const NodeMap& cols, int n) {
  assert(n <= kMatrixOrder);  // the topology check keeps every node within 0..200
  for (int r = 1; r <= n; ++r) std::fill_n(&constant_[Index(r, 1)], n, 0.0);
  for (const YRec& y : circuit.yList)
    if (y.kind != VariantKind::kGen) TwoTerminal(constant_, rows, cols, y.node1, y.node2, y.re);
  for (const GRec& g : circuit.gList)
    if (g.kind != VariantKind::kGen) FourTerminal(constant_, rows, cols, g.node1, g.node2, g.node3, g.node4, g.re);
  for (const ZRec& z : circuit.zList) {
    const double b = z.re, c = z.im;
    TwoTerminal(constant_, rows, cols, z.node1, z.node2, b / (b * b + c * c));
  }
  for (const RcRec& r : circuit.rList)
    if (r.kind != VariantKind::kGen) TwoTerminal(constant_, rows, cols, r.node1, r.node2, 1.0 / r.value);
}

void AdmittanceMatrix::LoadWorking(int n) {
  assert(n <= kMatrixOrder);
  for (int r = 1; r <= n; ++r) {
    std::copy_n(&constant_[Index(r, 1)], n, &real_[Index(r, 1)]);
    std::fill_n(&imag_[Index(r, 1)], n, 0.0);
  }
}

void AdmittanceMatrix::AddFrequencyPart(const Circuit& circuit, const NodeMap& rows, const NodeMap& cols, double f) {
  omega_ = AngularFrequency(f);
  if (omega_ > 0.0) {
    for (const RcRec& c : circuit.cList) TwoTerminal(imag_, rows, cols, c.node1, c.node2, omega_ * c.value);
    for (const LRec& l : circuit.lList) TwoTerminal(imag_, rows, cols, l.node1, l.node2, -1.0 / (omega_ * l.value));
  }
  for (const YRec& y : circuit.yList)
    if (y.kind != VariantKind::kGen) TwoTerminal(imag_, rows, cols, y.node1, y.node2, y.im);
  for (const GRec& g : circuit.gList)
    if (g.kind != VariantKind::kGen) FourTerminal(imag_, rows, cols, g.node1, g.node2, g.node3, g.node4, g.im);
  for (const ZRec& z : circuit.zList) {
    const double b = z.re, c = z.im;
    TwoTerminal(imag_, rows, cols, z.node1, z.node2, -c / (b * b + c * c));
  }
}

}  // namespace zel
