#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0 OR MIT
# Builds and runs every test: Linux x86_64, Linux i386, 32-bit Windows under
# wine, a build with the portable kernels only (as on a processor family
# without the vector ones), the native build with AddressSanitizer and
# UndefinedBehaviorSanitizer, the concurrency tests under ThreadSanitizer,
# and the fuzz targets for a bounded time. Installs missing toolchain
# packages first (as root).
#   tools/test-all.sh [stage ...]    stages: linux64 linux32 mingw32 portable sanitize tsan fuzz,
#                                    then one per script in tools/stages/ (NAME.sh is stage NAME)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
stages=("$@")
if [ "${#stages[@]}" -eq 0 ]; then
    stages=(linux64 linux32 mingw32 portable sanitize tsan fuzz)
    for s in "$root"/tools/stages/*.sh; do
        [ -f "$s" ] && stages+=("$(basename "$s" .sh)")
    done
fi

"$root/tools/install-deps.sh"

export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
passed=()
times=()
run_stage() {
    local name=$1 start=$SECONDS
    shift
    echo "==== $name"
    if "$@"; then passed+=("$name"); else failed+=("$name"); fi
    times+=("$name $((SECONDS - start)) s")
}

build_and_test() {
    local preset=$1
    shift
    cmake --preset "$preset" >/dev/null &&
        cmake --build "build/$preset" -j "$jobs" &&
        ctest --test-dir "build/$preset" --output-on-failure -j "$jobs" "$@"
}

windows_tests() {
    # A private wine prefix with a persistent wineserver. wineboot starts the
    # prefix's background services here, with their output on /dev/null:
    # started by a test instead, they would inherit its output pipe and keep
    # ctest waiting after the test has ended.
    wineserver -p >/dev/null 2>&1 || true
    wineboot -i >/dev/null 2>&1 </dev/null || true
    build_and_test mingw32 --timeout 600
    local rc=$?
    wineserver -k >/dev/null 2>&1 || true
    return $rc
}

fuzz_run() {
    [ -f fuzz/CMakeLists.txt ] || { echo "no fuzz targets"; return 0; }
    cmake --preset fuzz >/dev/null && cmake --build build/fuzz -j "$jobs" || return 1
    local ok=0
    for f in build/fuzz/bin/fuzz_*; do
        [ -x "$f" ] || continue
        mkdir -p "build/fuzz/corpus/$(basename "$f")"
        # Committed seeds (inputs that once found a fault) are read first.
        local seeds=()
        [ -d "fuzz/seeds/$(basename "$f")" ] && seeds=("fuzz/seeds/$(basename "$f")")
        "$f" -max_total_time="${ZANDI_FUZZ_SECONDS:-60}" -print_final_stats=1 \
            "build/fuzz/corpus/$(basename "$f")" "${seeds[@]}" || ok=1
    done
    return $ok
}

for stage in "${stages[@]}"; do
    case "$stage" in
    linux64 | linux32 | portable | sanitize) run_stage "$stage" build_and_test "$stage" ;;
    tsan) run_stage tsan build_and_test tsan -R 'Concurren|Thread' ;;
    mingw32) run_stage mingw32 windows_tests ;;
    fuzz) run_stage fuzz fuzz_run ;;
    *)
        # A stage of its own: tools/stages/NAME.sh, run from the tree's root
        # with ROOT and JOBS set; it installs what it needs itself
        # (tools/install-deps.sh PACKAGE...) and exits non-zero on failure.
        if [ -f "$root/tools/stages/$stage.sh" ]; then
            run_stage "$stage" env ROOT="$root" JOBS="$jobs" bash "$root/tools/stages/$stage.sh"
        else
            echo "unknown stage $stage"; exit 2
        fi ;;
    esac
done

echo "==== summary"
printf 'stage time: %s\n' "${times[@]}"
echo "stages: ${#passed[@]} passed, ${#failed[@]} failed"
[ "${#failed[@]}" -eq 0 ] || { echo "failed stages: ${failed[*]}"; exit 1; }
