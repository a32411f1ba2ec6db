#!/usr/bin/env bash
# Remakes the pictures of the plug-in's dialogs in docs/screenshots/, as a user
# sees them: the serial port selector, the calibration dialog and an alert. They
# are taken on a virtual X display with a plain window manager, driven by
# xdotool, against an emulated deck.
#
#   scripts/screenshots.sh [BUILD_TREE]    (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:-build/release}
out=docs/screenshots
source scripts/deps.sh
install_packages "${BUILD_PACKAGES[@]}" "${FULL_PACKAGES[@]}"
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$tree" -j"$(nproc)" --target vdxhost deckemu TW_TickwellSGI >/dev/null

work=$(mktemp -d)
pids=()
finish() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT

# A display of our own, with twm placing and titling the windows.
for n in $(seq 150 199); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$n"
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
cat >"$work/twmrc" <<'TWMRC'
RandomPlacement
UsePPosition "on"
DecorateTransients
NoGrabServer
TitleFont "fixed"
ResizeFont "fixed"
MenuFont "fixed"
IconFont "fixed"
IconManagerFont "fixed"
TWMRC
LC_ALL=C twm -f "$work/twmrc" >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

"$tree/deckemu/deckemu" --drop --start 01:00:00:00 >"$work/deckemu.out" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/deckemu.out" ] && break; sleep 0.05; done
line=$(head -n1 "$work/deckemu.out")
vdxhost() {
    XDG_CONFIG_HOME="$work" "$tree/host/vdxhost" --plugin "$tree/plugin/src/TW_TickwellSGI.so" "$@"
}

# The window titled $1, once it shows (at most 20 s).
window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n1; }

# Types keys into window $1 as a user would: pointer over it, focus in it.
press() {
    xdotool mousemove --window "$1" 30 30 windowfocus --sync "$1" key "${@:2}"
}

# The window with the frame and title bar the window manager put round it, as a
# PNG without a date in it, so that an unchanged dialog gives an unchanged file.
shoot() {
    sleep 0.3 # let it draw
    local frame
    frame=$(xwininfo -tree -id "$1" | awk '/Parent window id/ {print $4}')
    xwd -silent -id "$frame" |
        /usr/bin/convert xwd:- -define png:exclude-chunks=date,time "png:$out/$2"
    echo "wrote $out/$2"
}

mkdir -p "$out"

# The port selector as a first setup shows it, then its More button's calibration
# dialog; Escape cancels each.
vdxhost setup >/dev/null 2>&1 &
setup=$!
selector=$(window "VTR Serial Port Selector")
shoot "$selector" port-selector.png
press "$selector" F1
calibration=$(window "On-Fly Record Calibration")
shoot "$calibration" calibration.png
press "$calibration" Escape
sleep 0.3
press "$selector" Escape
wait "$setup" || true

# An alert: a locate with too short a preroll.
vdxhost --device "$line" --gui locate 01:00:10:00 --preroll 2 >/dev/null 2>&1 &
locate=$!
alert=$(window "VTR Reports an Error")
shoot "$alert" alert.png
press "$alert" Return
wait "$locate" || true
