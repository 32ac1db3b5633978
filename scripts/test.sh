#!/usr/bin/env bash
# Builds and runs every test headless: once in a normal build, once under ASan+UBSan.
# Safe to run again; installs missing Debian packages first.
#   VARNEL_TEST_SANITIZE=0 scripts/test.sh   skips the sanitizer pass.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
export QT_QPA_PLATFORM=offscreen
status=0

echo "== Normal build and tests"
configure_and_build "$VARNEL_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$VARNEL_ROOT/build" --output-on-failure -j 2 || status=1

if [ "${VARNEL_TEST_SANITIZE:-1}" != "0" ]; then
    echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
    configure_and_build "$VARNEL_ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVARNEL_SANITIZE=ON \
        -DVARNEL_BUILD_BENCH=OFF
    ctest --test-dir "$VARNEL_ROOT/build-asan" --output-on-failure -j 2 || status=1
fi
exit $status
