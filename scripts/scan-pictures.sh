#!/usr/bin/env bash
# Remakes the timecode scan shown in the README, docs/scan/: an emulated tape
# with several kinds of break, scanned by vdxhost through the plug-in, and its
# report.txt and timeline.svg. With --ten-minutes it also scans a ten-minute
# tape with five breaks into docs/scan-10min/ (that takes ten minutes).
#
#   scripts/scan-pictures.sh [--ten-minutes] [BUILD_TREE]    (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
long=0
if [ "${1:-}" = "--ten-minutes" ]; then
    long=1
    shift
fi
tree=${1:-build/release}
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$tree" -j"$(nproc)" --target vdxhost deckemu TW_TickwellSGI >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"

# scan NAME: plays $work/NAME.tape on an emulated 29.97 drop-frame deck into docs/NAME/.
scan() {
    local out="docs/$1"
    rm -rf "$out"
    "$tree/host/vdxhost" --emulate-args "--rate 30 --tape $work/$1.tape" \
        scan --report "$work/$1" </dev/null
    mkdir -p "$out"
    cp "$work/$1/report.txt" "$work/$1/timeline.svg" "$work/$1/breaks.csv" "$out/"
}

# About 25 seconds: a jump forward, blank tape, new user bits, a repeat, a reset
# to zero and a change to non-drop time code.
cat >"$work/scan.tape" <<'TAPE'
segment 01:00:00;00 150 drop user-bits 00:00:00:01
segment 01:00:20;00 150 drop user-bits 00:00:00:01   # jump forward
blank 60
segment 01:00:27;00 150 drop user-bits 00:00:00:02   # time code again
segment 01:00:32;00 150 drop user-bits 00:00:00:03   # labels run on, new user bits
segment 01:00:30;00 150 drop user-bits 00:00:00:03   # back two seconds: a repeat
segment 00:00:00;00 150 drop user-bits 00:00:00:03   # reset to zero
segment 00:00:05:00 150 user-bits 00:00:00:03        # non-drop from here
TAPE
scan scan

if [ "$long" = 1 ]; then
    # Ten minutes (17982 frames), five breaks.
    cat >"$work/scan-10min.tape" <<'TAPE'
segment 01:00:00;00 3596 drop user-bits 00:00:00:01  # two minutes
segment 01:05:00;02 2700 drop user-bits 00:00:00:01  # jump forward
blank 900                                            # 30 s with no time code
segment 01:08:00;02 3000 drop user-bits 00:00:00:02
segment 01:09:40;04 3000 drop user-bits 00:00:00:03  # labels run on, new user bits
segment 01:10:50;04 4786 drop user-bits 00:00:00:03  # back 30 s: a repeat
TAPE
    scan scan-10min
fi
