#!/usr/bin/env bash
# The real program under Xvfb, used with the keyboard: it starts on a sample
# given on the command line, opens the product information from its system
# menu, and ends through the system menu's Close with status 0.
#   maindlg_e2e.sh PROGRAM SAMPLE SCREENSHOT_DIR
set -euo pipefail
if [ "${1:-}" != "--inside" ]; then
  for tool in xvfb-run xdotool import; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
  done
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside "$@"
fi
shift
prog=$1 sample=$2 shots=$3
edition=$(basename "$(dirname "$prog")")
mkdir -p "$shots"
unset QT_QPA_PLATFORM
"$prog" "$sample" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
find_window() {  # title; answers the window id
  local id
  id=$(timeout 10 xdotool search --sync --onlyvisible --name "$1" | head -n1) || true
  [ -n "$id" ] || fail "no window \"$1\""
  echo "$id"
}

main=$(find_window '^Sonarel$')
xdotool windowfocus --sync "$main"
sleep 0.5
import -window root "$shots/e2e-maindlg-$edition.png"

# The system menu opens from the dialog's icon at its top left; then its
# first program item by mnemonic.
sysmenu() {
  xdotool mousemove --window "$main" 6 6 click 1
  sleep 0.3
}
sysmenu
if [ "$edition" = de ]; then about='^Produktinformation$' close=s; else about='^Product Information$' close=c; fi
xdotool key p
aboutwin=$(find_window "$about")
sleep 0.3
import -window root "$shots/e2e-about-$edition.png"
xdotool windowfocus --sync "$aboutwin"
xdotool key Return
for _ in $(seq 50); do
  xdotool search --onlyvisible --name "$about" >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name "$about" >/dev/null 2>&1 && fail "product information did not close"

# Escape never closes the main dialog; the system menu's Close does.
xdotool windowfocus --sync "$main"
xdotool key Escape
sleep 0.3
kill -0 "$pid" 2>/dev/null || fail "Escape ended the program"
# The keyboard opens the system menu too, also while a push button has the
# focus (which must not take Alt+Space for its own Space).
xdotool key Tab
xdotool key alt+space
sleep 0.3
xdotool key "$close"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Close did not end the program"
trap - EXIT
wait "$pid" || fail "the program ended with status $?"
echo "ok: $edition"
