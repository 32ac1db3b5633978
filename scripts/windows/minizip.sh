#!/usr/bin/env bash
# Builds minizip (the workbook reader's zip) for 64-bit Windows once and prints its folder on the
# last line:
#   MINIZIP=$(scripts/windows/minizip.sh | tail -1)
# The folder, ${VARNEL_CACHE:-~/.cache/varnel}/win64-minizip<ver>-<hash>/, holds
# include/minizip/ and lib/libminizip.a (static, so the zip needs no DLL for it), built from
# Debian's source package (its patches applied) with Debian's mingw-w64 gcc against Debian's
# mingw zlib (libz-mingw-w64-dev). A folder of its own, keyed by the hash of this script alone, as
# xlsxwriter.sh does for libxlsxwriter. Progress goes to stderr.
set -euo pipefail
exec 3>&1 1>&2   # stdout carries only the folder's path

SELF="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
ROOT="$(cd "$(dirname "$SELF")/../.." && pwd)"
source "$ROOT/scripts/common.sh"
source "$ROOT/scripts/windows/lib.sh"

ensure_packages "${WINDOWS_TOOLCHAIN_PACKAGES[@]}" "${WINDOWS_SOURCE_PACKAGES[@]}"

VERSION="$(apt-cache showsrc minizip | sed -n 's/^Version: //p' | sort -V | tail -1)"
if [ -z "$VERSION" ]; then
    echo "No source package of minizip (are deb-src entries there? scripts/windows/toolchain.sh adds them)"
    exit 1
fi
HASH="$(sha256sum "$SELF" | cut -c1-10)"
cached_build_begin "win64-minizip${VERSION//+/_}-$HASH"
echo "== minizip $VERSION for Windows"
(cd "$WORK" && apt-get source -qq "minizip=$VERSION") >"$log" 2>&1 || fail "apt-get source"
SRC="$(find "$WORK" -maxdepth 1 -type d -name 'minizip-*' | head -1)"
[ -n "$SRC" ] || fail "no source folder"
mingw=x86_64-w64-mingw32
mkdir -p "$STAGE/lib" "$STAGE/include/minizip" "$WORK/obj"
# The sources of the library as its Makefile.am lists them for Windows.
for source in ioapi.c mztools.c unzip.c zip.c iowin32.c; do
    "$mingw-gcc-posix" -O2 -I"/usr/$mingw/include" -c "$SRC/$source" \
        -o "$WORK/obj/${source%.c}.o" >>"$log" 2>&1 || fail "compile $source"
done
"/usr/bin/$mingw-ar" rcs "$STAGE/lib/libminizip.a" "$WORK"/obj/*.o >>"$log" 2>&1 || fail "ar"
cp "$SRC"/{crypt.h,ioapi.h,iowin32.h,mztools.h,unzip.h,zip.h} "$STAGE/include/minizip/"
[ -f "$STAGE/lib/libminizip.a" ] && [ -f "$STAGE/include/minizip/unzip.h" ] || fail "no library installed"
cached_build_end
