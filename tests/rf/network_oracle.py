#!/usr/bin/env python3
"""Network parameters of zel ($NPORT) against independent truth.

For every circuit of the table below: zel writes Z, Y and S of the named
ports (text section, RI form) and a Touchstone file; scikit-rf reads the
file, and its S (and Z, Y where they exist) must equal a numpy nodal
solution of the same circuit, and closed forms where the circuit has one.
Usage: network_oracle.py ZEL_BINARY
"""
import math
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

# Debian's scikit-rf 0.15 still names numpy's removed alias np.complex.
for alias, kind in (("complex", complex), ("float", float), ("int", int)):
    if alias not in np.__dict__:
        setattr(np, alias, kind)

import skrf  # noqa: E402

TOLERANCE = 1e-9  # relative to the largest entry of the matrix compared (file: 15 digits)
TEXT_TOLERANCE = 2e-7  # the same for the text section (8 digits)


def nodal_matrix(elements, nodes, f):
    """The nodal admittance matrix (nodes 1..nodes) of R, C, L, G elements."""
    w = 2 * math.pi * f
    y = np.zeros((nodes + 1, nodes + 1), dtype=complex)

    def stamp(a, b, c, d, v):
        y[a, c] += v
        y[b, d] += v
        y[a, d] -= v
        y[b, c] -= v

    for e in elements:
        kind, n = e[0], e[1:]
        if kind == "R":
            stamp(n[0], n[1], n[0], n[1], 1 / n[2])
        elif kind == "C":
            stamp(n[0], n[1], n[0], n[1], 1j * w * n[2])
        elif kind == "L":
            stamp(n[0], n[1], n[0], n[1], 1 / (1j * w * n[2]))
        elif kind == "G":
            stamp(n[0], n[1], n[2], n[3], n[4])
        elif kind == "T":  # lossless line: nodes, reference, impedance, delay
            theta = w * n[4]
            ys, ym = -1j / (n[3] * math.tan(theta)), 1j / (n[3] * math.sin(theta))
            stamp(n[0], n[2], n[0], n[2], ys)
            stamp(n[1], n[2], n[1], n[2], ys)
            stamp(n[0], n[2], n[1], n[2], ym)
            stamp(n[1], n[2], n[0], n[2], ym)
    return y[1:, 1:]


def incidence(ports, nodes):
    a = np.zeros((nodes, len(ports)))
    for k, (p, m) in enumerate(ports):
        if p:
            a[p - 1, k] += 1
        if m:
            a[m - 1, k] -= 1
    return a


def numpy_parameters(elements, nodes, ports, r, f):
    """S from the circuit with every port terminated in r; Z and Y directly."""
    yn = nodal_matrix(elements, nodes, f)
    a = incidence(ports, nodes)
    yt = yn + a @ a.T / r
    zt = a.T @ np.linalg.solve(yt, a)
    s = 2 * zt / r - np.eye(len(ports))
    try:
        z = a.T @ np.linalg.solve(yn, a)
    except np.linalg.LinAlgError:
        z = None
    return s, z


def deck_lines(elements):
    lines = []
    for k, e in enumerate(elements):
        kind, n = e[0], e[1:]
        lines.append(f"{kind}{k + 1} " + " ".join(str(x) for x in n[:-1]) + f" {n[-1]!r}")
    return lines


def run_zel(zel, directory, name, elements, ports, r, frequencies, version):
    deck = ["* " + name] + deck_lines(elements) + ["$END", "$FREQ LIST " + " ".join(repr(f) for f in frequencies)]
    deck.append(f"$NPORT {r!r} " + " ".join(f"({p}+{m})" for p, m in ports) + (" V2" if version == 2 else ""))
    deck += ["$FORMAT RI", "$RUN", ""]
    path = os.path.join(directory, name + ".in")
    with open(path, "w") as out:
        out.write("\n".join(deck))
    done = subprocess.run([zel, name + ".in"], cwd=directory, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"{name}: zel exit {done.returncode}\n{done.stderr}")
    return os.path.join(directory, f"{name}.1.0.s{len(ports)}p"), os.path.join(directory, name + ".out")


def text_matrices(output, letter, n, points):
    """The RI lines of Z, Y or S in the text section, one matrix per point."""
    values = re.findall(r"Re\(" + letter + r"(\d)(\d)\)=\s*(\S+)\s+Im\(" + letter + r"\d\d\)=\s*(\S+)", output)
    m = np.zeros((points, n, n), dtype=complex)
    for k, (i, j, re_, im_) in enumerate(values):
        m[k // (n * n), int(i) - 1, int(j) - 1] = float(re_) + 1j * float(im_)
    return m


def read_network(path, version, ports):
    """scikit-rf's reading of a written file. Debian's scikit-rf 0.15 knows no
    [Two-Port Data Order]: the keyword is checked here and left out of the
    copy it reads (its default order is the file's 21_12)."""
    if version == 2 and ports == 2:
        lines = open(path).read().splitlines(True)
        if "[Two-Port Data Order] 21_12\n" not in lines:
            raise SystemExit(f"{path}: no [Two-Port Data Order] 21_12")
        copy = path.replace(".s2p", ".copy.s2p")
        with open(copy, "w") as out:
            out.writelines(line for line in lines if not line.startswith("[Two-Port"))
        path = copy
    return skrf.Network(path)


def close(a, b, what, tolerance=TOLERANCE):
    scale = max(np.max(np.abs(b)), 1e-300)
    error = np.max(np.abs(a - b)) / scale
    if not error <= tolerance:
        raise SystemExit(f"{what}: off by {error:.3g}\n{a}\n{b}")


def abcd_s(a, b, c, d, r):
    """S of a 2-port from its chain (ABCD) parameters, reference r."""
    den = a + b / r + c * r + d
    return np.array([[(a + b / r - c * r - d) / den, 2 * (a * d - b * c) / den], [2 / den, (-a + b / r - c * r + d) / den]])


def line_s(z0, r, theta):
    """S of a lossless line of impedance z0 and electrical length theta."""
    return abcd_s(math.cos(theta), 1j * z0 * math.sin(theta), 1j * math.sin(theta) / z0, math.cos(theta), r)


def pad_s(rs, rp, r):
    """S of a pi pad: shunt rp, series rs, shunt rp."""
    return abcd_s(1 + rs / rp, rs, 2 / rp + rs / rp ** 2, 1 + rs / rp, r)


def per_port_references(zel, directory):
    """A Touchstone 2.0 file with ports of 50 and 75 ohm in 12_21 order, put
    into a circuit by a B element: the circuit's Y (text section) and S
    (written file, 50 ohm) against scikit-rf's conversions of the data."""
    rng = np.random.default_rng(7)
    frequencies = [1e6, 2e6, 4e6]
    s = 0.4 * (rng.standard_normal((3, 2, 2)) + 1j * rng.standard_normal((3, 2, 2)))
    lines = ["[Version] 2.0", "# MHz S RI", "[Number of Ports] 2", "[Two-Port Data Order] 12_21",
             "[Number of Frequencies] 3", "[Reference]", "50 75", "[Network Data]"]
    for k, f in enumerate(frequencies):
        m = s[k]
        lines.append(f"{f / 1e6!r} " + " ".join(f"{v.real!r} {v.imag!r}" for v in (m[0, 0], m[0, 1], m[1, 0], m[1, 1])))
    lines.append("[End]")
    with open(os.path.join(directory, "refs.s2p"), "w") as out:
        out.write("\n".join(lines) + "\n")
    with open(os.path.join(directory, "refs.in"), "w") as out:
        out.write("* block\nB1 1 2 0 blk\n$END\n$MAT S2P blk refs.s2p\n$NPORT 50 (1+0) (2+0)\n$FORMAT RI\n$RUN\n")
    done = subprocess.run([zel, "refs.in"], cwd=directory, capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"per-port references: zel exit {done.returncode}\n{done.stderr}")
    text = open(os.path.join(directory, "refs.out")).read()
    y = text_matrices(text, "Y", 2, 3)
    expected_y = skrf.network.s2y(s, np.array([50.0, 75.0]))
    close(y, expected_y, "per-port references: Y against scikit-rf's s2y", TEXT_TOLERANCE)
    written = skrf.Network(os.path.join(directory, "refs.1.0.s2p"))
    data = skrf.Network(frequency=skrf.Frequency.from_f(frequencies, unit="hz"), s=s, z0=np.array([50.0, 75.0]))
    data.renormalize(50.0)
    close(written.s, data.s, "per-port references: S at 50 ohm against scikit-rf's renormalisation")


def main():
    zel = os.path.abspath(sys.argv[1])
    f = [1e3, 1.5e6, 2e7]
    lc = [("L", 1, 2, 1e-6), ("C", 2, 0, 4e-10), ("L", 2, 3, 1e-6)]
    cases = [
        # name, elements, nodes, ports, R, closed form of S at f (or None)
        ("pad", [("R", 1, 2, 17.6), ("R", 1, 0, 292.4), ("R", 2, 0, 292.4)], 2, [(1, 0), (2, 0)], 50.0,
         lambda f: pad_s(17.6, 292.4, 50.0)),
        # a series impedance between ports on node 3 (its resistor to node 0 carries no current): no Z
        ("series", [("R", 1, 2, 30.0), ("C", 1, 2, 1e-9), ("R", 3, 0, 1.0)], 3, [(1, 3), (2, 3)], 50.0,
         lambda f: (lambda z: np.array([[z / (z + 100), 100 / (z + 100)], [100 / (z + 100), z / (z + 100)]]))(
             1 / (1 / 30.0 + 2j * math.pi * f * 1e-9))),
        ("matched", [("R", 1, 2, 1e-3), ("R", 2, 0, 50.0)], 2, [(1, 0)], 50.0, None),
        ("vccs", [("R", 1, 0, 100.0), ("R", 1, 2, 50.0), ("R", 2, 0, 100.0), ("C", 2, 3, 1e-9),
                  ("G", 3, 0, 1, 0, 0.01), ("R", 3, 0, 75.0)], 3, [(1, 0), (3, 0), (2, 3)], 50.0, None),
        ("floating", lc + [("R", 3, 0, 10.0)], 3, [(1, 3), (2, 0)], 75.0, None),
        # lines of a quarter wave at 10 MHz: matched (S21 = -j), and a 75 ohm transformer
        ("quarter", [("T", 1, 2, 0, 50.0, 25e-9)], 2, [(1, 0), (2, 0)], 50.0,
         lambda f: line_s(50.0, 50.0, 2 * math.pi * f * 25e-9)),
        ("transformer", [("T", 1, 2, 0, 75.0, 25e-9)], 2, [(1, 0), (2, 0)], 50.0,
         lambda f: line_s(75.0, 50.0, 2 * math.pi * f * 25e-9)),
    ]
    with tempfile.TemporaryDirectory() as directory:
        for version in (1, 2):
            for name, elements, nodes, ports, r, closed in cases:
                what = f"{name} (Touchstone {version})"
                frequencies = [1e7, 2.5e7] if name in ("quarter", "transformer") else f
                path, out = run_zel(zel, directory, name, elements, ports, r, frequencies, version)
                net = read_network(path, version, len(ports))
                if net.nports != len(ports) or not np.allclose(net.f, frequencies, rtol=1e-14):
                    raise SystemExit(f"{what}: scikit-rf reads {net.nports} ports at {net.f}")
                if not np.allclose(net.z0, r):
                    raise SystemExit(f"{what}: reference {net.z0}")
                text = open(out).read()
                zt = text_matrices(text, "Z", len(ports), len(frequencies))
                yt = text_matrices(text, "Y", len(ports), len(frequencies))
                for k, fk in enumerate(frequencies):
                    s, z = numpy_parameters(elements, nodes, ports, r, fk)
                    close(net.s[k], s, f"{what}: S at {fk} Hz, scikit-rf against numpy")
                    if closed is not None:
                        close(net.s[k], closed(fk), f"{what}: S at {fk} Hz against the closed form")
                    y_from_s = skrf.network.s2y(net.s[k:k + 1], r)[0]
                    close(yt[k], y_from_s, f"{what}: Y at {fk} Hz against scikit-rf's s2y", TEXT_TOLERANCE)
                    if z is not None and name != "series":
                        close(zt[k], z, f"{what}: Z at {fk} Hz against numpy", TEXT_TOLERANCE)
                if name == "quarter":
                    close(net.s[0], np.array([[0, -1j], [-1j, 0]]), f"{what}: a matched quarter-wave line")
        per_port_references(zel, directory)
    print("network parameters agree with numpy, scikit-rf and the closed forms")


if __name__ == "__main__":
    main()
