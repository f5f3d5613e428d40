#!/usr/bin/env bash
# Whole-process CPU of the show in a 960 x 720 window, as a share of one
# core, beside the floor program's: playing (by default the opening), then
# paused, then minimised; and how often the show's thread gives up the CPU while playing
# (its own sleeps, and its waits on the renderer's threads and the X server).
# Usage: xvfb-run -a -s "-screen 0 1280x1024x24" bench/window_floor/measure.sh BUILD_DIR [SECONDS [ARGS...]]
# Minimising needs a window manager: one is started when none runs (openbox).
# ARGS go to the show, e.g. 1 for the object scenes, 3 for the credits, --vsync off.
set -euo pipefail
build=${1:?build directory}
seconds=${2:-15}
shift $(( $# > 1 ? 2 : 1 ))
data=$(cd "$(dirname "$0")/../../data" && pwd)
hz=$(getconf CLK_TCK)

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
wakes() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/status"; }
# share of one core that process $1 uses over $seconds
share() {
    local a b
    a=$(ticks "$1"); sleep "$seconds"; b=$(ticks "$1")
    awk -v d=$((b - a)) -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * d / hz / s }'
}

if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
    openbox >/dev/null 2>&1 & wm=$!
    trap 'kill $wm 2>/dev/null' EXIT
    sleep 1
fi

"$build/bench/window_floor/window_floor" $((seconds + 2)) 960x720 >/dev/null & floor=$!
sleep 1; f=$(share $floor); wait $floor
echo "floor (static picture at 70.086 Hz):   $f%"

"$build/src/kalvora" --data "$data" --window 960x720 "$@" >/dev/null 2>&1 & show=$!
sleep 4.5  # past the start-up fades
w0=$(wakes $show)
o=$(share $show)
w1=$(wakes $show)
echo "playing ($*):                          $o%  ratio $(awk -v a="$o" -v b="$f" 'BEGIN { printf "%.2f", a / b }'),"\
     "$(( (w1 - w0) / seconds )) voluntary switches a second"
win=$(xdotool search --pid $show --name KALVORA | head -1)
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
xdotool key Pause; sleep 0.5
echo "paused:                                $(share $show)%"
xdotool key Pause
xdotool windowminimize --sync "$win" 2>/dev/null || true
sleep 0.5
if xwininfo -id "$win" | grep -q IsViewable; then
    echo "minimised:                             not minimised (no window manager?)"
else
    echo "minimised:                             $(share $show)%"
fi
kill $show; wait $show 2>/dev/null || true
