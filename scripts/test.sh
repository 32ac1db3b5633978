#!/usr/bin/env bash
# Builds and runs every test headless: once in a normal build, once under ASan+UBSan; then
# builds the Debian package, checks it, installs it, starts it and removes it again.
# Safe to run again; installs missing Debian packages first.
#   VARNEL_TEST_SANITIZE=0 scripts/test.sh   skips the sanitizer pass.
#   VARNEL_TEST_PACKAGE=0 scripts/test.sh    skips the package pass (the default without root
#                                            or a password-free sudo).
#   VARNEL_TEST_WINDOWS=0 scripts/test.sh    skips the Windows build and its tests under Wine
#                                            (scripts/windows/test.sh; the first run builds the
#                                            cross toolchain, later ones reuse it).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages "${BUILD_PACKAGES[@]}"
export QT_QPA_PLATFORM=offscreen
status=0

# section <title>: starts a pass; the time of each pass is printed with it at the end.
section_names=()
section_starts=()
section() {
    echo "== $1"
    section_names+=("$1")
    section_starts+=("$(date +%s)")
}
report_times() {
    local i end
    echo "== Times"
    for i in "${!section_names[@]}"; do
        end="${section_starts[$((i + 1))]:-$(date +%s)}"
        printf '%6d s  %s\n' "$((end - section_starts[i]))" "${section_names[i]}"
    done
    printf '%6d s  in all\n' "$(( $(date +%s) - section_starts[0] ))"
}

section "Formatting (.clang-format)"
if ! (cd "$VARNEL_ROOT" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror); then
    echo "Some files are not in the house style: clang-format -i <file> mends them."
    status=1
fi

section "Normal build and tests"
configure_and_build "$VARNEL_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$VARNEL_ROOT/build" --output-on-failure -j 2 || status=1

# The core tests and varnel-batch once more in a locale whose decimal point is a comma, made in a
# folder of its own (LOCPATH), so no system setting changes.
section "Core tests in a comma-decimal locale (de_DE)"
locale_dir="$(mktemp -d)"
if localedef -i de_DE -f UTF-8 "$locale_dir/de_DE.UTF-8"; then
    for program in core_tests cli_tests; do
        LOCPATH="$locale_dir" LC_ALL=de_DE.UTF-8 VARNEL_TEST_COMMA_LOCALE=1 \
            "$VARNEL_ROOT/build/tests/$program" --gtest_brief=1 || status=1
    done
else
    echo "localedef could not make de_DE.UTF-8"
    status=1
fi
rm -rf "$locale_dir"

if [ "${VARNEL_TEST_SANITIZE:-1}" != "0" ]; then
    section "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
    configure_and_build "$VARNEL_ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVARNEL_SANITIZE=ON \
        -DVARNEL_BUILD_BENCH=OFF
    ctest --test-dir "$VARNEL_ROOT/build-asan" --output-on-failure -j 2 || status=1
fi

# Installing the package needs root or a sudo that asks for no password.
package_default=0
if [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; then
    package_default=1
fi
if [ "${VARNEL_TEST_PACKAGE:-$package_default}" != "0" ]; then
    section "Debian package: Release build, contents, install, start, removal"
    if deb="$("$VARNEL_ROOT/scripts/package-deb.sh")"; then
        "$VARNEL_ROOT/scripts/check-deb.sh" "$deb" || status=1
    else
        status=1
    fi
else
    if [ "${VARNEL_TEST_PACKAGE:-}" = "0" ]; then
        echo "== Debian package: skipped (VARNEL_TEST_PACKAGE=0)"
    else
        echo "== Debian package: skipped (installing it needs root or sudo without a password)"
    fi
fi

if [ "${VARNEL_TEST_WINDOWS:-1}" != "0" ]; then
    section "Windows build and tests under Wine"
    "$VARNEL_ROOT/scripts/windows/test.sh" || status=1
fi
report_times
exit $status
