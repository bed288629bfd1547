#!/usr/bin/env bash
# Installs what the build needs (when missing) and builds zel and its tests
# into build/. Usage: bash scripts/setup.sh [build-dir] [extra cmake options]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_packages.sh g++ cmake ninja-build libgtest-dev libgmock-dev libbenchmark-dev ngspice \
  gnuplot-nox chromium imagemagick

build="${1:-build}"
shift || true
cmake -S . -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build"
