#!/usr/bin/env bash
# Prints how long our add-ins take to start inside the Office host stand-in and
# the host's peak memory, beside the test kit's own add-in: the ribbon add-in
# in Outlook 2016, the command-bar add-in in Outlook 2007 (beside the test
# kit's add-in in its first-generation mode), for each add-in build this
# machine runs (an add-in loads only into a host of its own bitness).
# Usage: bench/addin_load.sh [runs] [ribbon|commandbars]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/bench-env.sh"
presets=$(bench_presets)
for preset in $presets; do bench_build "$preset" addin_bench officehost officetestaddin dorvaneaddin2 DorvaneAddin; done
wine_env_start >/dev/null
for preset in $presets; do
  bin="$root/build/$preset/bin"
  echo "add-in load benchmark ($preset build, Wine); load before: $(bench_load)"
  "$(bench_loader "$preset")" "$bin/addin_bench.exe" "Z:${bin//\//\\}" "${1:-9}" ${2:+"$2"}
  echo "load after: $(bench_load)"
done
