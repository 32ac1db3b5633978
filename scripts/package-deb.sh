#!/usr/bin/env bash
# Builds the Debian package varnel_<version>_amd64.deb: a Release build in build-deb/, then
# CPack. Prints the package's path (alone on standard output); the build talks on stderr.
#   SERVICE_BASE_URL=https://query.example.com scripts/package-deb.sh
# Without SERVICE_BASE_URL the package uses the local query service's address.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# dpkg-shlibdeps and file find the libraries the programs need.
ensure_packages "${BUILD_PACKAGES[@]}" "${DEB_PACKAGES[@]}" >&2
dir="$VARNEL_ROOT/build-deb"
# An installed program keeps the saved login in each user's own folder (VARNEL_PACKAGED).
options=(-DCMAKE_BUILD_TYPE=Release -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF -DVARNEL_PACKAGED=ON)
if [ -n "${SERVICE_BASE_URL:-}" ]; then
    options+=("-DSERVICE_BASE_URL=$SERVICE_BASE_URL")
else
    # An address given to an earlier run stays in the cache otherwise.
    options+=(-USERVICE_BASE_URL)
fi
configure_and_build "$dir" "${options[@]}" >&2
rm -f "$dir"/varnel_*.deb
(cd "$dir" && cpack -G DEB >&2)
debs=("$dir"/varnel_*_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "package-deb: expected one varnel_*.deb in $dir, found: ${debs[*]}" >&2
    exit 1
fi
echo "Service address built in: $(sed -n 's/^SERVICE_BASE_URL=//p' "$dir/varnel-build-values.txt")" >&2
echo "${debs[0]}"
