#!/usr/bin/env bash
# Prints the click-to-dial latency (link adapter start until lineMakeCallA, with
# Dorvane running) beside the floor of a minimal COM client/server call.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup"
. "$root/scripts/lib/wine-env.sh"
wine_build "$root"
wine_env_start >/dev/null
export WINEDLLOVERRIDES="mscoree,mshtml=;tapi32=n,b"
echo "click-to-dial benchmark ($PRESET build, Wine)"
"$LOADER" "$BIN/click_bench.exe" "$root/testkit/linesim/demo.ini" "Z:${BIN//\//\\}" "${1:-5}"
