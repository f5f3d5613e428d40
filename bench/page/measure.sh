#!/bin/sh
# The page's figures, printed and never judged: what it loads, how soon it
# shows a picture, the browser's CPU while the opening plays, the page's
# code against its floor of 150 kB gzipped, the headless show in the page
# against twice the native run, and the time from the last keystroke in the
# editor to the picture of the new text, beside its floor (the page's pause
# before it writes the text, and the frame at which the program reads it).
#   bench/page/measure.sh [BUILD]   (BUILD: a build of the native program, default build/test;
#                                    a Release build gives the native time its due)
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/test}
exec node "$root/tests/web/page_test.mjs" --web "$root/build/web" --kalvora "$build/src/kalvora" \
  --data "$root/data" measure
