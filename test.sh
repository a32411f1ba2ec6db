#!/usr/bin/env bash
# Installs what is missing, builds a release tree, an address/undefined sanitizer tree and a
# thread-sanitizer tree of the threaded components, runs every test, then fuzzes the converter
# for a minute. Ends with one summary line; exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh

phase() { printf '\n==== %s\n' "$*"; }
die() {
    echo "test.sh: $*" >&2
    exit 1
}
jobs=$(nproc)

phase "packages"
install_packages "${BUILD_PACKAGES[@]}" "${FULL_PACKAGES[@]}" || die "installing packages failed"

phase "build: release (build/release)"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON >/dev/null &&
    cmake --build build/release -j"$jobs" || die "the release build failed"

phase "build: address and undefined-behaviour sanitizers (build/asan)"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_BENCH=OFF >/dev/null &&
    cmake --build build/asan -j"$jobs" || die "the sanitizer build failed"

# The components with threads of their own (the serial library, the plug-in that shares
# its state with them, the host and the emulator) are built once more for ThreadSanitizer.
tsan_dirs=()
for d in platform plugin_core testhost deckemu plugin host; do
    [ -f "tests/$d/CMakeLists.txt" ] && tsan_dirs+=("tests/$d")
done
phase "build: thread sanitizer, ${tsan_dirs[*]} (build/tsan)"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DSANITIZE_THREAD=ON -DBUILD_BENCH=OFF \
    >/dev/null || die "configuring the thread-sanitizer tree failed"
for d in "${tsan_dirs[@]}"; do
    make -s -C "build/tsan/$d" -j"$jobs" >/dev/null || die "the thread-sanitizer build of $d failed"
done

# Dialog tests need an X display: start a virtual one when none is set.
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    for n in $(seq 90 120); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        export DISPLAY=":$n"
        break
    done
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
    [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] || sleep 1
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=second_deadlock_stack=1

status=0
summary=()

# ctest runs each test in a process of its own; the counts come from its last line.
run_ctest() { # NAME DIR
    local name=$1 dir=$2 log
    log=$(mktemp)
    phase "tests: $name, one test per process (ctest in $dir)"
    ctest --test-dir "$dir" --output-on-failure -j"$jobs" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]} line total=0 failed=0
    line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
    rm -f "$log"
    if [ -n "$line" ]; then
        total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
        failed=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$line")
    fi
    [ "$rc" -eq 0 ] && [ -n "$line" ] || status=1
    summary+=("$name $((total - failed)) passed, $failed failed")
}

# Each test binary ctest knows also runs whole, in one process, in shuffled order: a test
# that leaves program-wide state behind then fails a later one.
run_whole() { # NAME DIR
    local name=$1 dir=$2 bins=() ok=0 bin
    mapfile -t bins < <(ctest --test-dir "$dir" --show-only=json-v1 2>/dev/null | tr -d '\n' |
        grep -oE '"command" *: *\[ *"[^"]+"' | sed -E 's/.*"([^"]+)"$/\1/' | sort -u)
    phase "tests: $name, each test binary whole and shuffled (${#bins[@]} binaries)"
    for bin in "${bins[@]}"; do
        if (cd "$(dirname "$bin")" && "$bin" --gtest_shuffle --gtest_brief=1) >"$bin.whole.log" 2>&1; then
            ok=$((ok + 1))
            echo "ok      $bin"
        else
            status=1
            echo "FAILED  $bin (its seed and output follow)"
            grep -m1 'random seed' "$bin.whole.log" || true
            tail -n 40 "$bin.whole.log"
        fi
    done
    summary+=("$name whole binaries $ok passed, $((${#bins[@]} - ok)) failed")
}

run_ctest release build/release
run_whole release build/release/tests
run_ctest asan build/asan
run_whole asan build/asan/tests
for d in "${tsan_dirs[@]}"; do run_ctest "tsan:${d#tests/}" "build/tsan/$d"; done
for d in "${tsan_dirs[@]}"; do run_whole "tsan:${d#tests/}" "build/tsan/$d"; done

fuzz="not run"
if [ -x fuzz/run.sh ]; then
    phase "fuzzing: building the converter's fuzz target with clang (build/fuzz), then 60 s of fuzzing"
    if fuzz/run.sh 60; then fuzz="clean"; else
        fuzz="FAILED"
        status=1
    fi
fi

phase "summary"
line=""
for part in "${summary[@]}"; do line+="$part; "; done
echo "${line}fuzzing: $fuzz. Result: $([ $status -eq 0 ] && echo PASS || echo FAIL)"
exit $status
