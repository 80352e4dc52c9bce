#!/usr/bin/env bash
# Checks of the staged install tree.
#   check.sh stage    STAGE BUILD   install BUILD into STAGE with DESTDIR, prefix /usr
#   check.sh listing  STAGE SRC     the tree is exactly SRC/staged.txt, all below the prefix
#   check.sh desktop  STAGE SRC     the menu entries pass desktop-file-validate
#   check.sh metainfo STAGE SRC     the metainfo passes appstreamcli validate
#   check.sh mime     STAGE SRC     the file types build a database that names our exports
#   check.sh man      STAGE SRC     the man pages (or compressed, as packaged) format without
#                                   warnings and cover the options
set -euo pipefail
what=$1 stage=$2 arg=$3
prefix=$stage/usr
fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null || { echo "skipped: $1 is missing"; exit 77; }; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/sample-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

case $what in
stage)
  rm -rf "$stage"
  DESTDIR=$stage cmake --install "$arg" --prefix /usr >/dev/null
  # What the install wrote, by its own account, lies below the prefix, and
  # went into the staging folder.
  while read -r path; do
    case $path in /usr/*) ;; *) fail "installed outside the prefix: $path" ;; esac
    [ -e "$stage$path" ] || fail "not staged: $path"
  done <"$arg/install_manifest.txt"
  ;;
listing)
  (cd "$stage" && find . -mindepth 1 ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$tmp/listing"
  diff -u "$arg/staged.txt" "$tmp/listing" || fail "the staged tree differs from staged.txt"
  for prog in sample sample-de sampleconv; do
    [ -x "$prefix/bin/$prog" ] || fail "$prog is not executable"
  done
  ;;
desktop)
  need desktop-file-validate
  for f in "$prefix"/share/applications/*.desktop; do
    out=$(desktop-file-validate "$f" 2>&1) || fail "$f: $out"
    [ -z "$out" ] || fail "$f: $out"
    # The command names an installed program, the icon an installed icon.
    exec_prog=$(sed -n 's/^Exec=\([^ ]*\) %f$/\1/p' "$f")
    [ -x "$prefix/bin/$exec_prog" ] || fail "$f: Exec names no installed program"
    icon=$(sed -n 's/^Icon=//p' "$f")
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$f: no scalable icon $icon"
  done
  grep -q '^Name=.*Deutsch' "$prefix"/share/applications/*_de.desktop || fail "the German entry has no German name"
  ;;
metainfo)
  need appstreamcli
  for f in "$prefix"/share/metainfo/*.metainfo.xml; do
    appstreamcli validate --no-net --pedantic "$f" || fail "$f does not validate"
    # Every launchable it names is installed.
    for id in $(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$f"); do
      [ -f "$prefix/share/applications/$id" ] || fail "$f: launchable $id is not installed"
    done
  done
  ;;
mime)
  need update-mime-database
  need xdg-mime
  need gio
  cp -r "$prefix/share/mime" "$tmp/mime"
  update-mime-database "$tmp/mime" 2>"$tmp/err" || { cat "$tmp/err" >&2; fail "update-mime-database refused the types"; }
  grep -iE 'error|warn|unknown' "$tmp/err" && fail "update-mime-database complained"
  # xdg-mime asks gio in a GNOME session; XDG_DATA_DIRS puts our database first.
  query() { XDG_CURRENT_DESKTOP=GNOME XDG_DATA_DIRS="$tmp:/usr/share" xdg-mime query filetype "$1"; }
  # Exports of every type that we read, under their own extension, and the
  # four new types also without one: their magic alone must tell them.
  need sox
  sox -n -r 22050 -c 2 -b 16 "$tmp/tone.wav" synth 0.1 sine 440
  entry=$(sed -n 's/^MimeType=//p' "$prefix/share/applications/org.example.sample.desktop")
  while read -r typ ext mime; do
    out=$tmp/x.${ext,,}
    "$prefix/bin/sampleconv" convert -q -y -t "$typ" "$tmp/tone.wav" "$out"
    got=$(query "$out")
    [ "$got" = "$mime" ] || fail "$typ export $out: $got, not $mime"
    case ";$entry" in *";$mime;"*) ;; *) fail "the menu entry does not list $mime" ;; esac
    case $typ in AVR|DVSM|FORTUNE|HSN)
      cp "$out" "$tmp/noext"
      got=$(query "$tmp/noext")
      [ "$got" = "$mime" ] || fail "$typ export without extension: $got, not $mime" ;;
    esac
  done <<'TYPES'
AVR avr audio/x-avr
DVSM dvs audio/x-dvsm
FORTUNE cit audio/x-fortune
HSN hsn audio/x-hsn
AIFF aif audio/x-aiff
SND snd audio/basic
WAVE wav audio/x-wav
TYPES
  ;;
man)
  need man
  cd "$prefix/share/man"
  # A package's pages are compressed.
  shopt -s nullglob
  pages=(man1/*.1 man1/*.1.gz)
  [ ${#pages[@]} -gt 0 ] || fail "no man pages"
  source_of() { if [ -f "man1/$1.1" ]; then cat "man1/$1.1"; else zcat "man1/$1.1.gz"; fi; }
  for page in "${pages[@]}"; do
    MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$tmp/out" 2>"$tmp/err" || fail "$page: man failed"
    [ ! -s "$tmp/err" ] || { cat "$tmp/err" >&2; fail "$page: warnings"; }
    [ -s "$tmp/out" ] || fail "$page: empty"
  done
  for section in SYNOPSIS COMMANDS OPTIONS FORMATS "EXIT STATUS" ENVIRONMENT EXAMPLES "SAFE OUTPUT"; do
    source_of sampleconv | grep -q "^\.SH $section\$" || fail "sampleconv.1 has no $section"
  done
  for section in SYNOPSIS DESCRIPTION FILES ENVIRONMENT "EXIT STATUS"; do
    source_of sample | grep -q "^\.SH $section\$" || fail "sample.1 has no $section"
  done
  # Every option the converter's help names is in its page.
  # Every command has a help of its own.
  for cmd in "" info convert types; do
    "$prefix/bin/sampleconv" $cmd --help 2>&1
  done | grep -oE -- '--[a-z][a-z-]*|(^|[ |])-[a-zA-Z]\b' | tr -d ' |' | sort -u >"$tmp/opts"
  [ -s "$tmp/opts" ] || fail "no options in sampleconv --help"
  source_of sampleconv | sed 's/\\-/-/g' >"$tmp/page"
  while read -r opt; do
    grep -qE -- "(^|[^a-z-])$opt([^a-z-]|\$)" "$tmp/page" || fail "sampleconv.1 does not name $opt"
  done <"$tmp/opts"
  ;;
*)
  fail "unknown check $what"
  ;;
esac
echo "ok: $what"
