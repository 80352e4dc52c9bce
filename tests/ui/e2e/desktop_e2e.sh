#!/usr/bin/env bash
# The installed dialog program under Xvfb, used with the keyboard and the
# mouse as a user would: it imports a file given on the command line, one
# chosen in the import file dialog and one dropped on it by a real XDND drag;
# exports with options through the export file dialog, answers the overwrite
# question, cancels a long export, opens Info, and opens the help and follows
# a link in it. Every export is compared with the installed sampleconv's, and
# the screenshots are kept.
#   desktop_e2e.sh PREFIX EDITION DEMO SCREENSHOT_DIR DRAGSOURCE
# PREFIX is the staged install prefix (with bin/sample, bin/sample-de and
# bin/sampleconv), EDITION en or de.
set -euo pipefail
if [ "${1:-}" != "--inside" ]; then
  for tool in xvfb-run xdotool import compare python3; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
  done
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside "$@"
fi
shift
prefix=$1 edition=$2 demo=$3 shots=$4 dragsource=$5
mkdir -p "$shots"
unset QT_QPA_PLATFORM
work=$(mktemp -d "${TMPDIR:-/tmp}/sample-e2e.XXXXXX")
pid="" dragpid=""
cleanup() {
  [ -n "$dragpid" ] && kill "$dragpid" 2>/dev/null
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The edition's mnemonics and window titles.
if [ "$edition" = de ]; then
  prog=sample-de
  k_norm=l k_fade=g k_freq=f k_info=a k_yes=j k_close=s
  t_import='^Importfile wählen$' t_export='^Exportfile wählen$' t_status='Sounddaten'
else
  prog=sample
  k_norm=m k_fade=f k_freq=c k_info=n k_yes=y k_close=c
  t_import='^Select Import File$' t_export='^Select Export File$' t_status='sound data'
fi
sampleconv=$prefix/bin/sampleconv

fail() {
  echo "FAIL ($edition): $*" >&2
  echo "windows: $(xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null | tr '\n' '|')" >&2
  import -window root "$shots/e2e-desktop-failure-$edition.png" 2>/dev/null || true
  exit 1
}
find_window() {  # title regex [seconds]; answers the window id
  # Polled rather than with --sync, which gives up when another window goes
  # away in the middle of its search.
  local id="" tries=$(( ${2:-10} * 10 ))
  for _ in $(seq "$tries"); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || fail "no window \"$1\""
  echo "$id"
}
wait_gone() {  # title regex
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "window \"$1\" did not close"
}
focus() { xdotool windowfocus --sync "$1"; sleep 0.1; }
shot() { import -window "${2:-root}" "$shots/e2e-desktop-$1-$edition.png"; }
alt() { xdotool key "alt+$1"; sleep 0.15; }  # a mnemonic; its handler may enable other controls
type_field() { xdotool key ctrl+a; xdotool type --delay 5 "$1"; }
same_as_sampleconv() {  # export, import, sampleconv options...
  local out=$1 in=$2
  shift 2
  "$sampleconv" convert -q -y "$@" "$in" "$work/expected" || fail "sampleconv $* failed"
  cmp -s "$work/expected" "$out" || fail "$out differs from sampleconv convert $* $in"
}
wait_file() {  # path: the export appears (renamed into place when complete)
  for _ in $(seq 150); do [ -f "$1" ] && return 0; sleep 0.1; done
  fail "no export $1"
}
export_to() {  # path: the Export button, the export file dialog, the name
  alt e
  local dlg
  dlg=$(find_window "$t_export")
  focus "$dlg"
  type_field "$1"
  xdotool key Return
}
import_by_dialog() {  # path
  alt i
  local dlg
  dlg=$(find_window "$t_import")
  focus "$dlg"
  type_field "$1"
  xdotool key Return
  wait_gone "$t_import"
  focus "$main"
}

# The samples: the demo on the command line, an 8-bit mono AIFF for the
# import file dialog, a mono HSN file to drop, and a long WAVE file, sparse so
# that it costs no disk, to cancel.
cp "$demo" "$work/demo.wav"
"$sampleconv" convert -q -t AIFF -b 8 -c 1 "$demo" "$work/mono.aif"
"$sampleconv" convert -q -t HSN -c 1 "$demo" "$work/drop.hsn"
python3 - "$work/long.wav" <<'EOF'
import struct, sys
n = 4_000_000_000
with open(sys.argv[1], 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 36 + n) + b'WAVEfmt ' +
            struct.pack('<IHHIIHH', 16, 1, 2, 44100, 176400, 4, 16) + b'data' + struct.pack('<I', n))
    f.truncate(44 + n)
EOF

cd "$work"
"$prefix/bin/$prog" "$work/demo.wav" &
pid=$!
main=$(find_window '^Sonarel$')
focus "$main"
# No message box: the installed program found its help library.
[ "$(xdotool search --onlyvisible --name '.' | wc -l)" -eq 1 ] || fail "more than the main dialog at start"
shot maindlg "$main"

# Export with options: AIFF (the first type), its first format (MonoSign8),
# the volume maximised, faded in and out, at 22050 Hz (which low-passes too).
alt "$k_norm"
xdotool key shift+Tab shift+Tab Home
sleep 0.15
xdotool key Tab Down
alt "$k_fade"
xdotool key Tab
type_field 250
xdotool key Tab
type_field 100
alt "$k_freq"
xdotool key Tab
type_field 22050
shot options "$main"
export_to "$work/out.aif"
wait_file "$work/out.aif"
options=(-t AIFF -f MonoSign8 --fade 250:100 -r 22050 --lowpass 5512)
same_as_sampleconv "$work/out.aif" "$work/demo.wav" "${options[@]}" -n

# The same name again, without the maximised volume: the overwrite question,
# answered Yes, replaces it.
focus "$main"
alt "$k_norm"
export_to "$work/out.aif"
box=$(find_window '^Export$')
shot overwrite "$box"
focus "$box"
alt "$k_yes"
wait_gone '^Export$'
"$sampleconv" convert -q -y "${options[@]}" "$work/demo.wav" "$work/expected"
for _ in $(seq 150); do cmp -s "$work/expected" "$work/out.aif" && break; sleep 0.1; done
same_as_sampleconv "$work/out.aif" "$work/demo.wav" "${options[@]}"

# Info shows the sample information; Enter closes it.
focus "$main"
alt "$k_info"
info=$(find_window '^Sample Info$')
shot info "$info"
focus "$info"
xdotool key Return
wait_gone '^Sample Info$'

# An import through the import file dialog, exported with the same options.
focus "$main"
import_by_dialog "$work/mono.aif"
export_to "$work/from-dialog.aif"
wait_file "$work/from-dialog.aif"
same_as_sampleconv "$work/from-dialog.aif" "$work/mono.aif" "${options[@]}"

# A file dropped from our drag source becomes the import.
"$dragsource" "$work/drop.hsn" >"$work/drag.out" &
dragpid=$!
source_win=$(find_window '^dragsource$')
xdotool mousemove --window "$source_win" 80 40 mousedown 1
sleep 0.2
xdotool mousemove --window "$main" 40 250
sleep 0.2
xdotool mousemove --window "$main" 45 255
sleep 0.2
xdotool mouseup 1
for _ in $(seq 50); do [ -s "$work/drag.out" ] && break; sleep 0.1; done
[ "$(cat "$work/drag.out")" = copy ] || fail "the main dialog refused the drop: $(cat "$work/drag.out")"
sleep 0.3  # the import is posted after the drop
kill "$dragpid"
dragpid=""
shot dropped "$main"
focus "$main"
export_to "$work/dropped.aif"
wait_file "$work/dropped.aif"
same_as_sampleconv "$work/dropped.aif" "$work/drop.hsn" "${options[@]}"

# A long export, cancelled while it runs: no export and no temporary file
# remain, and the program goes on.
import_by_dialog "$work/long.wav"
before=$(ls "$work" | sort)
export_to "$work/long.aif"
status=$(find_window "$t_status" 20)
shot status "$status"
focus "$status"
xdotool key Return
wait_gone "$t_status"
[ ! -e "$work/long.aif" ] || fail "the cancelled export was committed"
[ "$(ls "$work" | sort)" = "$before" ] || fail "the cancelled export left files: $(ls "$work")"
kill -0 "$pid" 2>/dev/null || fail "the program ended on Cancel"

# Help from the system menu; its first link shows the Import panel, the same
# panel that F1 gives for the Import button.
focus "$main"
xdotool key alt+space
sleep 0.3
xdotool key h
help=$(find_window '^Sonarel - Help$')
sleep 0.3
shot help "$help"
focus "$help"
xdotool key Tab Return  # the text has the focus: onto its first link, and follow it
sleep 0.3
shot help-link "$help"
compare -metric AE "$shots/e2e-desktop-help-$edition.png" "$shots/e2e-desktop-help-link-$edition.png" null: 2>"$work/ae" &&
  fail "following the link changed nothing in the help window"
focus "$main"
alt "$k_norm"  # the focus on the check box, then back to the Import button
xdotool key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab F1
sleep 0.3
shot help-import "$help"
compare -metric AE "$shots/e2e-desktop-help-link-$edition.png" "$shots/e2e-desktop-help-import-$edition.png" \
  "$shots/e2e-desktop-help-diff-$edition.png" 2>"$work/ae" || fail "the link did not lead to the Import panel ($(cat "$work/ae") pixels differ)"

# The system menu's Close ends the program with status 0.
focus "$main"
xdotool key alt+space
sleep 0.3
xdotool key "$k_close"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "Close did not end the program"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "ok: $edition"
