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
  xvfb xauth libgtest-dev libgmock-dev libbenchmark-dev libnss-wrapper
  clang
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

echo "installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
