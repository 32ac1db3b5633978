#!/usr/bin/env bash
# Builds libxlsxwriter for 64-bit Windows once and prints its folder on the last line:
#   XLSX=$(scripts/windows/xlsxwriter.sh | tail -1)
# The folder, ${VARNEL_CACHE:-~/.cache/varnel}/win64-xlsxwriter<ver>-<hash>/, holds include/ and
# lib/libxlsxwriter.a (static, so the zip needs no DLL for it), built from Debian's source
# package with the project's cross toolchain file against Debian's mingw zlib
# (libz-mingw-w64-dev, linked statically as well). A folder of its own, so building it never
# touches the Qt and curl toolchain of toolchain.sh; its hash covers the version, the options
# and the toolchain file (lib.sh's recipe_hash). Progress goes to stderr.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cached_build_script xlsxwriter

ensure_packages "${WINDOWS_TOOLCHAIN_PACKAGES[@]}" "${WINDOWS_SOURCE_PACKAGES[@]}"
VERSION="$(source_package_version libxlsxwriter)"
OPTIONS=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF)
cached_build_begin "win64-xlsxwriter${VERSION%%-*}-$(recipe_hash "$VERSION" "${OPTIONS[@]}")"
# The toolchain file's copy in the toolchain folder finds that folder itself.
TC="$("$VARNEL_ROOT/scripts/windows/toolchain.sh" | tail -1)"
step "libxlsxwriter $VERSION for Windows"
unpack_source_package libxlsxwriter "$VERSION"
run_logged configure.log cmake -S "$SRC" -B "$WORK/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TC/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$STAGE" "${OPTIONS[@]}"
run_logged build.log cmake --build "$WORK/build" -j "${VARNEL_TOOLCHAIN_JOBS:-$(nproc)}"
run_logged install.log cmake --install "$WORK/build"
[ -f "$STAGE/lib/libxlsxwriter.a" ] && [ -f "$STAGE/include/xlsxwriter.h" ] || fail "no library installed"
cached_build_end
