#!/usr/bin/env bash
# The Windows build under Wine: builds it (scripts/windows/build.sh), runs the whole test suite
# offscreen, then the smoke run of the real programs on a virtual display and a check of the
# portable zip unpacked into a fresh folder, then the installer: installed, started, upgraded
# and removed (scripts/windows/msi-check.sh), each in a fresh Wine prefix (wine-env.sh).
# Screenshots go to build-windows/smoke/.
#   scripts/windows/test.sh
# The smoke run's service listens on a free port. The installed program logs in on the address
# built in: without SERVICE_BASE_URL this build gets a loopback port free at the time (kept from
# the last run while it stays free, so that nothing is rebuilt).
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../common.sh"
source "$HERE/lib.sh"

BUILD="${VARNEL_WINDOWS_BUILD_DIR:-$VARNEL_ROOT/build-windows}"
listening() { (echo >"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
if [ -z "${SERVICE_BASE_URL:-}" ]; then
    port="$(build_value "$BUILD" SERVICE_BASE_URL | sed -n 's|^http://127\.0\.0\.1:\([0-9]*\)$|\1|p')"
    # Below the kernel's range for ports picked at random (32768 on), where the tests' are.
    if [ -z "$port" ] || [ "$port" = 18080 ] || listening "$port"; then
        for _ in $(seq 1 50); do
            port=$((20000 + RANDOM % 12000))
            listening "$port" || break
        done
    fi
    export SERVICE_BASE_URL="http://127.0.0.1:$port"
fi
ensure_packages "${WINDOWS_PACKAGES[@]}"
T0=$(date +%s)
PACKAGES="$("$HERE/build.sh")"
MSI="$(tail -2 <<<"$PACKAGES" | head -1)"
ZIP="$(tail -1 <<<"$PACKAGES")"
echo "== Windows build: $(( $(date +%s) - T0 )) s"

status=0
echo "== Windows tests under Wine (offscreen)"
T1=$(date +%s)
# No display for the test run's Wine server: no window shows, none waits for a screen.
(
    unset DISPLAY
    source "$HERE/wine-env.sh"
    varnel_wine_fresh ctest
    # Some tests copy a program into a folder of their own, away from the DLLs beside it.
    varnel_wine_dll_path "$(build_value "$BUILD" VARNEL_WIN_TOOLCHAIN)"
    export WINEQT_QPA_PLATFORM=offscreen
    jobs=${VARNEL_JOBS:-$(nproc)}
    [ "$jobs" -gt 8 ] && jobs=8
    # One run: a test that fails once fails the pass.
    rc=0
    ctest --test-dir "$BUILD" --output-on-failure -j "$jobs" || rc=1
    varnel_wine_stop
    exit $rc
) || status=1
echo "== Windows tests: $(( $(date +%s) - T1 )) s"

echo "== Windows smoke run under Wine + Xvfb"
T2=$(date +%s)
mkdir -p "$BUILD/smoke"
xvfb-run -a -s "-screen 0 1024x768x24" "$HERE/smoke.sh" "$BUILD" "$ZIP" || status=1
echo "== Windows smoke run: $(( $(date +%s) - T2 )) s; screenshots in $BUILD/smoke/"

echo "== The installer under Wine + Xvfb: $(basename "$MSI"), $(du -k "$MSI" | cut -f1) kB"
T3=$(date +%s)
xvfb-run -a -s "-screen 0 1024x768x24" "$HERE/msi-check.sh" "$BUILD" "$MSI" || status=1
echo "== The installer: $(( $(date +%s) - T3 )) s"
echo "== Windows part: $(( $(date +%s) - T0 )) s"
exit $status
