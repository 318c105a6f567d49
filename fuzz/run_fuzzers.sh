#!/bin/sh
# Builds the libFuzzer targets with clang-14 in BUILD_DIR and runs each for
# SECONDS (default 60; the sum over all targets is kept under 280 s).
# Seeds: tests/fixtures/replies for the reply parsers; for fuzz_soap_replies
# the SOAP replies kvr-soap-seeds writes from tests/fixtures/catalogue.json.
# Crash inputs go to BUILD_DIR/fuzz-artifacts.
# Exit status: 0 when no target found a crash, leak or hang; 1 otherwise.
#
#   fuzz/run_fuzzers.sh BUILD_DIR [SECONDS]
set -u

usage() {
    echo "usage: $0 BUILD_DIR [SECONDS]" >&2
    exit 2
}

[ $# -ge 1 ] || usage
build_dir=$1
seconds=${2:-60}
case $seconds in
    '' | *[!0-9]*) usage ;;
esac
[ "$seconds" -ge 1 ] || usage

src_dir=$(cd "$(dirname "$0")/.." && pwd)
seeds=$src_dir/tests/fixtures/replies
catalogue=$src_dir/tests/fixtures/catalogue.json

for tool in clang-14 clang++-14 cmake; do
    command -v "$tool" >/dev/null 2>&1 || { echo "run_fuzzers: $tool not found" >&2; exit 1; }
done

generator=
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    # shellcheck disable=SC2086
    cmake -S "$src_dir" -B "$build_dir" $generator \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVR_FUZZ=ON -DKVR_TESTS=OFF || exit 1
fi

targets=
for src in "$src_dir"/fuzz/fuzz_*.cpp; do
    [ -f "$src" ] || continue
    targets="$targets $(basename "$src" .cpp)"
done
[ -n "$targets" ] || { echo "run_fuzzers: no fuzz targets" >&2; exit 1; }
count=$(echo $targets | wc -w)

# shellcheck disable=SC2086
cmake --build "$build_dir" -j6 --target $targets kvr-soap-seeds || exit 1
seeder=$(find "$build_dir" -type f -name kvr-soap-seeds -perm -u+x | head -n 1)

budget=$((280 / count))
[ "$seconds" -le "$budget" ] || { echo "run_fuzzers: $seconds s per target cut to $budget s"; seconds=$budget; }

artifacts=$build_dir/fuzz-artifacts
mkdir -p "$artifacts"
work=$(mktemp -d "${TMPDIR:-/tmp}/kvr-fuzz.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT INT TERM

# A report of UndefinedBehaviorSanitizer ends the run like a crash.
UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
HESK_LOG_FILE=/dev/null
export UBSAN_OPTIONS ASAN_OPTIONS HESK_LOG_FILE

failed=0
for target in $targets; do
    binary=$(find "$build_dir" -type f -name "$target" -perm -u+x | head -n 1)
    if [ -z "$binary" ]; then
        echo "run_fuzzers: $target was not built" >&2
        failed=1
        continue
    fi
    corpus=$work/$target
    mkdir -p "$corpus"
    if [ "$target" = fuzz_soap_replies ]; then
        if [ -z "$seeder" ] || ! "$seeder" "$catalogue" "$corpus"; then
            echo "run_fuzzers: no SOAP seeds for $target" >&2
            failed=1
            continue
        fi
    else
        cp "$seeds"/* "$corpus"/ 2>/dev/null
    fi
    echo "run_fuzzers: $target for $seconds s"
    timeout -k 10 $((seconds + 120)) "$binary" -max_total_time="$seconds" -timeout=25 \
        -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-" "$corpus" >"$work/$target.log" 2>&1
    rc=$?
    tail -n 12 "$work/$target.log"
    if [ "$rc" -ne 0 ]; then
        echo "run_fuzzers: $target failed (status $rc), log: $artifacts/$target.log" >&2
        cp "$work/$target.log" "$artifacts/$target.log"
        failed=1
    fi
done
exit $failed
