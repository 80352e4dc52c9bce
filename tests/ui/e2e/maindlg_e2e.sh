#!/usr/bin/env bash
# The program of the build folder in a real X server (Xvfb), used with the
# keyboard and the mouse: it starts on a sample given on the command line,
# opens the product information from its system menu (opened by a click on
# the dialog's icon), keeps running on Escape, and ends through the system
# menu's Close (opened by Alt+Space while a push button has the focus) with
# status 0.
#   maindlg_e2e.sh PROGRAM SAMPLE SCREENSHOT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/x11.sh"
need_tools Xvfb xdotool import compare
prog=$1 sample=$2 shots=$3
edition=$(basename "$(dirname "$prog")")
tag=maindlg-$edition
mkdir -p "$shots"
work=$(mktemp -d "${TMPDIR:-/tmp}/sample-e2e.XXXXXX")
pid=""
cleanup() {
  stop_all $pid
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT
start_display "$work"

if [ "$edition" = de ]; then about='^Produktinformation$' close=s; else about='^Product Information$' close=c; fi
"$prog" "$sample" >"$work/program.log" 2>&1 &
pid=$!
main=$(find_window '^Sonarel$')
focus "$main"
wait_picture "$main" "" "$work/main.png"
shot start root

# The system menu opens from the dialog's icon at its top left; then its
# item by mnemonic.
menu_open() { more_windows "$pid" 1; }
xdotool mousemove --window "$main" 6 6 click 1
wait_for "the icon did not open the system menu" menu_open
xdotool key p
aboutwin=$(find_window "$about")
wait_for "the system menu stayed open" no_popup "$pid" '^sample(-de)?$'
wait_picture "$aboutwin" "" "$shots/e2e-$tag-about.png"
focus "$aboutwin"
xdotool key Return
wait_gone "$about"

# Escape never closes the main dialog: the program is still there, and
# answers the system menu.
focus "$main"
xdotool key Escape
# The keyboard opens the system menu too, also while a push button has the
# focus (which must not take Alt+Space for its own Space).
xdotool key Tab alt+space
wait_for "Alt+Space did not open the system menu" menu_open
kill -0 "$pid" 2>/dev/null || fail "Escape ended the program"
xdotool key "$close"
wait_closed
echo "ok: $edition"
