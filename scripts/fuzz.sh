#!/usr/bin/env bash
# Builds the libFuzzer target (clang, AddressSanitizer, UndefinedBehaviorSanitizer)
# into build-fuzz/ and runs it for a fixed time on the decks of tests/data,
# examples/ and fuzz/seeds/.
#
# Usage: bash scripts/fuzz.sh [seconds] [more libFuzzer options]
#   seconds  total fuzzing time (default 60)
# Exits non-zero on any report (crash, sanitizer finding, leak, an input over
# the time or memory limit); the input that caused it is written to
# build-fuzz/artifacts/. Reproduce with: build-fuzz/fuzz/zel_fuzz <file>
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_packages.sh clang libclang-rt-dev cmake ninja-build

seconds="${1:-60}"
shift || true
build=build-fuzz

# Debug keeps the assertions; -O1 keeps it fast enough.
cmake -S . -B "$build" -G Ninja -DZEL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
cmake --build "$build" --target zel_fuzz -j2

# The seed corpus: every deck of the tests, the examples and fuzz/seeds.
# New inputs go to the working corpus, kept between local runs.
rm -rf "$build/seeds" "$build/artifacts"
mkdir -p "$build/seeds" "$build/corpus" "$build/artifacts"
find tests/data examples fuzz/seeds -name '*.in' -type f | while read -r deck; do
  cp "$deck" "$build/seeds/$(echo "$deck" | tr '/' '_')"
done

# The fuzzer's working directories (one per process) go to a temporary
# directory removed at the end.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Per input: at most 30 s and 2 GB; decks up to 4 KB. Any sanitizer report ends the run.
TMPDIR="$work" ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  "$build/fuzz/zel_fuzz" -dict=fuzz/zel.dict -max_total_time="$seconds" \
    -timeout=30 -rss_limit_mb=2048 -malloc_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
    "$@" "$build/corpus" "$build/seeds" </dev/null
