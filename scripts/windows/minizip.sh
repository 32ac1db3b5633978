#!/usr/bin/env bash
# Builds minizip (the workbook reader's zip) for 64-bit Windows once and prints its folder on the
# last line:
#   MINIZIP=$(scripts/windows/minizip.sh | tail -1)
# The folder, ${VARNEL_CACHE:-~/.cache/varnel}/win64-minizip<ver>-<hash>/, holds
# include/minizip/ and lib/libminizip.a (static, so the zip needs no DLL for it), built from
# Debian's source package (its patches applied) with Debian's mingw-w64 gcc against Debian's
# mingw zlib (libz-mingw-w64-dev). A folder of its own, as xlsxwriter.sh makes for
# libxlsxwriter; its hash covers the version, the sources and the flags. Progress goes to stderr.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cached_build_script minizip

ensure_packages "${WINDOWS_TOOLCHAIN_PACKAGES[@]}" "${WINDOWS_SOURCE_PACKAGES[@]}"
VERSION="$(source_package_version minizip)"
# The sources of the library as its Makefile.am lists them for Windows.
SOURCES=(ioapi.c mztools.c unzip.c zip.c iowin32.c)
FLAGS=(-O2 -I"/usr/$MINGW/include")
cached_build_begin "win64-minizip${VERSION//+/_}-$(recipe_hash "$VERSION" "${SOURCES[@]}" -- "${FLAGS[@]}")"
step "minizip $VERSION for Windows"
unpack_source_package minizip "$VERSION"
mkdir -p "$STAGE/lib" "$STAGE/include/minizip" "$WORK/obj"
for source in "${SOURCES[@]}"; do
    run_logged "$source.log" "$MINGW-gcc-posix" "${FLAGS[@]}" -c "$SRC/$source" -o "$WORK/obj/${source%.c}.o"
done
run_logged ar.log "/usr/bin/$MINGW-ar" rcs "$STAGE/lib/libminizip.a" "$WORK"/obj/*.o
cp "$SRC"/{crypt.h,ioapi.h,iowin32.h,mztools.h,unzip.h,zip.h} "$STAGE/include/minizip/"
[ -f "$STAGE/lib/libminizip.a" ] && [ -f "$STAGE/include/minizip/unzip.h" ] || fail "no library installed"
cached_build_end
