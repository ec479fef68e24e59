#!/usr/bin/env bash
# Prints the click-to-dial latency (link adapter start until lineMakeCallA, with
# Dorvane running) beside the floor of a minimal COM client/server call.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup"
. "$root/scripts/lib/wine-env.sh"
if wine_can_run_32bit; then preset=win32; loader=$WINE32; else preset=win64; loader=$WINE64; fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
bin="$root/build/$preset/bin"
wine_env_start >/dev/null
export WINEDLLOVERRIDES="mscoree,mshtml=;tapi32=n,b"
echo "click-to-dial benchmark ($preset build, Wine)"
"$loader" "$bin/click_bench.exe" "$root/testkit/linesim/demo.ini" "Z:${bin//\//\\}" "${1:-5}"
