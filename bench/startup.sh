#!/usr/bin/env bash
# Prints Dorvane's start-up time (until the line is open and the tray icon is
# there) and memory beside the floor program's, for each Windows build this
# machine runs. Usage: bench/startup.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench-env.sh"
presets=$(bench_presets)
for preset in $presets; do bench_build "$preset" startup_bench bench_floor Dorvane tapi32; done
wine_env_start >/dev/null
export WINEDLLOVERRIDES="mscoree,mshtml=;tapi32=n,b"
for preset in $presets; do
  bin="$root/build/$preset/bin"
  echo "start-up benchmark ($preset build, Wine); load before: $(bench_load)"
  "$(bench_loader "$preset")" "$bin/startup_bench.exe" "$root/testkit/linesim/demo.ini" "$bin/bench_floor.exe" \
    "$bin/Dorvane.exe" "${1:-9}"
  echo "load after: $(bench_load)"
done
