#!/usr/bin/env bash
# The installed dialog program in a real X server (Xvfb), used with the
# keyboard and the mouse through xdotool as a user would:
#   - it imports the file given on the command line, one chosen in the import
#     file dialog, and two dropped on it by a real XDND drag from a drag
#     source of the test's own: a HSN file and a *.RAW file (offered as
#     binary data, so it is taken, and described in the format definition
#     dialog);
#   - it exports with options (type, format, volume, fade, rate) through the
#     export file dialog, and every export is byte for byte what the
#     installed sampleconv makes of the same import with the same options;
#   - it asks before it replaces a file: No keeps it, Yes replaces it;
#   - a long export is cancelled in its analysis and while it writes, and
#     leaves no file behind;
#   - Info shows the analysed sample; the help opens on the Import panel by
#     F1, on the general panel from the system menu, and its first link leads
#     to the Import panel;
#   - the system menu's Close ends it with status 0.
# Screenshots of every step are kept in SCREENSHOT_DIR.
#   desktop_e2e.sh PREFIX EDITION DEMO SCREENSHOT_DIR DRAGSOURCE
# PREFIX is the staged install prefix (bin/sample, bin/sample-de and
# bin/sampleconv below it), EDITION en or de.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/x11.sh"
need_tools Xvfb xdotool import compare python3
[ $# -eq 5 ] || { echo "usage: $0 PREFIX EDITION DEMO SCREENSHOT_DIR DRAGSOURCE" >&2; exit 2; }
abs() { (cd "$(dirname "$1")" && echo "$PWD/$(basename "$1")"); }
prefix=$(abs "$1") edition=$2 demo=$(abs "$3") shots=$4 dragsource=$(abs "$5")
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)
tag=desktop-$edition
sampleconv=$prefix/bin/sampleconv

work=$(mktemp -d "${TMPDIR:-/tmp}/sample-e2e.XXXXXX")
pid="" dragpid=""
cleanup() {
  stop_all $dragpid $pid
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT
start_display "$work"

# The edition: program, mnemonics, window titles, and where the main
# dialog's template (ui/res/*/dialogs.cpp; 292 by 160 units in both) puts
# the check boxes, as X Y in dialog units of a point on their box.
main_cx=292 main_cy=160
if [ "$edition" = de ]; then
  prog=sample-de
  k_import=i k_info=a k_export=e k_yes=j k_no=n k_help=h k_close=s
  t_import='^Importfile wählen$' t_export='^Exportfile wählen$' t_status='Sounddaten\.\.\.$'
  t_analysis='^Verarbeite Sounddaten\.\.\.$' t_exporting='^Exportiere Sounddaten\.\.\.$'
  at_norm="43 69" at_fade="43 53" at_freq="43 37"
else
  prog=sample
  k_import=i k_info=n k_export=e k_yes=y k_no=n k_help=h k_close=c
  t_import='^Select Import File$' t_export='^Select Export File$' t_status='sound data\.\.\.$'
  t_analysis='^Converting sound data\.\.\.$' t_exporting='^Exporting sound data\.\.\.$'
  at_norm="67 69" at_fade="67 53" at_freq="67 37"
fi
# A point of the main dialog without a control, to drop on.
at_drop="8 60"
t_main='^Sonarel$' t_overwrite='^Export$' t_info='^Sample Info$' t_raw='^Format Definition$'
t_help='^Sonarel - Help$'

key() { xdotool key "$@"; }
type_text() { xdotool type --delay 5 "$1"; }
click_main() { click_du "$main" "$main_cx" "$main_cy" $1; }

# The export of the running pass is what sampleconv makes of IMPORT with
# OPTIONS, byte for byte. The export may be written in place, so its bytes
# are awaited; once the status window has gone they are compared again.
#   expect_export EXPORT IMPORT OPTIONS...
expect_export() {
  local out=$1 in=$2
  shift 2
  "$sampleconv" convert -q -y "$@" "$in" "$work/expected" || fail "sampleconv convert $* $in failed"
  poll "$e2e_timeout" same_file "$work/expected" "$out" ||
    fail "$(basename "$out") is not what sampleconv convert $* $(basename "$in") makes ($(stat -c %s "$out" 2>/dev/null || echo no) bytes, not $(stat -c %s "$work/expected"))"
  wait_gone "$t_status"
  same_file "$work/expected" "$out" || fail "$(basename "$out") changed after it was complete"
  rm -f "$work/expected"
}

# A file dialog: the full name typed into its name field, and Enter. A
# completion list that has opened over the field may take the first Enter
# (and only close), so Enter is given again while the dialog stays. The
# list lives until the dialog is destroyed, and may show for a moment after
# the dialog has gone from the screen, taking the keys meant for the main
# dialog: so the function returns once the dialog is destroyed and no popup
# is left.
#   file_dialog TITLE-REGEX PATH
file_dialog() {
  local dlg n
  dlg=$(find_window "$1")
  focus "$dlg"
  key ctrl+a
  type_text "$2"
  key Return
  for ((n = 0; n < 3; n++)); do
    poll 3 gone "$1" && break
    if focus "$dlg" 2>/dev/null && visible "$1"; then key Return; fi
  done
  wait_gone "$1"
  wait_for "the file dialog was not destroyed" destroyed "$dlg"
  popups_closed
}
popups_closed() { wait_for "a popup stayed open" no_popup "$pid" '^sample(-de)?$'; }
export_to() {  # PATH: Export..., and the name in the export file dialog
  focus "$main"
  key "alt+$k_export"
  file_dialog "$t_export" "$1"
}
import_by_dialog() {  # PATH: Import..., and the name in the import file dialog
  focus "$main"
  key "alt+$k_import"
  file_dialog "$t_import" "$1"
}
# The system menu, opened by the keyboard, and one of its items.
sysmenu() {  # MNEMONIC
  local before
  focus "$main"
  before=$(window_count "$pid")
  key alt+space
  wait_for "the system menu did not open" more_windows "$pid" "$before"
  key "$1"
  popups_closed
}

# Drags FILE from our drag source onto the main dialog and drops it there
# once the dialog has said that it takes it; the source must report that
# the drop was taken. The drag ends for the source when it has sent the
# drop, but the dialog fetches the dropped names from it after that: so the
# source stays up until end_drag, once the import has been seen.
drop_file() {
  local file=$1 out="$work/drag.out" source_win x y n=0
  end_drag
  : >"$out"
  "$dragsource" "$file" >"$out" 2>"$work/drag.err" &
  dragpid=$!
  wait_for "the drag source did not start" grep -q '^ready$' "$out"
  source_win=$(find_window '^dragsource$')
  xdotool mousemove --window "$source_win" 80 40 mousedown 1
  # The pointer moves over the dialog in small steps until the dialog's
  # answer to the drag reaches the source.
  read -r x y <<<"$at_drop"
  over_and_taken() {
    n=$((n + 1))
    click_point "$main" "$main_cx" "$main_cy" "$x" "$((y + n % 3))"
    grep -q '^action copy$' "$out"
  }
  wait_for "the main dialog did not take the drag of $(basename "$file"): $(tr '\n' ' ' <"$out")" over_and_taken
  xdotool mouseup 1
  wait_for "the drag did not end" grep -q '^done ' "$out"
  grep -q '^done copy$' "$out" || fail "the main dialog refused the drop of $(basename "$file"): $(tr '\n' ' ' <"$out")"
}
end_drag() {
  if [ -n "$dragpid" ]; then
    kill "$dragpid" 2>/dev/null || true
    wait "$dragpid" 2>/dev/null || true
    dragpid=""
  fi
}
# The point of click_du without the click: moves the pointer there.
click_point() {
  local win=$1 dcx=$2 dcy=$3 x=$4 y=$5 WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$win" | grep -E '^(WIDTH|HEIGHT)=')"
  xdotool mousemove --window "$win" $(( (2 * x * WIDTH + dcx) / (2 * dcx) )) \
    $(( (2 * (dcy - y) * HEIGHT + dcy) / (2 * dcy) ))
}

# The samples: the demo, given on the command line; an 8-bit mono AIFF for
# the import file dialog; a mono HSN file and a headerless dump of 16-bit
# stereo Motorola samples named *.RAW to drop; and a long WAVE file, sparse
# so that it costs no disk, to cancel.
cp "$demo" "$work/demo.wav"
"$sampleconv" convert -q -t AIFF -b 8 -c 1 "$demo" "$work/mono.aif"
"$sampleconv" convert -q -t HSN -c 1 "$demo" "$work/drop.hsn"
"$sampleconv" convert -q -t Raw -f SterSign16Mot "$demo" "$work/DUMP.RAW"
long_wav "$work/long.wav"

# The program, started in the work folder on the demo sample.
cd "$work"
"$prefix/bin/$prog" "$work/demo.wav" >"$work/program.log" 2>&1 &
pid=$!
main=$(find_window "$t_main")
focus "$main"
wait_picture "$main" "" "$shots/e2e-$tag-start.png"
# Only the main dialog: no message box, so the installed program found its
# help library in the install tree.
[ "$(window_count "$pid")" -eq 1 ] || fail "more than the main dialog at the start"

# Export with options: AIFF (the first type), its first format (MonoSign8),
# the volume maximised, faded in over 250 and out over 100 ms, converted to
# 22050 Hz (which checks the low-pass filter too). The check boxes are
# clicked with the mouse; the click also gives them the focus, from which
# Tab and Shift+Tab reach the lists and fields beside them.
click_main "$at_norm"
key shift+Tab shift+Tab Home Tab Down
click_main "$at_fade"
key Tab ctrl+a
type_text 250
key Tab ctrl+a
type_text 100
click_main "$at_freq"
key Tab ctrl+a
type_text 22050
key Tab  # on to the low-pass check box: no text cursor blinks in the picture
wait_picture "$main" "$shots/e2e-$tag-start.png" "$shots/e2e-$tag-options.png"
export_to "$work/out.aif"
options=(-t AIFF -f MonoSign8 --fade 250:100 -r 22050 --lowpass 5512)
expect_export "$work/out.aif" "$work/demo.wav" "${options[@]}" -n
cp "$work/out.aif" "$work/first.aif"

# The same name again, now without the maximised volume: the overwrite
# question; No keeps the file, Yes replaces it.
click_main "$at_norm"
export_to "$work/out.aif"
box=$(find_window "$t_overwrite")
shot overwrite "$box"
focus "$box"
key "alt+$k_no"
wait_gone "$t_overwrite"
same_file "$work/first.aif" "$work/out.aif" || fail "No to the overwrite question changed the file"
export_to "$work/out.aif"
box=$(find_window "$t_overwrite")
focus "$box"
key "alt+$k_yes"
wait_gone "$t_overwrite"
expect_export "$work/out.aif" "$work/demo.wav" "${options[@]}"
rm -f "$work/first.aif"

# Info analyses the sample and shows what it found; Enter closes it.
focus "$main"
key "alt+$k_info"
info=$(find_window "$t_info")
wait_picture "$info" "" "$shots/e2e-$tag-info.png"
focus "$info"
key Return
wait_gone "$t_info"

# An import through the import file dialog, exported with the same options.
import_by_dialog "$work/mono.aif"
export_to "$work/from-dialog.aif"
expect_export "$work/from-dialog.aif" "$work/mono.aif" "${options[@]}"

# A HSN file dropped from our drag source becomes the import.
import -window "$main" "$work/before-drop.png"
drop_file "$work/drop.hsn"
wait_picture "$main" "$work/before-drop.png" "$shots/e2e-$tag-dropped.png"
export_to "$work/dropped.aif"
expect_export "$work/dropped.aif" "$work/drop.hsn" "${options[@]}"
end_drag

# A *.RAW file is offered as binary data (the name's MIME type is a camera
# picture's), so the dialog takes it; its content is no known type, so the
# format definition dialog asks for its format (the twelfth row,
# Stereo-Signed-16 Bit-Motorola, two above the last) and its rate.
import -window "$main" "$work/before-drop.png"
drop_file "$work/DUMP.RAW"
raw=$(find_window "$t_raw")
end_drag
focus "$raw"
key End Up Up Tab ctrl+a
type_text 11025
wait_picture "$raw" "" "$shots/e2e-$tag-raw.png"
key alt+o
wait_gone "$t_raw"
wait_picture "$main" "$work/before-drop.png" "$shots/e2e-$tag-dropped-raw.png"
rm -f "$work/before-drop.png"
export_to "$work/from-raw.aif"
expect_export "$work/from-raw.aif" "$work/DUMP.RAW" --raw SterSign16Mot:11025 "${options[@]}"

# A long export, cancelled while it runs. With the fade on, the export
# starts with an analysis of the new import (its length); that is cancelled
# first. Without the fade the export itself runs at once: it is cancelled
# once it has begun to write. Neither leaves a file, and the program goes on.
import_by_dialog "$work/long.wav"
before=$(ls -A "$work" | sort)
export_to "$work/long.aif"
status=$(find_window "$t_analysis")
focus "$status"
key Return
wait_gone "$t_analysis"
[ "$(ls -A "$work" | sort)" = "$before" ] || fail "the cancelled analysis left files: $(ls -A "$work" | tr '\n' ' ')"
click_main "$at_fade"
export_to "$work/long.aif"
status=$(find_window "$t_exporting")
# The export has no name while it is written: the program holds a file open
# in the folder other than its import and its log.
writing() {
  local f t
  for f in /proc/"$pid"/fd/*; do
    t=$(readlink "$f") || continue
    case $t in
      "$work/long.wav" | "$work/program.log") ;;
      "$work"/*) return 0 ;;
    esac
  done
  return 1
}
wait_for "the long export wrote nothing" writing
import -window "$status" "$work/bar.png"
bar_moved() { import -window "$status" "$work/bar-now.png" && ! same_picture "$work/bar.png" "$work/bar-now.png"; }
wait_for "the progress bar did not move" bar_moved
rm -f "$work/bar.png" "$work/bar-now.png"
shot status root
focus "$status"
key Return
wait_gone "$t_exporting"
[ ! -e "$work/long.aif" ] || fail "the cancelled export was committed"
[ "$(ls -A "$work" | sort)" = "$before" ] || fail "the cancelled export left files: $(ls -A "$work" | tr '\n' ' ')"
kill -0 "$pid" 2>/dev/null || fail "the program ended on Cancel"

# Help: F1 on the Import button shows its panel; the system menu's Help the
# general panel, whose first link leads back to the Import panel. The Import
# button is reached from the volume check box (clicked twice, so that it
# keeps its state) by Shift+Tab past Format, Type, Export and Info.
click_main "$at_norm"
click_main "$at_norm"
key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab F1
help=$(find_window "$t_help")
wait_picture "$help" "" "$shots/e2e-$tag-help-import.png"
sysmenu "$k_help"
wait_picture "$help" "$shots/e2e-$tag-help-import.png" "$shots/e2e-$tag-help.png"
focus "$help"
key Tab Return  # the text has the focus: onto its first link, and follow it
wait_picture "$help" "$shots/e2e-$tag-help.png" "$shots/e2e-$tag-help-link.png"
# The panel alone: Back is greyed in the window F1 opened and not after a link.
for f in help-link help-import; do
  convert "$shots/e2e-$tag-$f.png" -gravity South -chop 0x48 "$work/$f-panel.png"
done
same_picture "$work/help-link-panel.png" "$work/help-import-panel.png" ||
  fail "the first link of the general help did not lead to the Import panel"

# The system menu's Close ends the program with status 0.
sysmenu "$k_close"
wait_closed
echo "ok: $edition"
