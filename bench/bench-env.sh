# Sourced by the benchmark scripts (with root set to the project's folder):
# installs what is missing, brings in the Wine world of scripts/lib, and tells
# the Windows builds this machine runs
# (win64 everywhere, win32 too where 32-bit code runs; BENCH_PRESETS picks
# others), each built with only the targets a benchmark needs.
#   bench_presets               the presets to measure, one a line
#   bench_build PRESET TARGET...  configures and builds them (-j 4)
#   bench_loader PRESET         the Wine loader for the preset's programs
#   bench_load                  the machine's load average (1, 5, 15 min)

bench_presets() {
  if [ -n "${BENCH_PRESETS:-}" ]; then
    printf '%s\n' $BENCH_PRESETS
    return
  fi
  if wine_can_run_32bit; then echo win32; fi
  echo win64
}

bench_build() {
  local preset=$1
  shift
  echo "Building $* ($preset)..."
  (cd "$root" && cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" -j 4 --target "$@" >/dev/null)
}

bench_loader() {
  if [ "$1" = win32 ]; then echo "$WINE32"; else echo "$WINE64"; fi
}

bench_load() { cut -d' ' -f1-3 /proc/loadavg; }

"$root/scripts/setup"
# shellcheck source=../scripts/lib/wine-env.sh
. "$root/scripts/lib/wine-env.sh"
