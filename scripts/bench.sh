#!/usr/bin/env bash
# Builds the benchmarks without sanitizers and runs them all (or those named).
# Some run the real plug-in, which writes its log and files under the home of
# the user database: every benchmark runs with a temporary home (nss_wrapper),
# so nothing lands in the user's own.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTS=OFF -DBUILD_BENCHMARKS=ON >/dev/null
cmake --build build/bench -j "$(nproc)"
work=$(mktemp -d /tmp/npqmk-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
echo "bench:x:$(id -u):$(id -g):Bench:$work/home:/bin/sh" > "$work/passwd"
echo "bench:x:$(id -g):" > "$work/group"
for b in build/bench/bench/bench_*; do
  name=$(basename "$b")
  if [ $# -gt 0 ] && [[ ! " $* " == *" ${name#bench_} "* ]]; then continue; fi
  echo "== $name"
  env LD_PRELOAD=/usr/lib/x86_64-linux-gnu/libnss_wrapper.so NSS_WRAPPER_PASSWD="$work/passwd" \
      NSS_WRAPPER_GROUP="$work/group" "$b" --benchmark_min_time=0.2
done
