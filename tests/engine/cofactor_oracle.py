#!/usr/bin/env python3
"""Cofactors of an R, C, L circuit in 50 digits (mpmath), the oracle of the
elimination-range tests (tests/run/elimination_range_program_test.cpp).

  tests/engine/cofactor_oracle.py DECK FREQUENCY ROW COLUMN [ROW COLUMN ...]

DECK holds element lines "NAME NODE NODE VALUE" (R in ohm, C in farad, L in
henry, plain numbers; "*" and "$" lines are skipped). For each pair ROW
COLUMN it prints the cofactor (ROW+0)(COLUMN+0): (-1)^(ROW+COLUMN) times the
determinant of the nodal admittance matrix without row ROW and column COLUMN
(0 0: the whole determinant), taken by Gaussian elimination with partial
pivoting in 50 significant digits (no exponent limit).
"""
import sys

import mpmath

mpmath.mp.dps = 50


def matrix(deck, f):
    omega = 2 * mpmath.pi * mpmath.mpf(f)
    elements = []
    highest = 0
    for line in open(deck):
        words = line.split()
        if not words or words[0][0] in "*$":
            continue
        kind, a, b, value = words[0][0].upper(), int(words[1]), int(words[2]), mpmath.mpf(words[3])
        y = {"R": 1 / value, "C": 1j * omega * value, "L": 1 / (1j * omega * value)}[kind]
        elements.append((a, b, mpmath.mpc(y)))
        highest = max(highest, a, b)
    y = mpmath.zeros(highest, highest)
    for a, b, v in elements:
        for (r, c, s) in ((a, a, 1), (b, b, 1), (a, b, -1), (b, a, -1)):
            if r and c:
                y[r - 1, c - 1] += s * v
    return y


def determinant(rows):
    """Gaussian elimination with partial pivoting (largest modulus), zero
    multipliers skipped; mpmath's numbers have no exponent limit."""
    a = [list(r) for r in rows]
    n = len(a)
    det = mpmath.mpc(1)
    for k in range(n):
        p = max(range(k, n), key=lambda i: abs(a[i][k]))
        if a[p][k] == 0:
            return mpmath.mpc(0)
        if p != k:
            a[k], a[p] = a[p], a[k]
            det = -det
        det *= a[k][k]
        nz = [j for j in range(k + 1, n) if a[k][j] != 0]
        for i in range(k + 1, n):
            if a[i][k] == 0:
                continue
            m = a[i][k] / a[k][k]
            for j in nz:
                a[i][j] -= m * a[k][j]
    return det


def cofactor(y, row, column):
    n = y.rows
    keep_r = [i for i in range(n) if i != row - 1]
    keep_c = [j for j in range(n) if j != column - 1]
    if not row:
        keep_r, keep_c = list(range(n)), list(range(n))
    sign = -1 if (row + column) % 2 else 1
    return sign * determinant([[y[i, j] for j in keep_c] for i in keep_r])


if __name__ == "__main__":
    deck, f = sys.argv[1], sys.argv[2]
    y = matrix(deck, f)
    pairs = [int(x) for x in sys.argv[3:]]
    for row, column in zip(pairs[::2], pairs[1::2]):
        v = cofactor(y, row, column)
        print(f"({row}+0)({column}+0) = {mpmath.nstr(v.real, 15)} + {mpmath.nstr(v.imag, 15)}j")
