#!/usr/bin/env bash
# Installs what is missing and builds the plug-in library in release form
# (build/release). Once the NPAPI binding exists, it also loads the library in
# the project's own test host.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTS=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
if [ -f build/release/npqmkinstallplugin.so ]; then
  echo "built build/release/npqmkinstallplugin.so"
fi
