# Sourced by scripts: a private Wine world for one run.
#   wine_env_start [--display] [--prefix DIR]
#                                own wineserver; Xvfb unless --display is given
#                                and $DISPLAY is set; a fresh prefix, or the
#                                lasting one in DIR (made when missing, kept)
#   wine_env_stop                ends everything wine_env_start began
# Everything started here ends on exit, failure or interrupt.

WINE_ENV_XVFB_PID=""
WINE_ENV_DIR=""

# The 64-bit loader runs 64-bit programs everywhere. 32-bit programs need a
# kernel that runs 32-bit code (some machines have that switched off); the
# /usr/bin/wine wrapper always picks the 32-bit loader when it is installed.
WINE64=/usr/lib/wine/wine64
WINE32=/usr/lib/wine/wine

# True when this machine can run 32-bit Windows programs under Wine.
wine_can_run_32bit() {
  [ -x "$WINE32" ] || return 1
  "$WINE32" --version >/dev/null 2>&1
}

# wine_build ROOT: builds the Windows preset this machine can run (win32 where
# 32-bit code runs, else win64) and sets PRESET, LOADER and BIN (its programs).
# It shows each finished part with the build's percentage; the whole output
# goes to build/<preset>-build.log, whose errors are shown when it fails.
wine_build() {
  local root=$1
  if wine_can_run_32bit; then PRESET=win32; LOADER=$WINE32; else PRESET=win64; LOADER=$WINE64; fi
  local log="$root/build/$PRESET-build.log"
  mkdir -p "$root/build"
  echo "Building the $PRESET preset (the first build takes some minutes; full output in $log)..."
  local rc=0
  (cd "$root" && cmake --preset "$PRESET" >"$log" 2>&1 &&
    cmake --build --preset "$PRESET" -j "$(nproc)" 2>&1 | tee -a "$log" |
      awk '/Built target/ { print "  " $0; fflush() }' && exit "${PIPESTATUS[0]}") || rc=$?
  if [ "$rc" -ne 0 ]; then
    grep -E 'error|Error' "$log" | head -40
    echo "The build failed (exit $rc); see $log" >&2
    return "$rc"
  fi
  BIN="$root/build/$PRESET/bin"
}

wine_env_stop() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "${WINEPREFIX:-}" ]; then
    WINEPREFIX="$WINEPREFIX" wineserver -k 2>/dev/null || true
    WINEPREFIX="$WINEPREFIX" wineserver -w 2>/dev/null || true
  fi
  if [ -n "$WINE_ENV_XVFB_PID" ]; then
    kill "$WINE_ENV_XVFB_PID" 2>/dev/null || true
    wait "$WINE_ENV_XVFB_PID" 2>/dev/null || true
    WINE_ENV_XVFB_PID=""
  fi
  if [ -n "$WINE_ENV_DIR" ] && [ -z "${DORVANE_KEEP_PREFIX:-}" ]; then
    rm -rf "$WINE_ENV_DIR"
  fi
  WINE_ENV_DIR=""
}

wine_env_start() {
  local use_display=0 lasting=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --display) [ -n "${DISPLAY:-}" ] && use_display=1 ;;
      --prefix) lasting=$2; shift ;;
    esac
    shift
  done

  WINE_ENV_DIR=$(mktemp -d /tmp/dorvane-wine.XXXXXX)
  trap 'wine_env_stop' EXIT
  trap 'wine_env_stop; exit 130' INT TERM

  if [ $use_display -eq 0 ]; then
    local fifo="$WINE_ENV_DIR/displayfd"
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    WINE_ENV_XVFB_PID=$!
    local num
    read -r -t 20 num <"$fifo" || { echo "wine-env: Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$num"
  fi

  export WINEPREFIX="${lasting:-$WINE_ENV_DIR/prefix}"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  unset WINEARCH
  if [ -n "$lasting" ] && [ -f "$lasting/system.reg" ]; then
    wineserver -p
    "$WINE64" cmd.exe /c exit </dev/null >/dev/null 2>&1
    return 0
  fi
  mkdir -p "$WINEPREFIX"
  "$WINE64" wineboot.exe -i >/dev/null 2>&1
  wineserver -w
  # Crashes print a backtrace instead of waiting on an invisible dialog; on
  # the virtual display, which has no window manager, windows are unmanaged
  # (on the user's display the window manager frames them as usual).
  local reg="$WINE_ENV_DIR/settings.reg"
  cat >"$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000
REG
  if [ $use_display -eq 0 ]; then
    cat >>"$reg" <<'REG'

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
"Decorated"="N"
REG
  fi
  "$WINE64" regedit.exe /S "Z:${reg//\//\\}" >/dev/null 2>&1
  wineserver -w
  # One wineserver for the whole run saves a start per wine call.
  wineserver -p
  # The first program of a session starts Wine's services and desktop, which
  # keep its standard handles open: start them here, not under a test runner
  # that waits for a test's output to end.
  "$WINE64" cmd.exe /c exit </dev/null >/dev/null 2>&1
}
