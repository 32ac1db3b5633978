#!/usr/bin/env bash
# Builds libxlsxwriter for 64-bit Windows once and prints its folder on the last line:
#   XLSX=$(scripts/windows/xlsxwriter.sh | tail -1)
# The folder, ${VARNEL_CACHE:-~/.cache/varnel}/win64-xlsxwriter<ver>-<hash>/, holds include/ and
# lib/libxlsxwriter.a (static, so the zip needs no DLL for it), built from Debian's source
# package with Debian's mingw-w64 gcc against Debian's mingw zlib (libz-mingw-w64-dev, linked
# statically as well). A folder of its own, keyed by the hash of this script alone, so building
# it never touches the Qt and curl toolchain of toolchain.sh. Progress goes to stderr.
set -euo pipefail
exec 3>&1 1>&2   # stdout carries only the folder's path

SELF="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
ROOT="$(cd "$(dirname "$SELF")/../.." && pwd)"
source "$ROOT/scripts/common.sh"
source "$ROOT/scripts/windows/lib.sh"

ensure_packages "${WINDOWS_TOOLCHAIN_PACKAGES[@]}" "${WINDOWS_SOURCE_PACKAGES[@]}"

VERSION="$(apt-cache showsrc libxlsxwriter | sed -n 's/^Version: //p' | sort -V | tail -1)"
if [ -z "$VERSION" ]; then
    echo "No source package of libxlsxwriter (are deb-src entries there? scripts/windows/toolchain.sh adds them)"
    exit 1
fi
HASH="$(sha256sum "$SELF" | cut -c1-10)"
cached_build_begin "win64-xlsxwriter${VERSION%%-*}-$HASH"
echo "== libxlsxwriter $VERSION for Windows"
(cd "$WORK" && apt-get source -qq "libxlsxwriter=$VERSION") >"$log" 2>&1 || fail "apt-get source"
SRC="$(find "$WORK" -maxdepth 1 -type d -name 'libxlsxwriter-*' | head -1)"
mingw=x86_64-w64-mingw32
cmake -S "$SRC" -B "$WORK/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
    -DCMAKE_C_COMPILER="$mingw-gcc-posix" -DCMAKE_CXX_COMPILER="$mingw-g++-posix" \
    -DCMAKE_RC_COMPILER="$mingw-windres" \
    -DCMAKE_AR="/usr/bin/$mingw-ar" -DCMAKE_RANLIB="/usr/bin/$mingw-ranlib" \
    -DCMAKE_FIND_ROOT_PATH="/usr/$mingw" -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DCMAKE_INSTALL_PREFIX="$STAGE" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    >>"$log" 2>&1 || fail "configure"
cmake --build "$WORK/build" -j "${VARNEL_TOOLCHAIN_JOBS:-$(nproc)}" >>"$log" 2>&1 || fail "build"
cmake --install "$WORK/build" >>"$log" 2>&1 || fail "install"
[ -f "$STAGE/lib/libxlsxwriter.a" ] && [ -f "$STAGE/include/xlsxwriter.h" ] || fail "no library installed"
cached_build_end
