#!/bin/sh
# install_deb.sh PACKAGE.deb
# The package as a user gets it: installed with apt-get, the show played
# headless from a directory that holds none of its files, a short video
# written through its video writer, its manual found by man, and removed
# again leaving nothing of what it installed. Needs root (CI runs it so);
# otherwise it goes through sudo. Refuses to touch an installed kalvora.
set -eu
deb=$(realpath "$1")
sudo=$( [ "$(id -u)" -eq 0 ] || echo sudo )
fail() { echo "install_deb.sh: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' kalvora 2>/dev/null | grep -q 'installed'; then
  fail "kalvora is installed already; not touching it"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/kalvora-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT

# What of the package's paths was there before it came (directories such
# as /usr/bin stay after it goes).
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^$' | sort >"$work/paths"
while read -r path; do
  [ -e "$path" ] && echo "$path"
done <"$work/paths" >"$work/there-before" || true

DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get install failed"; }
dpkg -L kalvora | grep -v '^/\.$' | sort >"$work/listed"

# The program is in /usr/games, on a user's PATH (Debian's /etc/profile)
# but not on root's.
PATH=$PATH:/usr/games
status=0
(
  mkdir "$work/elsewhere" && cd "$work/elsewhere"
  export XDG_CONFIG_HOME="$work/config"   # not the settings of the user running this
  out=$(timeout 300 kalvora --headless 2>&1) || fail "kalvora --headless failed: $out"
  [ -z "$out" ] || fail "kalvora --headless printed: $out"
  out=$(timeout 300 kalvora --headless --frames 700-720 --video show.mkv 2>&1) || fail "--video failed: $out"
  [ -s show.mkv ] || fail "--video wrote no video"
  [ -z "$(ls -A . | grep -v '^show.mkv$')" ] || fail "the run left files: $(ls -A .)"
  manual=$(man -w kalvora) || fail "man -w kalvora finds no manual"
  case "$manual" in
    /usr/share/man/man6/kalvora.6*) ;;
    *) fail "man -w kalvora: $manual" ;;
  esac
) || status=1

DEBIAN_FRONTEND=noninteractive $sudo apt-get purge -y -qq kalvora >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; fail "apt-get purge failed"; }
if dpkg-query -W -f='${Status}' kalvora 2>/dev/null | grep -q 'installed'; then
  fail "kalvora is still installed"
fi
while read -r path; do
  if [ -e "$path" ] && ! grep -qxF "$path" "$work/there-before"; then
    echo "$path"
  fi
done <"$work/listed" >"$work/left"
[ ! -s "$work/left" ] || fail "left behind: $(cat "$work/left")"
[ $status -eq 0 ] || fail "the installed program failed"
echo "install_deb.sh: installed, played, found its manual, removed: $(wc -l <"$work/listed") paths, none left"
