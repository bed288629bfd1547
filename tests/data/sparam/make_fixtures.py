#!/usr/bin/env python3
"""Writes the S-parameter fixture files of the tests from small element
networks (numpy only). Each network's port admittance matrix is the Kron
reduction of its nodal matrix to the port nodes 1..P (node 0 is the
reference, P + 1 is left free for the test's source, internal nodes follow);
S = (I - R Y)(I + R Y)^-1. The element lines are repeated in
tests/circuit/sparam_blocks_test.cpp.

    python3 tests/data/sparam/make_fixtures.py tests/data/sparam
"""
import cmath
import math
import sys

import numpy as np

NETWORKS = {
    "oneport": (1, ["R1 1 3 30", "L1 3 0 1e-6", "C1 1 0 10e-12"]),
    "twoport": (2, ["R1 1 0 50", "C1 1 2 2e-9", "R2 2 0 100", "G1 2 0 1 0 0.02"]),
    "threeport": (3, ["R1 1 5 10", "R2 2 5 20", "R3 3 5 30", "C1 5 0 1e-9", "L1 1 2 1e-6"]),
    "fourport": (4, ["R1 1 2 50", "R2 3 4 50", "C1 1 3 10e-12", "R3 2 0 200", "R4 4 0 200",
                     "G1 4 0 1 0 0.005", "L1 2 6 1e-7", "R5 6 0 25"]),
}


def port_y(ports, lines, f):
    nodes = max(int(t) for line in lines for t in line.split()[1:-1])
    y = np.zeros((nodes + 1, nodes + 1), dtype=complex)
    w = 2 * math.pi * f

    def stamp(a, b, c, d, v):
        y[a, c] += v
        y[b, d] += v
        y[a, d] -= v
        y[b, c] -= v

    for line in lines:
        t = line.split()
        v = float(t[-1])
        n = [int(x) for x in t[1:-1]]
        if t[0][0] == "R":
            stamp(n[0], n[1], n[0], n[1], 1 / v)
        elif t[0][0] == "C":
            stamp(n[0], n[1], n[0], n[1], 1j * w * v)
        elif t[0][0] == "L":
            stamp(n[0], n[1], n[0], n[1], 1 / (1j * w * v))
        elif t[0][0] == "G":
            stamp(n[0], n[1], n[2], n[3], v)
    y = y[1:, 1:]
    keep = [k for k in range(nodes) if k < ports or np.any(y[k, :] != 0)]
    y = y[np.ix_(keep, keep)]
    p, i = slice(0, ports), slice(ports, len(keep))
    return y[p, p] - y[p, i] @ np.linalg.solve(y[i, i], y[i, p])


def s_of(ports, lines, f, r):
    y = port_y(ports, lines, f)
    e = np.eye(ports)
    return (e - r * y) @ np.linalg.inv(e + r * y)


def g(x):
    return repr(float(x))


def entry(v, fmt):
    if fmt == "RI":
        return f"{g(v.real)} {g(v.imag)}"
    ang = math.degrees(cmath.phase(v))
    if fmt == "MA":
        return f"{g(abs(v))} {g(ang)}"
    return f"{g(20 * math.log10(abs(v)))} {g(ang)}"


def rows_of(s, ports, fmt):
    """The entries of one frequency in Touchstone order and line layout."""
    if ports == 2:
        return [[s[0, 0], s[1, 0], s[0, 1], s[1, 1]]]
    lines = []
    for i in range(ports):
        row = list(s[i, :])
        while row:
            lines.append(row[:4])
            row = row[4:]
    return lines


def write_touchstone(path, name, head, option, unit, fmt, r, freqs, tail="", remark=""):
    ports, lines = NETWORKS[name]
    with open(path, "w", newline="\n") as out:
        out.write(head)
        out.write(option + "\n")
        for fu in freqs:
            s = s_of(ports, lines, fu * unit, r)
            for k, line in enumerate(rows_of(s, ports, fmt)):
                text = "  ".join(entry(v, fmt) for v in line)
                out.write((f"{g(fu)}  " if k == 0 else "    ") + text + (remark if k == 0 else "") + "\n")
        out.write(tail)


def main(folder):
    write_touchstone(
        f"{folder}/oneport.s1p", "oneport",
        "! One-port: 30 ohms and 1 uH in series, 10 pF across\n! freq[kHz] dB(S11) ang(S11)\n",
        "# khz s db r 75", 1e3, "DB", 75.0, [100.0, 1000.0, 10000.0, 50000.0], remark="  ! measured 2024")
    write_touchstone(
        f"{folder}/twoport.s2p", "twoport",
        "!Created with a Python script\n",
        "# Hz S RI R 50.0\n!freq ReS11 ImS11 ReS21 ImS21 ReS12 ImS12 ReS22 ImS22", 1.0, "RI", 50.0,
        [1e6, 2e6, 5e6, 1e7],
        "! Noise parameters\n!freq Fmin Gopt_mag Gopt_ang Rn/R0\n"
        "1000000.0 1.5 0.3 20.0 0.4\n10000000.0 1.9 0.35 40.0 0.45\n")
    write_touchstone(
        f"{folder}/threeport.s3p", "threeport",
        "! Three-port resistor star with a capacitor to ground\n",
        "# GHz S DB R 50", 1e9, "DB", 50.0, [0.001, 0.002, 0.005])
    write_touchstone(
        f"{folder}/fourport.s4p", "fourport",
        "! Four-port in the layout of Touchstone 2.0\n[Version] 2.0\n",
        "# MHZ S MA R 50\n[Number of Ports] 4\n[Number of Frequencies] 3\n[Network Data]", 1e6, "MA", 50.0,
        [10.0, 20.0, 50.0], "[End]\n")
    ports, lines = NETWORKS["twoport"]
    with open(f"{folder}/twoport.yri", "w", newline="\n") as out:
        out.write("! admittances of the two-port, frequency in Hz, entries row by row\n")
        for f in [1e6, 2e6, 5e6, 1e7]:
            y = port_y(ports, lines, f)
            out.write(g(f) + " " + " ".join(f"{g(v.real)} {g(v.imag)}" for v in y.flatten()) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
