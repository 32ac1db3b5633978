#!/usr/bin/env bash
# Builds tests/wine/system_proxy_check.cpp with the Windows proxy reading (mingw-w64, no Qt) and
# runs it under Wine in a prefix of its own: the reading of the Internet Settings and the
# bypass list's translation, before the Windows test programs exist.
#   WINEPREFIX=/tmp/wine-proxy scripts/wine-proxy-check.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${WINDOWS_TOOLCHAIN_PACKAGES[@]}"
out="${VARNEL_WINE_CHECK_DIR:-$VARNEL_ROOT/build-wine-check}"
mkdir -p "$out"
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -static \
    -I "$VARNEL_ROOT/service/core" -I "$VARNEL_ROOT/tests" \
    "$VARNEL_ROOT/tests/wine/system_proxy_check.cpp" \
    "$VARNEL_ROOT/service/core/system_proxy.cpp" \
    "$VARNEL_ROOT/service/core/system_proxy_windows.cpp" \
    -o "$out/system_proxy_check.exe" -lwinhttp -ladvapi32

export WINEPREFIX="${WINEPREFIX:-$out/wine-prefix}" WINEDEBUG="${WINEDEBUG:--all}"
wineboot -i </dev/null >/dev/null 2>&1
wine "$out/system_proxy_check.exe" </dev/null
