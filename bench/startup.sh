#!/usr/bin/env bash
# Prints Dorvane's start-up time and memory beside the floor program's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup"
. "$root/scripts/lib/wine-env.sh"
wine_build "$root"
wine_env_start >/dev/null
export WINEDLLOVERRIDES="mscoree,mshtml=;tapi32=n,b"
echo "start-up benchmark ($PRESET build, Wine)"
"$LOADER" "$BIN/startup_bench.exe" "$root/testkit/linesim/demo.ini" "$BIN/bench_floor.exe" "$BIN/Dorvane.exe" "${1:-5}"
