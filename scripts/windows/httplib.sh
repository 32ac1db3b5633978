#!/usr/bin/env bash
# Fetches cpp-httplib's single header (the Windows local query service needs it) once, the
# version of the Linux build's libcpp-httplib-dev, and prints its folder on the last line:
#   HTTPLIB=$(scripts/windows/httplib.sh | tail -1)
# The folder, ${VARNEL_CACHE:-~/.cache/varnel}/httplib-<ver>/, holds httplib.h from Debian's
# source package. Progress goes to stderr.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cached_build_script httplib

VERSION="$(source_package_version cpp-httplib)"
cached_build_begin "httplib-$VERSION"
step "cpp-httplib $VERSION's header"
unpack_source_package cpp-httplib "$VERSION"
cp "$SRC/httplib.h" "$STAGE/httplib.h" || fail "no httplib.h in the source package"
cached_build_end
