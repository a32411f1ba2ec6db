#!/usr/bin/env bash
# bench/convert/run.sh [RUNS] [MEGABYTES]: converter throughput against copies.
# Builds projconv and the generator (release tree, or $BUILD_DIR), generates a large
# Mac project (default 64 MB of tracks with effect lists, clips and file data), then
# in one run converts it with projconv, copies it with dd conv=fsync and copies it
# with cp, RUNS times each (default 7, interleaved), and prints the median times,
# projconv's time against dd's (both sync their output, so that ratio is fair) and
# against cp's (which does not sync), and projconv's peak resident memory against
# input + output size. Aim: ratio to dd <= 1.15, memory <= 1.
set -euo pipefail

source "$(dirname "$0")/../../scripts/options.sh"
script_options "[RUNS] [MEGABYTES]" "convert benchmark 1.0" \
    "Converts a generated Mac project with projconv and copies it with dd conv=fsync and
with cp, RUNS times each (default 7), on a project of MEGABYTES megabytes (default 64), and
prints the median times, their ratios and projconv's peak memory.
Environment: BUILD_DIR (default build/release), TMPDIR (where the files go).
--help shows this text, --version the version; -- ends the options." "$@"
[ ${#operands[@]} -le 2 ] || script_usage_error "too many arguments"
runs=${operands[0]:-7}
megabytes=${operands[1]:-64}
[[ $runs =~ ^[1-9][0-9]{0,3}$ ]] ||
    script_usage_error "RUNS must be a whole number from 1 to 9999, not '$runs'"
[[ $megabytes =~ ^[1-9][0-9]{0,4}$ ]] ||
    script_usage_error "MEGABYTES must be a whole number from 1 to 99999, not '$megabytes'"
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build/release}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target projconv convert_bench_project >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/convert-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
in=$work/in.prj
"$build/bench/convert/convert_bench_project" "$in" "$megabytes"
projconv=$build/projconv/projconv

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

synced_copy() { dd if="$in" of="$work/copy.prj" bs=1M conv=fsync status=none; }
plain_copy() { cp "$in" "$work/cp.prj"; }

# One untimed round of each warms the page cache.
"$projconv" -o "$work/out.prj" "$in"
synced_copy
plain_copy
conv_times=() copy_times=() cp_times=()
# Each timed command starts with nothing of the others' left to write back (cp does not
# sync, and removed files free their blocks), so none pays for another's disk work.
settle() { rm -f "$@"; sync -f "$work" 2>/dev/null || sync; }
for _ in $(seq "$runs"); do
    settle "$work/out.prj"
    t0=$(now)
    "$projconv" -o "$work/out.prj" "$in"
    t1=$(now)
    settle "$work/copy.prj"
    t2=$(now)
    synced_copy
    t3=$(now)
    settle "$work/cp.prj"
    t4=$(now)
    plain_copy
    t5=$(now)
    conv_times+=($(((t1 - t0) / 1000)))
    copy_times+=($(((t3 - t2) / 1000)))
    cp_times+=($(((t5 - t4) / 1000)))
done
conv=$(printf '%s\n' "${conv_times[@]}" | median)
copy=$(printf '%s\n' "${copy_times[@]}" | median)
cpt=$(printf '%s\n' "${cp_times[@]}" | median)
in_bytes=$(stat -c %s "$in")
out_bytes=$(stat -c %s "$work/out.prj")
echo "input $in_bytes bytes, output $out_bytes bytes, $runs runs each"
awk -v c="$conv" -v p="$copy" -v k="$cpt" -v b="$in_bytes" 'BEGIN {
    printf "projconv median %.1f ms (%.0f MB/s), dd conv=fsync median %.1f ms, cp median %.1f ms\n", c / 1000, b / c, p / 1000, k / 1000
    printf "time ratio projconv/dd: %.2f (aim <= 1.15)\n", c / p
    printf "time ratio projconv/cp: %.2f (cp does not sync)\n", c / k }'

if [ -x /usr/bin/time ]; then
    rm -f "$work/out.prj"
    rss_kb=$(/usr/bin/time -f %M "$projconv" -o "$work/out.prj" "$in" 2>&1 >/dev/null | tail -n 1)
    awk -v r="$rss_kb" -v i="$in_bytes" -v o="$out_bytes" 'BEGIN {
        printf "projconv peak RSS %.1f MB, input + output %.1f MB, ratio %.3f (aim <= 1)\n",
            r / 1024, (i + o) / 1048576, r * 1024 / (i + o) }'
else
    echo "projconv peak RSS: not measured (GNU time is not installed)"
fi
