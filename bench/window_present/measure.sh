#!/usr/bin/env bash
# The window's CPU time a present, a new picture at every retrace, beside the
# floor program's (a static picture, uploaded once, scaled by the renderer)
# at the same sizes, printed as a ratio to it.
# Usage: xvfb-run -a -s "-screen 0 1920x1080x24" bench/window_present/measure.sh BUILD_DIR [SECONDS [SIZES...]]
# SDL_RENDER_DRIVER=software in the environment measures the software renderer.
set -euo pipefail
build=${1:?build directory}
seconds=${2:-10}
shift $(( $# > 1 ? 2 : 1 ))
sizes=${*:-960x720 1920x1080}
per_present() { awk '{ for (i = 1; i <= NF; ++i) if ($i ~ /^\(/) cpu = substr($i, 2); if ($(NF-2) ~ /^[0-9]+$/) n = $(NF-2) } END { printf "%.1f", 1e6 * cpu / n }'; }
for size in $sizes; do
    f=$("$build/bench/window_floor/window_floor" "$seconds" "$size" | per_present)
    w=$("$build/bench/window_present/window_present" "$seconds" "$size" | per_present)
    awk -v s="$size" -v w="$w" -v f="$f" \
        'BEGIN { printf "%-9s window %7.1f us a present, floor %7.1f us: %.2fx the floor\n", s, w, f, w / f }'
done
