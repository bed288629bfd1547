#!/usr/bin/env python3
"""zel side by side with ngspice on the same circuits: whole-process wall time.

Builds each deck for zel and the equivalent ngspice netlist in a temporary
directory, runs them alternately --runs times, and prints the medians, the
medians of the pairwise ratios (each zel run against the ngspice run just
before it) and zel's peak memory (from /usr/bin/time). With --baseline, an
earlier zel binary runs the same decks too (not the sensitivity job, which
takes it minutes).

  bench/compare_ngspice.py [--zel build/zel] [--ngspice ngspice]
                           [--baseline OLD_ZEL] [--runs 5] [--workers N]

The RC ladders run at two levels with the same time constant: 1 ohm and
1 uF, and 1 kohm and 1 nF, whose pivots are about 1e-3, so that a
190-node determinant leaves the range of doubles and takes the scaled
path. With --decks DIR the decks and netlists are only written to DIR.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

SECTIONS = 190


def log_points(start, stop, per_decade):
    """The points of ngspice's `.ac dec per_decade start stop`."""
    import math
    decades = math.log10(stop / start)
    count = int(round(decades * per_decade)) + 1
    return [start * 10 ** (i / per_decade) for i in range(count)]


def write(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def rc_ladder_at(r, c, source):
    def circuit(zel_lines, spice_lines):
        zel_lines += ["* RC ladder", "V1 1 0", f"R0 1 0 {source}"]
        spice_lines += ["* RC ladder", "V1 n1 0 dc 0 ac 1", f"R0 n1 0 {source}"]
        for n in range(1, SECTIONS + 1):
            zel_lines += [f"R{n} {n} {n + 1} {r}", f"C{n} {n + 1} 0 {c}"]
            spice_lines += [f"R{n} n{n} n{n + 1} {r}", f"C{n} n{n + 1} 0 {c}"]
    return circuit


rc_ladder = rc_ladder_at("1", "1u", "50m")
rc_ladder_k = rc_ladder_at("1k", "1n", "50")


def lc_ladder(zel_lines, spice_lines):
    zel_lines += ["* LC ladder", "V1 1 0", "R0 1 0 1"]
    spice_lines += ["* LC ladder", "V1 n1 0 dc 0 ac 1", "R0 n1 0 1"]
    for n in range(1, SECTIONS + 1):
        zel_lines += [f"L{n} {n} {n + 1} 1", f"C{n} {n + 1} 0 1"]
        spice_lines += [f"L{n} n{n} n{n + 1} 1", f"C{n} n{n + 1} 0 1"]
    zel_lines += [f"RL {SECTIONS + 1} 0 1"]
    spice_lines += [f"RL n{SECTIONS + 1} 0 1"]


MESH_NODES = 60


def dense_mesh(zel_lines, spice_lines):
    zel_lines += ["* dense mesh: every node tied to every other", "V1 1 0"]
    spice_lines += ["* dense mesh: every node tied to every other", "V1 n1 0 dc 0 ac 1"]
    k = 0
    for a in range(1, MESH_NODES + 1):
        zel_lines += [f"CG{a} {a} 0 1n"]
        spice_lines += [f"CG{a} n{a} 0 1n"]
        for b in range(a + 1, MESH_NODES + 1):
            k += 1
            zel_lines += [f"R{k} {a} {b} 1k"]
            spice_lines += [f"R{k} n{a} n{b} 1k"]


# name, circuit, output node, points (start, stop, per decade), sensitivities
JOBS = [
    ("RC ladder 190, TF + sensitivities, 101 points", rc_ladder, SECTIONS + 1, (1, 1e5, 20), True),
    ("RC ladder 190, TF, 1001 points", rc_ladder, SECTIONS + 1, (1, 1e5, 200), False),
    ("RC ladder 190 1k/1n, TF + sens, 101 points", rc_ladder_k, SECTIONS + 1, (1, 1e5, 20), True),
    ("RC ladder 190 1k/1n, TF, 1001 points", rc_ladder_k, SECTIONS + 1, (1, 1e5, 200), False),
    ("LC ladder 190, TF, 1001 points", lc_ladder, SECTIONS + 1, (0.05, 0.5, 1000), False),
    (f"dense mesh {MESH_NODES} nodes, TF, 101 points", dense_mesh, MESH_NODES, (1e3, 1e8, 20), False),
]


def build(directory, index, job):
    name, circuit, out, (start, stop, per_decade), sens = job
    zel_lines, spice_lines = [], []
    circuit(zel_lines, spice_lines)
    points = f"f{index}.txt"
    write(os.path.join(directory, points), ["%.17g" % f for f in log_points(start, stop, per_decade)])
    task = ["$END", f"$FREQ FILE {points}", f"$TF DL(1+0)({out}+0)/DM(1+0)(1+0)"]
    if sens:
        task.append("$SENS")
    write(os.path.join(directory, f"job{index}.in"), zel_lines + task + ["$RUN"])
    analysis = (f"sens v(n{out}) ac dec {per_decade} {start} {stop}" if sens
                else f"ac dec {per_decade} {start} {stop}")
    write(os.path.join(directory, f"job{index}.cir"),
          spice_lines + [".control", "set noaskquit", analysis, "quit", ".endc", ".end"])
    return f"job{index}.in", f"job{index}.cir"


def timed(command, directory):
    """Wall time and processor time (user + system) in seconds and peak
    resident memory in KiB of one run."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as stats:
        begin = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-o", stats.name, "-f", "%U %S %M"] + command, cwd=directory,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = time.perf_counter() - begin
        if result.returncode != 0:
            sys.exit(f"failed ({result.returncode}): {' '.join(command)}")
        user, system, peak = stats.read().split()[-3:]
        return wall, float(user) + float(system), int(peak)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--zel", default=os.path.join(root, "build", "zel"))
    parser.add_argument("--ngspice", default="ngspice")
    parser.add_argument("--baseline", help="an earlier zel binary to compare with")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--workers", type=int, help="zel --workers (default: zel's own, one per core)")
    parser.add_argument("--decks", help="only write the decks and netlists into this directory")
    args = parser.parse_args()
    if args.decks:
        os.makedirs(args.decks, exist_ok=True)
        for index, job in enumerate(JOBS):
            print(job[0], "->", *build(args.decks, index, job))
        return
    zel = [os.path.abspath(args.zel)] + (["--workers", str(args.workers)] if args.workers else [])

    print(f"zel: {args.zel}   ngspice: {args.ngspice}   runs: {args.runs}   cores: {os.cpu_count()}   "
          f"load: {os.getloadavg()[0]:.1f}")
    print("wall: whole-process wall time, median; cpu: user + system time, median; "
          "ratio: ngspice / zel, the median of the runs' pairwise ratios")
    header = f"{'job':46} {'ngspice':>9} {'zel':>8} {'ratio':>6} {'cpu ratio':>9} {'zel MiB':>7}"
    if args.baseline:
        header += f" {'before':>9} {'speed-up':>8}"
    print(header)
    with tempfile.TemporaryDirectory(prefix="zel_vs_ngspice_") as directory:
        for index, job in enumerate(JOBS):
            deck, netlist = build(directory, index, job)
            times = {"ngspice": [], "zel": [], "before": [], "ngspice cpu": [], "zel cpu": []}
            peak = 0
            for _ in range(args.runs):
                wall, cpu, _ = timed([args.ngspice, "-b", netlist], directory)
                times["ngspice"].append(wall)
                times["ngspice cpu"].append(cpu)
                wall, cpu, kib = timed(zel + [deck], directory)
                times["zel"].append(wall)
                times["zel cpu"].append(cpu)
                peak = max(peak, kib)
                if args.baseline and not job[4]:
                    times["before"].append(timed([os.path.abspath(args.baseline), deck], directory)[0])
            median = {key: statistics.median(values) for key, values in times.items() if values}
            spice, ours = median["ngspice"], median["zel"]
            # Each zel run against the ngspice run just before it: the two
            # saw nearly the same load on the machine.
            ratio = statistics.median(a / b for a, b in zip(times["ngspice"], times["zel"]))
            cpu_ratio = statistics.median(a / max(b, 1e-3) for a, b in zip(times["ngspice cpu"], times["zel cpu"]))
            line = (f"{job[0]:46} {spice * 1e3:7.0f}ms {ours * 1e3:6.0f}ms {ratio:5.1f}x {cpu_ratio:8.1f}x "
                    f"{peak / 1024:7.1f}")
            if "before" in median:
                line += f" {median['before'] * 1e3:7.0f}ms {median['before'] / ours:7.1f}x"
            print(line, flush=True)


if __name__ == "__main__":
    main()
