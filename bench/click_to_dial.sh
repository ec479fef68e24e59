#!/usr/bin/env bash
# Prints the click-to-dial latency (link adapter start until lineMakeCallA, with
# Dorvane running) beside the floor of a minimal COM client/server call, for
# each Windows build this machine runs. Usage: bench/click_to_dial.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench-env.sh"
presets=$(bench_presets)
for preset in $presets; do
  bench_build "$preset" click_bench bench_comserver bench_comclient Dorvane dvphoneadapter tapi32
done
wine_env_start >/dev/null
export WINEDLLOVERRIDES="mscoree,mshtml=;tapi32=n,b"
for preset in $presets; do
  bin="$root/build/$preset/bin"
  echo "click-to-dial benchmark ($preset build, Wine); load before: $(bench_load)"
  "$(bench_loader "$preset")" "$bin/click_bench.exe" "$root/testkit/linesim/demo.ini" "Z:${bin//\//\\}" "${1:-9}"
  echo "load after: $(bench_load)"
done
