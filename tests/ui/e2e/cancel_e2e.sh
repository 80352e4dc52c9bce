#!/usr/bin/env bash
# The real program under Xvfb, with its export blocked in I/O: the fault shim
# (tests/support/faults, FAULT_IO_GATE) holds every write to the export
# folder in a read of a FIFO whose writer this script keeps open, as a stalled
# network share holds a write. Used with the keyboard:
#   - Export..., and Cancel once the export waits at its first write: the
#     status dialog closes at once (it froze the whole program before);
#   - the main dialog answers (the product information opens and closes);
#   - nothing of the export is left, though its worker is still blocked;
#   - the system menu's Close ends the program with status 0 while the
#     worker is blocked still, and nothing of the export is left then either.
# Twice: with the export's nameless file (O_TMPFILE), and with a named
# temporary ("$SNR.001") where the file system has no nameless files.
#   cancel_e2e.sh PROGRAM SAMPLE FAULTSHIM SCREENSHOT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/x11.sh"
need_tools Xvfb xdotool import mkfifo
prog=$1 sample=$2 shim=$3 shots=$4
edition=$(basename "$(dirname "$prog")")
mkdir -p "$shots"
unset QT_QPA_PLATFORM
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  exec 4>&- 2>/dev/null || true
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT
# A display of its own, which Xvfb picks and reports once it is ready: a
# number guessed from lock files is raced by the tests beside this one.
start_display "$work"

if [ "$edition" = de ]; then
  t_export='^Exportfile wählen$' t_status='^Exportiere Sounddaten\.\.\.$' t_about='^Produktinformation$' k_close=s
else
  t_export='^Select Export File$' t_status='^Exporting sound data\.\.\.$' t_about='^Product Information$' k_close=c
fi
tag=$edition
fail() {
  echo "FAIL ($tag): $*" >&2
  import -window root "$shots/e2e-cancel-$tag-failure.png" 2>/dev/null || true
  exit 1
}
# Every wait has a limit (E2E_TIMEOUT seconds, 60 unless set), far beyond
# need; nothing here waits a fixed time for a state.
wait_for() {  # WHAT COMMAND...
  local what=$1 n
  shift
  for ((n = 0; n < ${E2E_TIMEOUT:-60} * 20; n++)); do
    "$@" && return 0
    sleep 0.05
  done
  fail "$what"
}
visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
gone() { ! visible "$1"; }
find_window() {
  wait_for "no window \"$1\"" visible "$1"
  xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1
}
window_count() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
more_windows() { [ "$(window_count)" -gt "$1" ]; }
focus() { xdotool windowfocus --sync "$1"; }
ended() { ! kill -0 "$pid" 2>/dev/null; }
# What the export folder holds besides the gate.
left_over() { ls -A "$1" | grep -v -x -e gate -e gate.blocked || true; }
nothing_left() { [ -z "$(left_over "$1")" ]; }

mkdir -p "$work/in"
cp "$sample" "$work/in/in.wav"

round() {  # NAME [VARIABLE=VALUE...]: one export, cancelled while it is blocked
  local name=$1 out=$work/out-$1 main status about before dlg n
  shift
  tag="$edition-$name"
  mkdir -p "$out"
  mkfifo "$out/gate"
  env LD_PRELOAD="$shim" FAULT_IO_GATE="$out/gate" "$@" "$prog" "$work/in/in.wav" 4>&- &
  pid=$!
  # The gate's writer, held open: every write to the export folder waits.
  exec 4<>"$out/gate"

  main=$(find_window '^Sonarel$')
  focus "$main"
  xdotool key alt+e
  dlg=$(find_window "$t_export")
  focus "$dlg"
  xdotool key ctrl+a
  xdotool type --delay 5 "$out/out.wav"
  xdotool key Return
  # A completion list over the name field takes the first Enter.
  n=0
  while visible "$t_export" && ((n < 40)); do
    sleep 0.05
    n=$((n + 1))
    if ((n % 10 == 0)) && visible "$t_export"; then { focus "$dlg" && xdotool key Return; } 2>/dev/null || true; fi
  done
  status=$(find_window "$t_status")
  wait_for "the export did not reach its first write" test -e "$out/gate.blocked"
  if [ "$name" = named ] && ! ls -A "$out" | grep -q -F '$SNR.'; then
    fail "no named temporary while the export runs"
  fi

  focus "$status"
  xdotool key Return  # Cancel, the default button
  # A program that waited for the worker here would freeze.
  wait_for "the status dialog did not close on Cancel: the program is frozen" gone "$t_status"
  nothing_left "$out" || fail "the cancelled export left: $(left_over "$out" | tr '\n' ' ')"
  import -window root "$shots/e2e-cancel-$tag.png" 2>/dev/null || true

  # The main dialog answers while the worker is still blocked.
  focus "$main"
  before=$(window_count)
  xdotool key alt+space
  wait_for "the system menu did not open" more_windows "$before"
  xdotool key p
  about=$(find_window "$t_about")
  focus "$about"
  xdotool key Return
  wait_for "the product information did not close" gone "$t_about"

  # The worker is still blocked (the gate's writer is open); the program
  # ends all the same.
  kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"
  focus "$main"
  before=$(window_count)
  xdotool key alt+space
  wait_for "the system menu did not open" more_windows "$before"
  xdotool key "$k_close"
  wait_for "the program did not end with its worker blocked" ended
  wait "$pid" || fail "the program ended with status $?"
  pid=""
  nothing_left "$out" || fail "the program left: $(left_over "$out" | tr '\n' ' ')"
  exec 4>&-
}

round nameless
round named FAULT_NO_TMPFILE=1
echo "ok: $edition"
