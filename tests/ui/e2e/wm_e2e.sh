#!/usr/bin/env bash
# The program of the build folder under a window manager (openbox, started
# by the test in its own Xvfb), where the desktop changes what a user meets:
#   - the window's class is the one the edition's desktop entry names
#     (StartupWMClass), so that docks match the window to its entry;
#   - the system menu opens from Shift+F10 and the menu key, which window
#     managers leave alone (Alt+Space is the manager's own);
#   - the status window of a pass shows its whole title (the picture is
#     kept: e2e-wm-EDITION-status.png); the export is held at its first
#     write by the fault shim (FAULT_IO_GATE), so that it is still running
#     when it is looked at and cancelled, however slow the machine;
#   - F1 in the export file dialog opened by its mnemonic, with the focus
#     on the volume check box, opens the help (picture: ...-help-export.png,
#     the Export panel), and F1 in the file dialog's own warning opens the
#     help above it with the keys: Escape closes the help and the keys go
#     back to the warning, whose Escape closes it.
#   wm_e2e.sh PROGRAM DESKTOP-ENTRY FAULTSHIM SCREENSHOT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/x11.sh"
need_tools Xvfb xdotool import compare xprop openbox python3 mkfifo
prog=$1 entry=$2 shim=$3 shots=$4
edition=$(basename "$(dirname "$prog")")
tag=wm-$edition
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/sample-e2e.XXXXXX")
pid="" wmpid=""
cleanup() {
  stop_all $pid $wmpid
  exec 4>&- || true
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT
start_display "$work"

# The window manager is up once it has named its check window on the root.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wmpid=$!
wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for "openbox did not start" wm_up

if [ "$edition" = de ]; then
  close=s k_export=e k_cancel=a k_norm=l t_status='^Exportiere Sounddaten\.\.\.$' t_export='^Exportfile wählen$' t_import='^Importfile wählen$'
else
  close=c k_export=e k_cancel=c k_norm=m t_status='^Exporting sound data\.\.\.$' t_export='^Select Export File$' t_import='^Select Import File$'
fi
t_help='^Sonarel - Help$'
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
activate() { xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"; }

long_wav "$work/long.wav"
# Every read and write in the export folder waits while the gate's writer
# is held open.
mkdir "$work/out"
mkfifo "$work/out/gate"
cd "$work"
env LD_PRELOAD="$shim" FAULT_IO_GATE="$work/out/gate" "$prog" "$work/long.wav" >"$work/program.log" 2>&1 4>&- &
pid=$!
exec 4<>"$work/out/gate"
main=$(find_window '^Sonarel$')
activate "$main"
wait_picture "$main" "" "$work/main.png"
shot start root

# The class, both its parts, is the entry's StartupWMClass.
want=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$want" ] || fail "no StartupWMClass in $entry"
class=$(xprop -id "$main" WM_CLASS)
[ "$class" = "WM_CLASS(STRING) = \"$want\", \"$want\"" ] || fail "the window's class is $class, the entry says $want"

# The system menu from the keys the window manager leaves to the program.
for keys in shift+F10 Menu; do
  activate "$main"
  before=$(window_count "$pid")
  xdotool key "$keys"
  wait_for "$keys did not open the system menu" more_windows "$pid" "$before"
  shot "menu-$keys" root
  xdotool key Escape
  wait_for "the system menu stayed open after $keys" no_popup "$pid" '^sample(-de)?$'
done

# F1 in the export file dialog opened from the keyboard.
activate "$main"
xdotool key "alt+$k_norm" "alt+$k_norm" "alt+$k_export"
dlg=$(find_window "$t_export")
activate "$dlg"
xdotool key F1
help=$(find_window "$t_help")
wait_for "the help window did not take the keys" active_is "$help"
wait_picture "$help" "" "$shots/e2e-$tag-help-export.png"
xdotool key Escape
wait_gone "$t_help"
wait_for "the keys did not go back to the file dialog" active_is "$dlg"
xdotool key Escape
wait_gone "$t_export"
# In the import file dialog, a name that does not exist and Enter: the
# dialog's own warning, and F1 in it.
activate "$main"
xdotool key alt+i
dlg=$(find_window "$t_import")
activate "$dlg"
xdotool key ctrl+a
xdotool type --delay 5 "nosuch.wav"
xdotool key Return
warning_up() { [ "$(xdotool search --onlyvisible --name "$t_import" 2>/dev/null | wc -l)" -ge 2 ]; }
wait_for "no warning in the file dialog" warning_up
warning=$(xdotool search --onlyvisible --name "$t_import" 2>/dev/null | grep -vx "$dlg" | head -n1)
wait_for "the warning does not have the keys" active_is "$warning"
xdotool key F1
help=$(find_window "$t_help")
wait_for "the help window did not take the keys above the warning" active_is "$help"
shot help-over-warning root
xdotool key Escape
wait_gone "$t_help"
wait_for "the keys did not go back to the warning" active_is "$warning"
xdotool key Escape
wait_for "Escape did not close the warning" destroyed "$warning"
activate "$dlg"
xdotool key Escape
wait_gone "$t_import"
popups_closed() { wait_for "a popup stayed open" no_popup "$pid" '^sample(-de)?$'; }
popups_closed

# The status window of an export, with the window manager's title bar.
activate "$main"
xdotool key "alt+$k_export"
dlg=$(find_window "$t_export")
activate "$dlg"
xdotool key ctrl+a
xdotool type --delay 5 "$work/out/out.wav"
xdotool key Return
status=$(find_window "$t_status")
wait_for "the export did not reach its first write" test -e "$work/out/gate.blocked"
wait_picture root "" "$shots/e2e-$tag-status.png"
activate "$status"
xdotool key "alt+$k_cancel"
wait_gone "$t_status"
[ ! -e "$work/out/out.wav" ] || fail "the cancelled export left out.wav"

# Close through the system menu, opened by Shift+F10.
activate "$main"
before=$(window_count "$pid")
xdotool key shift+F10
wait_for "Shift+F10 did not open the system menu" more_windows "$pid" "$before"
xdotool key "$close"
wait_closed
echo "ok: $edition"
