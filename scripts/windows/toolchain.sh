#!/usr/bin/env bash
# Builds the Windows x86-64 cross toolchain once and prints its folder on the last line:
#   TC=$(scripts/windows/toolchain.sh | tail -1)
# The folder, ${VARNEL_CACHE:-~/.cache/varnel}/win64-qt<ver>-curl<ver>-<hash>/, holds qt/
# (qtbase: Core, Gui, Widgets, Test; shared, Release), curl/ (libcurl, Schannel), gtest/
# (GoogleTest and GoogleMock, static) and mingw-w64-x86_64.cmake, a copy of the project's
# toolchain file. Everything is built from Debian's packages and source packages with Debian's
# mingw-w64 g++ (posix threads). The hash covers what goes into the folder: the versions, every
# configure option (the arrays below), the toolchain file and the cross compiler's version. A
# change to any of them builds a new folder; a change to the rest of this script (comments, the
# packages, the logging) does not. A complete folder is reused and the run only prints its path.
# Progress goes to stderr. The configure logs are kept in logs/ in the folder; a failed run
# leaves its build folder (<folder>.build, with every log) for a look, and the next run clears it.
#   VARNEL_TOOLCHAIN_JOBS=n   parallel jobs (default: all cores)
set -euo pipefail
SELF="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
source "$(dirname "$SELF")/lib.sh"
cached_build_script toolchain

QT_VERSION=6.4.2
CURL_VERSION=7.88.1
TOOLCHAIN_FILE="$VARNEL_ROOT/cmake/mingw-w64-x86_64.cmake"
JOBS="${VARNEL_TOOLCHAIN_JOBS:-$(nproc)}"

# The packages (scripts/common.sh): using the folder needs WINDOWS_TOOLCHAIN_PACKAGES, building
# it WINDOWS_SOURCE_PACKAGES too.
ensure_packages "${WINDOWS_TOOLCHAIN_PACKAGES[@]}"

# icu off: 30 MB of data for codecs the program gets from Windows itself.
# tabletevent off: Debian's +dfsg tarball drops src/3rdparty/wintab, which it needs.
# Direct2D stays on: without it qwindows.dll fails to link (the DirectWrite font database
# is only compiled with it).
QT_OPTIONS=(-DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DINPUT_opengl=no -DFEATURE_icu=OFF -DFEATURE_tabletevent=OFF -DFEATURE_testlib=ON
    -DFEATURE_dbus=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF)
# CA bundle and path none: otherwise the build machine's /etc/ssl path is compiled in; Schannel
# checks against the Windows certificate store.
CURL_OPTIONS=(-DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF
    -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF
    -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DENABLE_UNICODE=ON
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none)
GTEST_OPTIONS=(-DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON)

NAME="win64-qt$QT_VERSION-curl$CURL_VERSION-$(recipe_hash "$QT_VERSION" "$CURL_VERSION" \
    "${QT_OPTIONS[@]}" -- "${CURL_OPTIONS[@]}" -- "${GTEST_OPTIONS[@]}" --)"
if [ "${1:-}" = --name ]; then   # the folder's name alone, built or not: toolchain.sh --name
    echo "$NAME" >&3
    exit 0
fi
cached_build_begin "$NAME"
mkdir -p "$STAGE/logs"

step "packages"
ensure_packages "${WINDOWS_SOURCE_PACKAGES[@]}"
# apt-get source needs source entries: the same archive and suites as the machine's binary ones.
src_list=/etc/apt/sources.list.d/varnel-deb-src.sources
if ! apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:'; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    if ! grep -qs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources &&
       ! grep -qs '^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
        distro_sources=""
        for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list.d/ubuntu.sources; do
            [ -f "$f" ] && distro_sources="$f" && break
        done
        if [ -n "$distro_sources" ]; then
            sed 's/^Types: deb$/Types: deb-src/' "$distro_sources" | "${sudo[@]}" tee "$src_list" >/dev/null
        elif grep -qs '^deb ' /etc/apt/sources.list; then
            sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list |
                "${sudo[@]}" tee "${src_list%.sources}.list" >/dev/null
        else
            fail "no Debian or Ubuntu apt source found to derive source entries from"
        fi
    fi
    "${sudo[@]}" apt-get update -qq
fi

step "sources (apt-get source qt6-base curl)"
(cd "$WORK" && run_logged apt-source.log apt-get source qt6-base curl)
QT_SRC="$WORK/qt6-base-$QT_VERSION+dfsg"
CURL_SRC="$WORK/curl-$CURL_VERSION"
for dir in "$QT_SRC" "$CURL_SRC"; do
    if [ ! -d "$dir" ]; then
        fail "expected $dir: the archive carries other versions ($(ls "$WORK" | tr '\n' ' ')); change QT_VERSION/CURL_VERSION in $SELF to match"
    fi
done
# Which Debian revisions went in, for the record.
{ (cd "$WORK" && ls -1 ./*.dsc | sed 's|^\./||'); dpkg-query -W googletest; } >"$STAGE/sources.txt"
cp "$TOOLCHAIN_FILE" "$STAGE/mingw-w64-x86_64.cmake"
CROSS=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$STAGE/mingw-w64-x86_64.cmake" -DVARNEL_WIN_TOOLCHAIN="$STAGE"
       -DCMAKE_BUILD_TYPE=Release)

step "qtbase $QT_VERSION configure"
run_logged qt-configure.log cmake -S "$QT_SRC" -B "$WORK/build-qt" "${CROSS[@]}" \
    -DCMAKE_INSTALL_PREFIX="$STAGE/qt" "${QT_OPTIONS[@]}"
step "qtbase build ($JOBS jobs)"
run_logged qt-build.log cmake --build "$WORK/build-qt" -j "$JOBS"
run_logged qt-install.log cmake --install "$WORK/build-qt" --strip

step "libcurl $CURL_VERSION"
run_logged curl-configure.log cmake -S "$CURL_SRC" -B "$WORK/build-curl" "${CROSS[@]}" \
    -DCMAKE_INSTALL_PREFIX="$STAGE/curl" "${CURL_OPTIONS[@]}"
run_logged curl-build.log cmake --build "$WORK/build-curl" -j "$JOBS"
run_logged curl-install.log cmake --install "$WORK/build-curl" --strip

step "GoogleTest"
run_logged gtest-configure.log cmake -S /usr/src/googletest -B "$WORK/build-gtest" "${CROSS[@]}" \
    -DCMAKE_INSTALL_PREFIX="$STAGE/gtest" "${GTEST_OPTIONS[@]}"
run_logged gtest-build.log cmake --build "$WORK/build-gtest" -j "$JOBS"
run_logged gtest-install.log cmake --install "$WORK/build-gtest"

# The CMake package files find their folder themselves. The few files that name their install
# prefix must name the final path; .pc files, read by pkg-config, name their own place, so the
# cache still works when it is restored to another path.
grep -rlIF "$STAGE" "$STAGE" | while IFS= read -r file; do
    case "$file" in
    */lib/pkgconfig/*.pc)
        sub="${file#"$STAGE"/}"
        sed -i "s|$STAGE/${sub%%/*}|\${pcfiledir}/../..|g" "$file" ;;
    *) sed -i "s|$STAGE|$FINAL|g" "$file" ;;
    esac
done
# A folder missing a piece must not be stamped complete: every later run would reuse it.
for file in qt/bin/Qt6Core.dll qt/bin/Qt6Gui.dll qt/bin/Qt6Widgets.dll qt/bin/Qt6Test.dll \
            qt/plugins/platforms/qwindows.dll qt/plugins/platforms/qoffscreen.dll \
            qt/plugins/styles/qwindowsvistastyle.dll qt/lib/cmake/Qt6Test/Qt6TestConfig.cmake \
            curl/bin/libcurl.dll curl/lib/cmake/CURL/CURLConfig.cmake \
            gtest/lib/libgtest.a gtest/lib/libgmock.a gtest/lib/cmake/GTest/GTestConfig.cmake; do
    [ -f "$STAGE/$file" ] || fail "$file was not built"
done
! grep -qaE '/etc/(ssl|pki)/' "$STAGE/curl/bin/libcurl.dll" || fail "libcurl.dll names a CA file of the build machine"
cp "$LOGS"/*configure.log "$STAGE/logs/"
step "done: $(du -sh "$STAGE" | cut -f1) in $FINAL"
cached_build_end
