#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and fuzzes one of them:
#   scripts/fuzz.sh <name> [seconds]   (name as in fuzz/<name>_fuzz.cpp)
# New inputs go to build/fuzz/corpus-<name>; copy small, interesting ones into
# fuzz/corpus/<name>/ so the suite replays them.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
name=${1:?fuzz target name}
secs=${2:-60}
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DSANITIZE=address -DBUILD_FUZZERS=ON -DBUILD_TESTS=ON -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "fuzz_$name"
mkdir -p "build/fuzz/corpus-$name"
"build/fuzz/fuzz/fuzz_$name" -max_total_time="$secs" "build/fuzz/corpus-$name" "fuzz/corpus/$name"
