// The circuit's own network parameters: Z, Y and S of the N-port that a
// $NPORT command names, at every frequency point of the task.
//
// A port is a node pair (p+, p-). With D the determinant of the nodal
// admittance matrix and D(a+b)(c+d) its cofactors (rows a into b, columns c
// into d; over D, the voltage at (c, d) per unit current into (a, b)):
//   Z  (other ports open):     Z_ij = D(pj+ + pj-)(pi+ + pi-) / D
//   Y  (other ports shorted):  Y_ij = (-1)^(i+j) D[rows: ports but i; columns:
//                              ports but j] / D[every port, rows and columns]
//                              (Y = Z^-1 by Jacobi's theorem on the minors of
//                              the inverse, without forming Z)
//   S  (every port terminated in R): with Zt the Z of the circuit whose
//                              ports carry a resistor R each, S = 2 Zt / R - I
// A zero denominator (Z or Y does not exist at that point, S of a circuit
// that even its terminations do not hold) gives the value 1e18, as a
// transfer function does; each such set of points gets one warning.
#pragma once

#include <vector>

#include "circuit/elements.h"
#include "engine/admittance_matrix.h"
#include "engine/cofactor_workers.h"
#include "engine/complex_matrix.h"
#include "tasks/network_ports.h"
#include "tasks/task.h"

namespace zel {

// Every point's Z, Y and S, entry (i, j) of point p at (p * n + i - 1) * n + j - 1.
struct NetworkResults {
  int ports = 0;
  double reference = 50.0;
  std::vector<double> frequencies;
  std::vector<ComplexEntry> z, y, s;

  const ComplexEntry& Z(std::size_t p, int i, int j) const { return z[Index(p, i, j)]; }
  const ComplexEntry& Y(std::size_t p, int i, int j) const { return y[Index(p, i, j)]; }
  const ComplexEntry& S(std::size_t p, int i, int j) const { return s[Index(p, i, j)]; }
  std::size_t Index(std::size_t p, int i, int j) const {
    const std::size_t n = static_cast<std::size_t>(ports);
    return (p * n + static_cast<std::size_t>(i - 1)) * n + static_cast<std::size_t>(j - 1);
  }
};

// The value a zero denominator gives.
inline constexpr double kNoValue = 1e18;

// Computes `results` for the task's points, the circuit's element values
// being those of the current parameter set (per point for VAR and TUN
// elements). Posts the cofactor progress lines and, for points where Z, Y
// or S do not exist, one warning each.
void ComputeNetworkParameters(const NetworkPortsCommand& command, const Task& task, Circuit& circuit,
                              AdmittanceMatrix& matrix, Logs& logs, CofactorWorkers* workers,
                              NetworkResults& results);

}  // namespace zel
