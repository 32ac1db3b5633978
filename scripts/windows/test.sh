#!/usr/bin/env bash
# The Windows build under Wine: builds it (scripts/windows/build.sh), runs the whole test suite
# offscreen, then the smoke run of the real programs on a virtual display and a check of the
# portable zip unpacked into a fresh folder. Screenshots go to build-windows/smoke/.
#   scripts/windows/test.sh
# The smoke run's service listens on 18080, the address the Windows build has built in; the
# run stops with a message when something else holds that port.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../common.sh"

BUILD="${VARNEL_WINDOWS_BUILD_DIR:-$VARNEL_ROOT/build-windows}"
SMOKE_PORT=18080
# DejaVu Sans stands in for Wine's Tahoma (wine-env.sh), a Chinese TrueType font for
# the labels, the virtual display, input and screenshots.
ensure_packages fonts-dejavu-core fonts-wqy-microhei xvfb xauth xdotool imagemagick zip unzip
T0=$(date +%s)
ZIP="$("$HERE/build.sh" | tail -1)"
echo "== Windows build: $(( $(date +%s) - T0 )) s"

status=0
echo "== Windows tests under Wine (offscreen)"
T1=$(date +%s)
# No display for the test run's Wine server: no window shows, none waits for a screen.
(
    unset DISPLAY
    source "$HERE/wine-env.sh"
    # Some tests copy a program into a folder of their own, away from the DLLs beside it.
    varnel_wine_dll_path "$(sed -n 's/^VARNEL_WIN_TOOLCHAIN:PATH=//p' "$BUILD/CMakeCache.txt")"
    export WINEQT_QPA_PLATFORM=offscreen
    jobs=$(nproc)
    [ "$jobs" -gt 8 ] && jobs=8
    # One run: a test that fails once fails the pass.
    rc=0
    ctest --test-dir "$BUILD" --output-on-failure -j "$jobs" || rc=1
    varnel_wine_stop
    exit $rc
) || status=1
echo "== Windows tests: $(( $(date +%s) - T1 )) s"

if (echo >"/dev/tcp/127.0.0.1/$SMOKE_PORT") 2>/dev/null; then
    echo "Smoke run: port $SMOKE_PORT on 127.0.0.1 is in use; the Windows build's service address"
    echo "needs it free (stop what listens there, or build with another SERVICE_BASE_URL)."
    exit 1
fi
echo "== Windows smoke run under Wine + Xvfb"
T2=$(date +%s)
mkdir -p "$BUILD/smoke"
xvfb-run -a -s "-screen 0 1024x768x24" \
    "$HERE/smoke.sh" "$BUILD" "$SMOKE_PORT" "$ZIP" || status=1
echo "== Windows smoke run: $(( $(date +%s) - T2 )) s; screenshots in $BUILD/smoke/"
echo "== Windows part: $(( $(date +%s) - T0 )) s"
exit $status
