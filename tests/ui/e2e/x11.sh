# Shared by the end-to-end scripts (sourced): a private X server, and waits
# for windows, files and pictures instead of fixed sleeps. Every wait has a
# timeout (E2E_TIMEOUT seconds, 60 unless set: far beyond what a machine
# with every core busy needs, so that it only turns a hang into a failure)
# and ends the script through fail with a picture of the screen.
#
# The script sets `shots` (the screenshot folder) and `tag` (a name for the
# pictures, such as "desktop-en") before it calls anything here.

e2e_timeout=${E2E_TIMEOUT:-60}

# The tools the scripts need; without one the test is skipped (status 77).
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
  done
}

fail() {
  echo "FAIL ($tag): $*" >&2
  echo "visible windows: $(xdotool search --onlyvisible --name '' getwindowname %@ 2>/dev/null | tr '\n' '|')" >&2
  import -window root "$shots/e2e-$tag-failure.png" 2>/dev/null || true
  # The script's small files (samples, exports, logs) beside the picture.
  if [ -n "${work:-}" ] && [ -d "$work" ]; then
    rm -rf "$shots/e2e-$tag-failure"
    mkdir -p "$shots/e2e-$tag-failure"
    find "$work" -maxdepth 1 -type f -size -20M -exec cp {} "$shots/e2e-$tag-failure/" \; 2>/dev/null || true
    echo "kept: $shots/e2e-$tag-failure.png and $shots/e2e-$tag-failure/" >&2
  fi
  exit 1
}

# Starts Xvfb on a display number that it chooses itself (-displayfd), so
# that tests running side by side never race for one, and exports DISPLAY.
# The server is ready once it has written the number.
xvfb_pid=""
start_display() {
  local dir=$1 n
  : >"$dir/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb_pid=$!
  for ((n = 0; n < e2e_timeout * 20; n++)); do
    grep -q '^[0-9][0-9]*$' "$dir/display" 2>/dev/null && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$dir/xvfb.log" >&2; echo "FAIL: Xvfb did not start" >&2; exit 1; }
    sleep 0.05
  done
  grep -q '^[0-9][0-9]*$' "$dir/display" || { echo "FAIL: Xvfb gave no display" >&2; exit 1; }
  export DISPLAY=":$(cat "$dir/display")"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
}
stop_display() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}

# poll SECONDS COMMAND...: runs COMMAND until it succeeds (status 0) or the
# seconds are over (status 1). wait_for WHAT COMMAND... does the same with
# the timeout and fails with "WHAT" when it is over.
poll() {
  local seconds=$1 n
  shift
  for ((n = 0; n < seconds * 20; n++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
wait_for() {
  local what=$1
  shift
  poll "$e2e_timeout" "$@" || fail "$what (waited ${e2e_timeout}s)"
}

# Windows by a regular expression on their title. Searched in rounds rather
# than with xdotool's --sync, which gives up when another window goes away
# in the middle of its search.
visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
gone() { ! visible "$1"; }
find_window() {  # TITLE-REGEX: prints the window id once it is shown
  wait_for "no window \"$1\"" visible "$1"
  xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1
}
wait_gone() { wait_for "window \"$1\" did not close" gone "$1"; }
# A window that is not only hidden but destroyed (with its popups).
destroyed() { ! xdotool getwindowname "$1" >/dev/null 2>&1; }
# The count of a process's shown windows (a menu is a window of its own).
window_count() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l; }
more_windows() { [ "$(window_count "$1")" -gt "$2" ]; }
# Popups (a menu, a file name's completion list) are windows without a
# title of their own: they bear the program's name. While one is open it
# takes the keys, so an action after a dialog waits until none is left.
#   no_popup PID NAME-REGEX
no_popup() {
  local w name
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    name=$(xdotool getwindowname "$w" 2>/dev/null) || continue
    [ -n "$name" ] && ! [[ $name =~ $2 ]] || return 1
  done
  return 0
}
# The keyboard goes to the window that has the X input focus; there is no
# window manager to give it, so the test gives it before it types.
focus() { xdotool windowfocus --sync "$1"; }

# A click on a control of a dialog, where its template puts it: the layer
# turns dialog units into pixels by one factor per axis (the template's size
# in units against the window's size in pixels, origin at the lower left),
# so the point is found without knowing the font.
#   click_du WINDOW DLG-CX DLG-CY X Y
click_du() {
  local win=$1 dcx=$2 dcy=$3 x=$4 y=$5 WIDTH HEIGHT px py
  eval "$(xdotool getwindowgeometry --shell "$win" | grep -E '^(WIDTH|HEIGHT)=')"
  px=$(( (2 * x * WIDTH + dcx) / (2 * dcx) ))
  py=$(( (2 * (dcy - y) * HEIGHT + dcy) / (2 * dcy) ))
  xdotool mousemove --window "$win" "$px" "$py" click 1
}

# Pictures: shot NAME [WINDOW] keeps build/screenshots/e2e-TAG-NAME.png.
shot() { import -window "${2:-root}" "$shots/e2e-$tag-$1.png" || fail "no screenshot $1"; }
same_picture() { compare -metric AE "$1" "$2" null: >/dev/null 2>&1; }
# wait_picture WINDOW BEFORE.png AFTER.png: waits until the window looks the
# same in two grabs in a row (its repaint is over) and, unless BEFORE is "",
# other than BEFORE; keeps that picture as AFTER.
wait_picture() {
  local win=$1 before=$2 after=$3 last="$3.last" n
  rm -f "$last"
  for ((n = 0; n < e2e_timeout * 10; n++)); do
    if import -window "$win" "$after" 2>/dev/null && { [ -z "$before" ] || ! same_picture "$before" "$after"; }; then
      if [ -s "$last" ] && same_picture "$last" "$after"; then
        rm -f "$last"
        return 0
      fi
      cp "$after" "$last"
    fi
    sleep 0.05
  done
  rm -f "$last"
  fail "$(basename "$after"): the window did not ${before:+change and }settle"
}

# stop_all PID...: ends the script's own background processes, if still
# there (for the cleanup on exit).
stop_all() {
  local p
  for p in "$@"; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
}
# wait_closed: waits until the program ($pid), asked to close, has ended by
# itself, and fails unless it ended with status 0. Clears pid, which the
# cleanup would otherwise kill.
wait_closed() {
  local code=0
  wait_for "Close did not end the program" eval '! kill -0 "$pid" 2>/dev/null'
  wait "$pid" || code=$?
  pid=""
  [ "$code" -eq 0 ] || fail "the program ended with status $code"
}

# Files.
# long_wav FILE: a WAVE file of 4 GB of silence, sparse so that it costs no
# disk, whose export runs long enough to be seen and cancelled.
long_wav() {
  python3 - "$1" <<'PY'
import struct, sys
n = 4_000_000_000
with open(sys.argv[1], 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 36 + n) + b'WAVEfmt ' +
            struct.pack('<IHHIIHH', 16, 1, 2, 44100, 176400, 4, 16) + b'data' + struct.pack('<I', n))
    f.truncate(44 + n)
PY
}

same_file() { cmp -s "$1" "$2"; }
