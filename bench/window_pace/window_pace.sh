#!/bin/sh
# window_pace.sh KALVORA DATA_DIR: how many of the headless show's picture
# changes a window keeps up with over 20 s of the object scenes, with the
# default renderer and with the software one, printed as a ratio to the
# floor, the headless run's own count (1.00: every picture shown). Run it
# under a display (xvfb-run -a sh window_pace.sh build/release/src/kalvora data).
kalvora=${1:?kalvora binary} data=${2:?data directory}
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
scenes="--data $data --sums --frames 0-1401 1"
changes() { awk -v first="$2" '$1 >= first { if (seen && $2 != last) n++; last = $2; seen = 1 } END { print n + 0 }' "$1"; }
"$kalvora" --headless $scenes >"$dir/headless" || exit 1
"$kalvora" --window 320x240 --keys esc@20.5 $scenes >"$dir/default" || exit 1
SDL_RENDER_DRIVER=software "$kalvora" --window 320x240 --keys esc@20.5 $scenes >"$dir/software" || exit 1
for renderer in default software; do
  first=$(head -n 1 "$dir/$renderer" | cut -d' ' -f1)
  shown=$(changes "$dir/$renderer" "$first") floor=$(changes "$dir/headless" "$first")
  awk -v r=$renderer -v s="$shown" -v f="$floor" \
    'BEGIN { printf "%-8s %5d picture changes, floor %5d: %.3f of the floor\n", r, s, f, s / f }'
done
