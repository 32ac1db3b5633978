# Shared by the run and test commands: package set-up and the build.
set -euo pipefail

VARNEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-private-dev libcurl4-openssl-dev libsodium-dev
                libcpp-httplib-dev libgtest-dev libxlsxwriter-dev zlib1g-dev ca-certificates qt6-translations-l10n
                locales)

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
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure_and_build <build dir> [cmake options...]; VARNEL_JOBS caps the parallel jobs (default:
# one per core).
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$VARNEL_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "${VARNEL_JOBS:-$(nproc)}"
}
