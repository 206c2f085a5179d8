#!/usr/bin/env bash
# Installs what is missing, builds the whole tree under AddressSanitizer +
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and the
# whole tree again as users install it (build/release, the build type and tree
# of ./scripts/run.sh, no sanitizers), and runs every test through ctest in
# each. A failure anywhere fails the command.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh

jobs=${JOBS:-$(nproc)}
build() {  # build <dir> <cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
sanitized=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1")

build build/asan "${sanitized[@]}" -DSANITIZE=address -DBUILD_BENCHMARKS=ON
build build/tsan "${sanitized[@]}" -DSANITIZE=thread -DONLY_THREADED_TESTS=ON
# run.sh configures this tree the same way, only without the tests.
build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTS=ON -DBUILD_BENCHMARKS=OFF

# The plug-in writes crash reports and child programs inherit these.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

# GTK tests need a display: give the suites one. Without -noreset the server
# resets whenever its last client leaves, and a test connecting meanwhile is
# refused.
run_ctest() {
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" ctest --test-dir "$1" --output-on-failure -j "$jobs" "${@:2}"
}
run_ctest build/asan
run_ctest build/tsan -L threaded
run_ctest build/release
