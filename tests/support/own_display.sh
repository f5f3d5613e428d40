#!/bin/sh
# own_display.sh PROGRAM [ARGUMENTS...]
# Runs a window test on an X server of its own (Xvfb, 1280x1024, 24 bits),
# so that window tests can run side by side: no screenshot, window list or
# key sent reaches another test's window. Xvfb picks a free display itself
# (-displayfd) and is stopped when the program ends. It never resets
# (-noreset): by default an X server resets when its last client leaves, and
# a program started then, as a test starts one after another, finds no
# display. Listing the tests needs no display; with no DISPLAY, or an empty
# one (no X for the run), the tests see none and skip as they would. A
# server slow to start on a loaded machine is waited for; only one that
# never comes (two minutes) fails the test.
case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;
esac
if [ -z "${DISPLAY:-}" ] || ! command -v Xvfb >/dev/null 2>&1; then
  exec "$@"
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/kalvora-display-XXXXXX") || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/number" 2>"$dir/log" &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$dir"; exit 143' TERM INT HUP
number=
tries=0
while [ -z "$number" ] && [ $tries -lt 2400 ] && kill -0 $server 2>/dev/null; do
  sleep 0.05
  # The number is whole once its line ends.
  [ "$(wc -l <"$dir/number")" -ge 1 ] && number=$(head -n 1 "$dir/number")
  tries=$((tries + 1))
done
if [ -z "$number" ]; then
  echo "own_display.sh: Xvfb did not start:" >&2
  cat "$dir/log" >&2
  kill $server 2>/dev/null
  rm -rf "$dir"
  exit 1
fi
DISPLAY=:$number "$@"
status=$?
kill $server 2>/dev/null
wait $server 2>/dev/null
rm -rf "$dir"
exit $status
