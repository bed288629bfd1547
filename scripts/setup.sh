#!/usr/bin/env bash
# Installs what the build needs (when missing) and builds zel and its tests
# into build/.
# Usage: bash scripts/setup.sh [--target T] [build-dir] [extra cmake options]
# With --target only T and what it needs is built (--target zel: the program).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_packages.sh g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev ngspice \
  gnuplot-nox chromium imagemagick python3-scikit-rf python3-numpy

target=()
if [ "${1:-}" = "--target" ]; then
  target=(--target "$2")
  shift 2
fi
build="${1:-build}"
shift || true
cmake -S . -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" "${target[@]}"
