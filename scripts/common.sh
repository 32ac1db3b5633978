# Shared by the run and test commands: package set-up and the build.
set -euo pipefail

VARNEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The one package list: every pass installs its set before it starts (ensure_packages), so a new
# machine gets what a machine that ran the other passes before would already hold.
# The Linux build and its tests (dbus-daemon: dbus-run-session for the keep-awake test's own bus,
# qt6-base-dev holds Qt D-Bus too). The cross gcc is there for windres: the windows_resources test
# reads the Windows resources back, and windres preprocesses with x86_64-w64-mingw32-gcc (without
# it, with the host's gcc, which does not search the mingw headers). python3-openpyxl reads the
# exported workbook back as another program does. The keyring tests run GNOME Keyring on a session
# bus of their own (dbus-run-session, dbus-send), look at it with secret-tool and stand in a silent
# Secret Service with Debian's python3 and python3-dbus. git and clang-format: the formatting check.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-private-dev libcurl4-openssl-dev libsodium-dev
                libsecret-1-dev libcpp-httplib-dev libgtest-dev libxlsxwriter-dev libminizip-dev zlib1g-dev
                ca-certificates qt6-translations-l10n locales openssl binutils-mingw-w64-x86-64
                gcc-mingw-w64-x86-64-posix python3-openpyxl gnome-keyring libsecret-tools dbus-daemon dbus-bin
                python3 python3-dbus git clang-format)
# The run command: a Chinese font for the window.
RUN_PACKAGES=(fonts-wqy-microhei)
# The package pass: dpkg-shlibdeps and file for the build, the rest for the check.
DEB_PACKAGES=(dpkg-dev file xvfb xauth xdotool lintian desktop-file-utils)
# The fuzz targets.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# The Windows cross build and its use: the compilers, the build machine's moc/rcc/uic of the same
# Qt version, Wine to run the programs.
WINDOWS_TOOLCHAIN_PACKAGES=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix mingw-w64-tools cmake ninja-build
                            qt6-base-dev qt6-base-dev-tools wine wine64)
# Only for building the cached toolchain folders: dpkg-source unpacks the source packages,
# qtbase 6.4's syncqt is Perl, googletest brings its sources to /usr/src/googletest; mingw's zlib
# for libxlsxwriter.
WINDOWS_SOURCE_PACKAGES=(dpkg-dev xz-utils perl googletest libz-mingw-w64-dev)
# The Windows build's packages and checks: Qt's Chinese texts; python3 for the zip (its zipfile
# marks UTF-8 names, Info-ZIP's zip does not); wixl and msitools for the installer; DejaVu Sans
# stands in for Wine's Tahoma, a Chinese TrueType font for the labels, the virtual display,
# input and screenshots.
WINDOWS_PACKAGES=("${WINDOWS_TOOLCHAIN_PACKAGES[@]}" qt6-translations-l10n dpkg-dev python3 wixl msitools
                  binutils-mingw-w64-x86-64 fonts-dejavu-core fonts-wqy-microhei xvfb xauth xdotool imagemagick
                  zip unzip)

# Installs the Debian packages that are missing; does nothing when all are there.
ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    # Another apt run (a second checkout's set-up) holds the lock for a while: wait for it.
    local wait_lock=(-o DPkg::Lock::Timeout=900)
    "${sudo[@]}" apt-get "${wait_lock[@]}" update -qq
    "${sudo[@]}" apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build <build dir> [cmake options...]; VARNEL_JOBS caps the parallel jobs (default:
# one per core).
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$VARNEL_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "${VARNEL_JOBS:-$(nproc)}"
}
