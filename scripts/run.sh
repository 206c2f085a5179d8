#!/usr/bin/env bash
# Builds the plug-in library and the QtWebKit driver (release, build/release)
# and runs the sample page of the allowed site in the real browser engine:
#   http://quillmark.com/ from sample/sites, through the tests' HTTP proxy on
#   127.0.0.1 (nothing leaves this machine), with the plug-in in the engine's
#   plug-in folder, a temporary home (nss_wrapper), and stub "yum" (fails, so
#   the installer is downloaded) and "gpk-install-local-file" (succeeds)
#   first on PATH.
# Prints what the page reported, the requests served, the stubs' calls and
# the plug-in's log file. Exit status 0 when the page reported "success: 0".
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTS=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"

plugin=$(find build/release -name npqmkinstallplugin.so -type f | head -n 1)
driver=build/release/tools/qtwebkit-driver/qtwebkit-driver
if [ -z "$plugin" ]; then
  echo "run.sh: the build made no npqmkinstallplugin.so" >&2
  exit 1
fi
[ -x "$driver" ] || { echo "run.sh: $driver was not built (Qt5 WebKit missing?)" >&2; exit 1; }
echo "built $plugin"

work=$(mktemp -d /tmp/npqmk-run-XXXXXX)
proxy_pid=
cleanup() {
  if [ -n "$proxy_pid" ]; then kill "$proxy_pid" 2>/dev/null || true; wait "$proxy_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A home of its own: the plug-in finds it through the user database.
home="$work/home"
mkdir -p "$home" "$work/stubs" "$work/plugins"
echo "runner:x:$(id -u):$(id -g):Run:$home:/bin/sh" > "$work/passwd"
echo "runners:x:$(id -g):" > "$work/group"
stub() {  # stub <name> <exit status>: records its arguments, one call per line
  printf '#!/bin/sh\necho "$*" >> "%s/%s.calls"\nexit %s\n' "$work/stubs" "$1" "$2" > "$work/stubs/$1"
  chmod +x "$work/stubs/$1"
}
stub yum 1
stub gpk-install-local-file 0

# The site, with an installer package of 512 KiB to download.
cp -r sample/sites "$work/sites"
mkdir -p "$work/sites/quillmark.com/downloads"
head -c 524288 /dev/urandom > "$work/sites/quillmark.com/downloads/qmkplugin-2.2.42.6.rpm"
cp "$plugin" "$work/plugins/"

python3 tests/support/page_proxy.py --root "$work/sites" --log "$work/proxy.log" > "$work/proxy.out" &
proxy_pid=$!
for _ in $(seq 100); do
  grep -q '^listening ' "$work/proxy.out" 2>/dev/null && break
  sleep 0.1
done
proxy=$(sed -n 's/^listening //p' "$work/proxy.out")
[ -n "$proxy" ] || { echo "run.sh: the page proxy did not start" >&2; exit 1; }

status=0
env LD_PRELOAD=/usr/lib/x86_64-linux-gnu/libnss_wrapper.so \
    NSS_WRAPPER_PASSWD="$work/passwd" NSS_WRAPPER_GROUP="$work/group" \
    HOME="$home" PATH="$work/stubs:$PATH" XDG_RUNTIME_DIR="$work" \
  xvfb-run -a -s "-screen 0 1024x768x24" "$driver" --url http://quillmark.com/ --proxy "$proxy" \
    --plugin-path "$work/plugins" --timeout 120 > "$work/page.out" 2> "$work/driver.err" || status=$?

echo "== what the page reported"
sed -n 's/^console: //p' "$work/page.out"
if [ "$status" -ne 0 ]; then
  echo "== the driver ended with status $status"
  grep -v '^console: ' "$work/page.out" || true
  cat "$work/driver.err"
fi
echo "== requests served"
cat "$work/proxy.log"
for name in yum gpk-install-local-file; do
  echo "== $name was called with"
  cat "$work/stubs/$name.calls" 2>/dev/null || echo "(not called)"
done
logs="$home/.config/Quillmark/qmkinstallplugin/logs"
echo "== the plug-in's log ($logs)"
cat "$logs"/*.log 2>/dev/null || echo "(no log file)"
[ "$status" -eq 0 ] || exit "$status"
grep -qx 'console: success: 0 Success' "$work/page.out" || exit 1
# The plug-in must have written its log into the private home, not elsewhere.
compgen -G "$logs/*.log" > /dev/null || { echo "run.sh: no log file in the private home" >&2; exit 1; }
