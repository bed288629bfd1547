/*
 * Builds Z, Y and S in three rounds of one path: a list of cofactor definitions is made, swept
 * over the task's points, and its numerators are divided by the list's first definition, with one
 * warning for the points left without a value. The rounds share the matrix and run one after
 * another; S uses a copy of the circuit that carries extra resistors. Ratios finds definitions by
 * position, so the order in which they are appended must agree with its index arithmetic.
 */
#include "engine/network_parameters.h"

#include <cmath>
#include <string>

#include "engine/cofactor.h"

namespace zel {

namespace {

// One group (a+b)(c+d) of a cofactor definition.
struct Group {
  int a, b, c, d;
};

// Appends one definition, numbered from 1 by its place in the list. Groups are stored from index 1
// too, so groupCount is also the index of the last one.
void AddDefinition(CofactorList& defs, const std::string& name, const std::vector<Group>& groups) {
  CofactorDef& def = defs.emplace_back();
  def.sequence = static_cast<int>(defs.size());
  def.name = name;
  // A one-port's Y numerator arrives here with no groups as well: its only port is left out, and Y
  // becomes D over the port's own cofactor, the inverse of Z.
  if (groups.empty()) {
    def.groupCount = 1;  // (0+0)(0+0): the whole determinant
    return;
  }
  def.groupCount = static_cast<int>(groups.size());
  for (std::size_t t = 0; t < groups.size(); ++t) {
    def.rowFrom[t + 1] = static_cast<std::uint8_t>(groups[t].a);
    def.rowTo[t + 1] = static_cast<std::uint8_t>(groups[t].b);
    def.colFrom[t + 1] = static_cast<std::uint8_t>(groups[t].c);
    def.colTo[t + 1] = static_cast<std::uint8_t>(groups[t].d);
  }
}

std::string Index(int i, int j) { return std::to_string(i) + std::to_string(j); }

// The determinant, then Z's numerators D(pi)(pj), row-major.
void OpenDefinitions(const std::vector<NetworkPort>& ports, const std::string& prefix, CofactorList& defs) {
  // The determinant has to come first, because Ratios takes entry 0 as the denominator. For two
  // ports the list then reads D, 11, 12, 21, 22, which puts numerator (i, j) at (i - 1) * n + j.
  AddDefinition(defs, "D" + prefix, {});
  const int n = static_cast<int>(ports.size());
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const NetworkPort& r = ports[static_cast<std::size_t>(i - 1)];
      const NetworkPort& c = ports[static_cast<std::size_t>(j - 1)];
      AddDefinition(defs, "D" + prefix + Index(i, j), {{r.positive, r.negative, c.positive, c.negative}});
    }
}

// The cofactor with every port in rows and columns, then Y's numerators:
// rows every port but j, columns every port but i.
void ShortDefinitions(const std::vector<NetworkPort>& ports, CofactorList& defs) {
  const int n = static_cast<int>(ports.size());
  std::vector<Group> all;
  for (const NetworkPort& p : ports) all.push_back({p.positive, p.negative, p.positive, p.negative});
  // Appended first for the same reason as the determinant in OpenDefinitions: it is the
  // denominator of every Y entry.
  AddDefinition(defs, "DYS", all);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      std::vector<int> rows, columns;
      for (int k = 1; k <= n; ++k) {
        // For three ports with i = 1 and j = 2, the rows keep ports 1 and 3 and the columns keep
        // ports 2 and 3.
        if (k != j) rows.push_back(k);
        if (k != i) columns.push_back(k);
      }
      std::vector<Group> groups;
      // Both lists hold n - 1 ports, so they pair off by rank. Both stay in ascending order, which
      // is what allows Ratios to apply the plain sign (-1)^(i+j).
      for (std::size_t t = 0; t < rows.size(); ++t) {
        const NetworkPort& r = ports[static_cast<std::size_t>(rows[t] - 1)];
        const NetworkPort& c = ports[static_cast<std::size_t>(columns[t] - 1)];
        groups.push_back({r.positive, r.negative, c.positive, c.negative});
      }
      AddDefinition(defs, "DY" + Index(i, j), groups);
    }
}

// Sweeps the definitions over the task's points in `circuit`.
void Sweep(CofactorList& defs, const Task& task, Circuit& circuit, AdmittanceMatrix& matrix, Logs& logs,
           CofactorWorkers* workers) {
  // A task of its own carries the definitions, so the caller's task keeps its cofactors and their
  // results untouched.
  Task scratch;
  scratch.number = task.number;
  scratch.parSetNumber = task.parSetNumber;
  scratch.copyNumber = task.copyNumber;
  scratch.name = task.name;
  scratch.frequencies = task.frequencies;
  scratch.cofactorDefs.swap(defs);
  // The choice must look at the caller's task: the scratch task is given no VAR models or tunings,
  // yet the element values still change from point to point.
  if (!task.varModels.empty() || !task.tunings.empty()) {
    ComputePointByPoint(scratch, circuit, matrix, logs, workers);
  } else {
    ComputeAllPoints(scratch, circuit, matrix, logs, workers);
  }
  // Hands the definitions back with their results filled in, which Ratios then reads.
  defs.swap(scratch.cofactorDefs);
}

// n / d as a double pair; a zero denominator gives kNoValue.
ComplexEntry Ratio(const ScaledComplex& n, const ScaledComplex& d, double sign, bool& missing) {
  // The exact zero is caught before the division. The sign is not applied to the marker value, so
  // it stays recognisable to the S conversion.
  if (d.re == 0.0 && d.im == 0.0) {
    missing = true;
    return {kNoValue, 0.0};
  }
  const ScaledComplex a = Normalized(n), b = Normalized(d);
  // Computes n times the conjugate of d over |d|^2 on the mantissas alone. The exponents are
  // subtracted and applied last, so determinants far outside the range of a double can still give
  // an ordinary ratio: 1 at scale 1200 over 0.5 at scale 1199 is 2 * 2^1 = 4.
  const long double size = static_cast<long double>(b.re) * b.re + static_cast<long double>(b.im) * b.im;
  const long double re = (static_cast<long double>(a.re) * b.re + static_cast<long double>(a.im) * b.im) / size;
  const long double im = (static_cast<long double>(a.im) * b.re - static_cast<long double>(a.re) * b.im) / size;
  const int scale = a.scale - b.scale;
  return {static_cast<double>(sign * std::ldexp(re, scale)), static_cast<double>(sign * std::ldexp(im, scale))};
}

// Fills `out` (points x n x n) from a denominator and n x n numerators,
// numerator ij giving entry ji.
// Returns how many points lack a value.
std::size_t Ratios(const CofactorList& defs, int n, bool alternating, std::size_t points,
                   std::vector<ComplexEntry>& out) {
  out.assign(points * static_cast<std::size_t>(n * n), ComplexEntry{});
  // Pointers in list order give access by index to the numerators.
  std::vector<const CofactorDef*> list;
  for (const CofactorDef& def : defs) list.push_back(&def);
  std::size_t missingPoints = 0;
  for (std::size_t p = 0; p < points; ++p) {
    bool missing = false;
    const ScaledComplex& d = list[0]->results[p];
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        const double sign = alternating && (i + j) % 2 != 0 ? -1.0 : 1.0;
        // With two ports, numerator (1, 2) is list entry 2 and lands at 4p + 2, which is entry (2,
        // 1) in NetworkResults::Index; for Y its sign is -1, since 1 + 2 is odd.
        const std::size_t k = static_cast<std::size_t>((i - 1) * n + j);
        // The group (a+b)(c+d) drops row a and column c: its cofactor over
        // the determinant is the voltage at (c, d) per current into (a, b),
        // entry (j, i) of the port matrix.
        out[(p * static_cast<std::size_t>(n) + static_cast<std::size_t>(j - 1)) * static_cast<std::size_t>(n) +
            static_cast<std::size_t>(i - 1)] = Ratio(list[k]->results[p], d, sign, missing);
      }
    // The denominator is shared by the whole point, so its n x n entries lack a value together and
    // the point counts once.
    if (missing) ++missingPoints;
  }
  return missingPoints;
}

void WarnMissing(Logs& logs, const Task& task, std::size_t count, const char* what, const char* cause) {
  if (count == 0) return;
  logs.Warning({}, std::string("task ") + std::to_string(task.number) + ": " + what + " does not exist at " +
                       std::to_string(count) + " point(s) (" + cause + "); printed as 1E+18");
}

}  // namespace

void ComputeNetworkParameters(const NetworkPortsCommand& command, const Task& task, Circuit& circuit,
                              AdmittanceMatrix& matrix, Logs& logs, CofactorWorkers* workers,
                              NetworkResults& results) {
  const int n = static_cast<int>(command.ports.size());
  const std::size_t points = task.frequencies.size();
  // Must be set before results.Index is used below, as the port count is its stride.
  results.ports = n;
  results.reference = command.reference;
  results.frequencies = task.frequencies;

  CofactorList open;
  OpenDefinitions(command.ports, "Z", open);
  Sweep(open, task, circuit, matrix, logs, workers);
  WarnMissing(logs, task, Ratios(open, n, false, points, results.z), "Z",
              "the determinant is 0: a part of the circuit has no path to node 0 with the ports open");

  CofactorList shorted;
  ShortDefinitions(command.ports, shorted);
  Sweep(shorted, task, circuit, matrix, logs, workers);
  WarnMissing(logs, task, Ratios(shorted, n, true, points, results.y), "Y",
              "the circuit with every port shorted has a determinant of 0");

  // S: the same circuit with a resistor R across every port.
  Circuit terminated = circuit;
  // The resistors go into the copy only, so the caller's circuit keeps its own element list.
  for (int i = 0; i < n; ++i) {
    RcRec& r = terminated.rList.emplace_back();
    r.node1 = command.ports[static_cast<std::size_t>(i)].positive;
    r.node2 = command.ports[static_cast<std::size_t>(i)].negative;
    r.value = command.reference;
    r.name = "RPORT" + std::to_string(i + 1);
  }
  CofactorList loaded;
  OpenDefinitions(command.ports, "T", loaded);
  Sweep(loaded, task, terminated, matrix, logs, workers);
  const std::size_t missing = Ratios(loaded, n, false, points, results.s);
  WarnMissing(logs, task, missing, "S", "the circuit with every port terminated has a determinant of 0");
  // A port that shows 150 ohms, with R = 50 across it, measures Zt = 37.5, and S = 2 * 37.5 / 50 -
  // 1 = 0.5.
  const double twoOverR = 2.0 / command.reference;
  for (std::size_t p = 0; p < points; ++p)
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        ComplexEntry& e = results.s[results.Index(p, i, j)];
        // Entries without a value keep the marker; scaling with R = 50 would turn 1E+18 into
        // 4E+16, an ordinary-looking number.
        if (e.re == kNoValue && e.im == 0.0) continue;
        e = {e.re * twoOverR - (i == j ? 1.0 : 0.0), e.im * twoOverR};
      }
}

}  // namespace zel
