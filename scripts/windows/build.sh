#!/usr/bin/env bash
# Builds everything for 64-bit Windows into build-windows/ and packs the portable zip and the
# installer (scripts/windows/msi.sh):
#   scripts/windows/build.sh        prints the installer's path, then the zip's on the last line
# The cross toolchain and the libraries come from the cache folders that toolchain.sh,
# xlsxwriter.sh, minizip.sh and httplib.sh build once. Every folder with programs gets the DLLs
# and Qt plugins they load beside them, so the tests and the smoke run start them as a user
# would. 使用说明.txt comes from packaging/windows-notes.txt.in (notes.py), the zip from
# portable_zip.py. The service address is fixed at build time:
#   SERVICE_BASE_URL=https://query.example.com scripts/windows/build.sh
#   VARNEL_WINDOWS_BUILD_DIR=dir    another build folder (default build-windows)
set -euo pipefail
exec 3>&1 1>&2   # stdout carries only the packages' paths
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$HERE/../common.sh"
VARNEL_WHO="Windows build"
source "$HERE/lib.sh"

BUILD="${VARNEL_WINDOWS_BUILD_DIR:-$VARNEL_ROOT/build-windows}"
SERVICE="${SERVICE_BASE_URL:-http://127.0.0.1:18080}"
JOBS="${VARNEL_JOBS:-$(nproc)}"

ensure_packages "${WINDOWS_PACKAGES[@]}"
# The cache folders: the Qt, curl and GoogleTest toolchain; libxlsxwriter and minizip (static);
# cpp-httplib's header.
TC="$("$HERE/toolchain.sh" | tail -1)"
XLSX="$("$HERE/xlsxwriter.sh" | tail -1)"
MINIZIP="$("$HERE/minizip.sh" | tail -1)"
HTTPLIB="$("$HERE/httplib.sh" | tail -1)"

# configure_windows <build folder> [cmake options...]: the cross build of these sources against
# the cache folders, with the service address of this build.
configure_windows() {
    local dir="$1"
    shift
    cmake -S "$VARNEL_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$VARNEL_ROOT/cmake/mingw-w64-x86_64.cmake" -DVARNEL_WIN_TOOLCHAIN="$TC" \
        -DVARNEL_HTTPLIB_INCLUDE_DIR="$HTTPLIB" -DVARNEL_XLSXWRITER_DIR="$XLSX" \
        -DVARNEL_MINIZIP_DIR="$MINIZIP" -DSERVICE_BASE_URL="$SERVICE" "$@" >/dev/null
}

step "$BUILD, service $SERVICE"
configure_windows "$BUILD"
cmake --build "$BUILD" -j "$JOBS"
# The installer's programs are packaged ones: their saved login lives in %APPDATA%\Varnel only.
# The same sources, configured once more; only the two programs are built.
configure_windows "$BUILD/packaged" -DVARNEL_PACKAGED=ON -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF
cmake --build "$BUILD/packaged" -j "$JOBS" --target varnel varnel-batch

# The DLLs a program or DLL imports (by name), from its import table.
imports() {
    "$MINGW-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'
}
# Where a DLL that is not part of Windows lives: the toolchain's Qt and curl, mingw's runtime.
find_dll() {
    local dir
    for dir in "$TC/qt/bin" "$TC/curl/bin" "${MINGW_RUNTIME_DIRS[@]}"; do
        [ -f "$dir/$1" ] && { echo "$dir/$1"; return 0; }
    done
    return 1
}
# deploy <folder> <program or plugin>...: copies every DLL they need, directly or through
# another, into the folder; and the Qt plugins and translations a Gui program loads.
deploy() {
    local folder="$1"
    shift
    local -a queue=("$@")
    local -A seen=()
    local gui=0 file dll path
    while [ ${#queue[@]} -gt 0 ]; do
        file="${queue[0]}"
        queue=("${queue[@]:1}")
        while IFS= read -r dll; do
            [ -n "${seen[$dll]:-}" ] && continue
            seen[$dll]=1
            path="$(find_dll "$dll")" || continue   # a system DLL of Windows
            [ "$dll" = Qt6Gui.dll ] && gui=1
            cp -u "$path" "$folder/"
            queue+=("$path")
        done < <(imports "$file")
    done
    if [ "$gui" = 1 ]; then
        mkdir -p "$folder/platforms" "$folder/styles" "$folder/translations" "$folder/imageformats"
        cp -u "$TC/qt/plugins/platforms/qwindows.dll" "$TC/qt/plugins/platforms/qoffscreen.dll" \
            "$folder/platforms/"
        # The tests read the .ico; the program's own icons are XPM and PNG, built into Qt.
        cp -u "$TC/qt/plugins/imageformats/qico.dll" "$folder/imageformats/"
        cp -u "$TC/qt/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
        cp -u /usr/share/qt6/translations/qtbase_zh_CN.qm "$folder/translations/"
    fi
}

step "DLLs beside the programs"
while IFS= read -r folder; do
    deploy "$folder" "$folder"/*.exe
done < <(find "$BUILD" -name '*.exe' -not -path '*/CMakeFiles/*' -not -path "$BUILD/zip/*" \
             -not -path "$BUILD/msi/*" -not -path "$BUILD/packaged/*" -printf '%h\n' | sort -u)

VERSION="$(build_value "$BUILD" VARNEL_VERSION)"
NAME="varnel-$VERSION-windows-x64"

# stage <folder> <varnel.exe> <varnel-batch.exe>: the two programs and what they load, nothing
# for tests, stripped (mingw's libstdc++ is 23 MB with its symbols, 2 MB without).
stage() {
    rm -rf "$1"
    mkdir -p "$1"
    cp "$2" "$3" "$1/"
    deploy "$1" "$1/varnel.exe" "$1/varnel-batch.exe"
    rm -rf "$1/platforms/qoffscreen.dll" "$1/imageformats"   # for the tests only
    "$MINGW-strip" --strip-unneeded "$1"/*.exe "$1"/*.dll
}
# notes <folder> zip|msi: its 使用说明.txt.
notes() {
    "$HERE/notes.py" render "$VARNEL_ROOT/packaging/windows-notes.txt.in" "$1/使用说明.txt" "$2" "$VERSION" "$SERVICE"
}

# The portable zip.
STAGE="$BUILD/zip/$NAME"
rm -rf "$BUILD/zip" "$BUILD/$NAME.zip"
stage "$STAGE" "$BUILD/app/varnel.exe" "$BUILD/app/batch/varnel-batch.exe"
notes "$STAGE" zip
"$HERE/portable_zip.py" make "$STAGE" "$BUILD/$NAME.zip"
"$HERE/portable_zip.py" check "$BUILD/$NAME.zip" >/dev/null || fail "the zip (portable_zip.py check $BUILD/$NAME.zip)"
step "$NAME.zip: $(du -k "$BUILD/$NAME.zip" | cut -f1) kB"

# The installer: the packaged programs into %ProgramFiles%\Varnel.
MSI_STAGE="$BUILD/msi/Varnel"
stage "$MSI_STAGE" "$BUILD/packaged/app/varnel.exe" "$BUILD/packaged/app/batch/varnel-batch.exe"
notes "$MSI_STAGE" msi
"$HERE/msi.sh" "$MSI_STAGE" "$VERSION" "$BUILD/$NAME.msi"
step "$NAME.msi: $(du -k "$BUILD/$NAME.msi" | cut -f1) kB"
echo "$BUILD/$NAME.msi" >&3
echo "$BUILD/$NAME.zip" >&3
