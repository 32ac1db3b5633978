#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each for a number of seconds,
# then prints the executions per target. Finds are kept under build-fuzz/fuzz-artifacts/.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]   (targets: fuzz/corpus/*)
# New inputs that widen coverage go to build-fuzz/fuzz-work/<target>/; the seeds in
# fuzz/corpus/ are only read. To keep a find as a regression seed, copy it there.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds="${1:-60}"
shift || true
build="$VARNEL_ROOT/build-fuzz"
if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for dir in "$VARNEL_ROOT"/fuzz/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi

ensure_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"
CC=clang CXX=clang++ cmake -S "$VARNEL_ROOT" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARNEL_BUILD_FUZZ=ON -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${VARNEL_FUZZ_BUILD_JOBS:-2}" --target "${targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
status=0
report=()
for target in "${targets[@]}"; do
    work="$build/fuzz-work/$target"
    artifacts="$build/fuzz-artifacts/$target"
    log="$build/fuzz-logs/$target.log"
    mkdir -p "$work" "$artifacts" "$(dirname "$log")"
    echo "== $target: ${seconds} s"
    # Inputs up to 4 KiB: the limit seeds (32,767 lines) are replayed whole by the tests.
    if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=4096 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$work" "$VARNEL_ROOT/fuzz/corpus/$target" >"$log" 2>&1; then
        outcome="ok"
    else
        outcome="FAILED (see $log and $artifacts/)"
        status=1
    fi
    execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    corpus="$(find "$work" -type f | wc -l)"
    report+=("$(printf '%-16s %12s execs  %6s inputs in work corpus  %s' "$target" "${execs:-?}" "$corpus" "$outcome")")
done
echo
printf '%s\n' "${report[@]}"
exit $status
