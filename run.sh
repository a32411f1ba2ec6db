#!/usr/bin/env bash
# Installs what is missing, builds every program, converts the sample Mac project,
# and shows vdxhost driving the deck plug-in against an emulated deck.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
install_packages "${BUILD_PACKAGES[@]}" "${FULL_PACKAGES[@]}"

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=(projconv mkproject deckemu vdxhost)
known=$(cmake --build build/release --target help)
if grep -q '^\.\.\. TW_TickwellSGI$' <<<"$known"; then
    targets+=(TW_TickwellSGI)
fi
cmake --build build/release -j"$(nproc)" --target "${targets[@]}"

in=examples/sample-mac.prj
out=examples/sample-sgi.prj
build/release/projconv/projconv -o "$out" "$in"
entries=$(od -An -tu4 --endian=big -j16 -N4 "$in" | tr -d ' ')
echo "converted $in -> $out: $entries entries, $(stat -c %s "$in") bytes in, $(stat -c %s "$out") bytes out"

plugin=build/release/plugin/src/TW_TickwellSGI.so
if [ ! -e "$plugin" ]; then
    echo "the deck plug-in is not built yet: no deck demo"
    exit 0
fi

# An emulated 29.97 drop-frame deck parked at one hour, and vdxhost reading it
# through the plug-in. The demo keeps its settings apart from the user's.
demo=$(mktemp -d)
emu_pid=""
finish() {
    [ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null && wait "$emu_pid" 2>/dev/null
    rm -rf "$demo"
}
trap finish EXIT
# Ctrl-C ends the demo once vdxhost has handled it (a locate tells the deck to stop).
trap 'exit 130' INT
# The emulator runs in a session of its own, so that Ctrl-C at the terminal reaches
# vdxhost, not the deck it is about to stop; it is ended when the demo ends.
setsid build/release/deckemu/deckemu --drop --start 01:00:00:00 >"$demo/deckemu.out" &
emu_pid=$!
for _ in $(seq 100); do [ -s "$demo/deckemu.out" ] && break; sleep 0.05; done
line=$(head -n1 "$demo/deckemu.out")
echo "emulated deck on $line"
vdxhost() { XDG_CONFIG_HOME="$demo" build/release/host/vdxhost --plugin "$plugin" --device "$line" "$@"; }
echo "\$ vdxhost status"
vdxhost status
echo "\$ vdxhost locate 01:00:30;00"
vdxhost locate '01:00:30;00'
echo "\$ vdxhost watch    (three seconds of live timecode)"
XDG_CONFIG_HOME="$demo" timeout --preserve-status -s INT 3 \
    build/release/host/vdxhost --plugin "$plugin" --device "$line" watch
