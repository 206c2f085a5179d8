#!/usr/bin/env bash
# The real engine's cost of a plug-in call: opens bench/engine's page in
# QtWebKit (the release tree of ./scripts/run.sh, build/release) through the
# tests' page proxy and prints its console lines: 10,000 calls of
# "getVersion" against 10,000 calls of a plain script function, five rounds.
# The plug-in runs in a temporary home (nss_wrapper), so its log and files
# stay out of the user's own.
set -euo pipefail
cd "$(dirname "$0")/.."
plugin=build/release/npqmkinstallplugin.so
driver=build/release/tools/qtwebkit-driver/qtwebkit-driver
[ -f "$plugin" ] && [ -x "$driver" ] || { echo "build the release tree first: ./scripts/run.sh" >&2; exit 1; }
work=$(mktemp -d /tmp/npqmk-bench-XXXXXX)
proxy_pid=
cleanup() {
  if [ -n "$proxy_pid" ]; then kill "$proxy_pid" 2>/dev/null || true; wait "$proxy_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/plugins" "$work/home" && cp "$plugin" "$work/plugins/"
echo "bench:x:$(id -u):$(id -g):Bench:$work/home:/bin/sh" > "$work/passwd"
echo "bench:x:$(id -g):" > "$work/group"
python3 tests/support/page_proxy.py --root bench/engine --log "$work/proxy.log" > "$work/proxy.out" &
proxy_pid=$!
for _ in $(seq 100); do grep -q '^listening ' "$work/proxy.out" 2>/dev/null && break; sleep 0.1; done
proxy=$(sed -n 's/^listening //p' "$work/proxy.out")
env LD_PRELOAD=/usr/lib/x86_64-linux-gnu/libnss_wrapper.so NSS_WRAPPER_PASSWD="$work/passwd" \
    NSS_WRAPPER_GROUP="$work/group" HOME="$work/home" XDG_RUNTIME_DIR="$work" xvfb-run -a -s "-screen 0 1024x768x24" "$driver" --url http://quillmark.com/ \
  --proxy "$proxy" --plugin-path "$work/plugins" --timeout 120 | sed -n 's/^console: //p'
