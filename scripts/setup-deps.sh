#!/usr/bin/env bash
# Installs, from Debian's packages and only when missing, everything the build,
# the tests and the benchmarks need. Safe to run again: it does nothing when all
# packages are present.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libboost-dev libboost-thread-dev libboost-filesystem-dev
  libboost-system-dev libboost-date-time-dev
  libssl-dev libutfcpp-dev libgtk2.0-dev
  # the window tests tell their own X windows by their connection's id range
  libx11-xcb-dev
  xvfb xauth libgtest-dev libgmock-dev libbenchmark-dev libnss-wrapper
  # clang with libFuzzer and its sanitizer runtimes (scripts/fuzz.sh)
  clang libclang-rt-14-dev
  # the locale tests build their locales from these sources
  locales
  # the real browser engine for end-to-end runs, and the tests' page proxy
  qtbase5-dev libqt5webkit5-dev python3
  # benchmark baselines only
  libcurl4-openssl-dev libspdlog-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    {
      echo "setup-deps: missing packages: ${missing[*]}"
      echo "Installing them needs root, and sudo is not here. As root, run:"
      echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
    } >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
