// The contributions of the elements to the admittance matrix, for the
// matrix itself (admittance_matrix.cpp) and for the lanes (lane_groups.cpp):
// the two- and four-terminal patterns into a part being built, and the walk
// over the imaginary contributions in their fixed order.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

#include "engine/admittance_matrix.h"
#include "engine/lane_lu.h"

namespace zel {

// One part being built: its storage and, per row, the range of columns
// that received something (or the list of entries, for the constant part).
struct Part {
  double* values;  // entry i at values[i * stride]
  std::size_t stride = 1;
  const LaneLayout* layout = nullptr;  // entry (r, c) is entry layout->Index(r, c); else Index(r, c)
  RowRanges* lo = nullptr;
  RowRanges* hi = nullptr;
  std::vector<std::size_t>* entries = nullptr;  // with `marks`: each entry listed once
  std::uint8_t* marks = nullptr;
};

// Adds v at (r, c) of `part`; nothing for a dropped row or column.
inline void Add(Part& part, int r, int c, double v) {
  if (r == 0 || c == 0) return;
  assert(r <= kMatrixOrder && c <= kMatrixOrder);
  const std::size_t index = part.layout != nullptr ? part.layout->Index(r, c) : AdmittanceMatrix::Index(r, c);
  part.values[index * part.stride] += v;
  if (part.entries != nullptr && part.marks[index] == 0) {
    part.marks[index] = 1;
    part.entries->push_back(index);
  }
  if (part.lo != nullptr) {
    (*part.lo)[r] = std::min((*part.lo)[r], c);
    (*part.hi)[r] = std::max((*part.hi)[r], c);
  }
}

// Only where the contributions go: per row, the range of columns.
struct ProfilePart {
  RowRanges* lo;
  RowRanges* hi;
};

template <typename V>
inline void Add(ProfilePart& part, int r, int c, const V&) {
  if (r == 0 || c == 0) return;
  (*part.lo)[r] = std::min((*part.lo)[r], c);
  (*part.hi)[r] = std::max((*part.hi)[r], c);
}

// v between nodes a and b.
template <typename P, typename V>
inline void TwoTerminal(P& part, const NodeMap& rows, const NodeMap& cols, int a, int b, const V& v) {
  assert(a >= 0 && a < static_cast<int>(rows.size()) && b >= 0 && b < static_cast<int>(rows.size()));
  Add(part, rows[a], cols[a], v);
  Add(part, rows[b], cols[b], v);
  Add(part, rows[a], cols[b], -v);
  Add(part, rows[b], cols[a], -v);
}

// v * (V(c) - V(d)) flowing from a through the element to b.
template <typename P, typename V>
inline void FourTerminal(P& part, const NodeMap& rows, const NodeMap& cols, int a, int b, int c, int d,
                         const V& v) {
  assert(a >= 0 && b >= 0 && c >= 0 && d >= 0);
  assert(std::max({a, b, c, d}) < static_cast<int>(rows.size()));
  Add(part, rows[a], cols[c], v);
  Add(part, rows[b], cols[d], v);
  Add(part, rows[a], cols[d], -v);
  Add(part, rows[b], cols[c], -v);
}

// `out` := v in every lane.
inline void Set(double& out, double v) { out = v; }
inline void Set(LaneValue& out, double v) { Splat(out, v); }

// The imaginary contributions at angular frequency omega in their fixed
// order (with lanes: one angular frequency a lane, all above zero): for
// each, visit(a, b, c, d, value), with c = d = -1 for a two-terminal one
// between a and b.
template <typename V, typename Visit>
void VisitImaginaryParts(const Circuit& circuit, const V& omega, bool positive, Visit&& visit) {
  V v;
  if (positive) {
    for (const RcRec& c : circuit.cList) visit(c.node1, c.node2, -1, -1, omega * c.value);
    for (const LRec& l : circuit.lList) visit(l.node1, l.node2, -1, -1, -1.0 / (omega * l.value));
  }
  for (const YRec& y : circuit.yList)
    if (y.kind != VariantKind::kGen) Set(v, y.im), visit(y.node1, y.node2, -1, -1, v);
  for (const GRec& g : circuit.gList)
    if (g.kind != VariantKind::kGen) Set(v, g.im), visit(g.node1, g.node2, g.node3, g.node4, v);
  for (const ZRec& z : circuit.zList) {
    const double b = z.re, c = z.im;
    Set(v, -c / (b * b + c * c));
    visit(z.node1, z.node2, -1, -1, v);
  }
}

// The imaginary contributions at angular frequency omega, into `part`.
template <typename P, typename V>
void AddImaginaryParts(P& part, const Circuit& circuit, const NodeMap& rows, const NodeMap& cols, const V& omega,
                       bool positive) {
  VisitImaginaryParts(circuit, omega, positive, [&](int a, int b, int c, int d, const V& value) {
    if (c < 0)
      TwoTerminal(part, rows, cols, a, b, value);
    else
      FourTerminal(part, rows, cols, a, b, c, d, value);
  });
}

}  // namespace zel
