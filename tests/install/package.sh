#!/usr/bin/env bash
# The Debian packages, built by CPack from BUILD into a temporary folder and
# checked without installing them:
#   package.sh STAGE BUILD SRC VERSION STATIC
# their names and control fields, their contents against the staged tree,
# the install checks on both unpacked into one root, and lintian.
set -euo pipefail
stage=$1 build=$2 src=$3 version=$4 static=$5
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/sample-package.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
(cd "$tmp/out" && ls ./*.deb | sed 's|^\./||' | LC_ALL=C sort) >"$tmp/debs"
printf '%s\n' "sample_${version}_$arch.deb" "sampleconv_${version}_$arch.deb" |
  diff -u - "$tmp/debs" || fail "not the two packages of version $version"
deb() { echo "$tmp/out/${1}_${version}_$arch.deb"; }
field() { dpkg-deb -f "$(deb "$1")" "$2"; }

for pkg in sampleconv sample; do
  [ "$(field $pkg Version)" = "$version" ] || fail "$pkg: version $(field $pkg Version), not $version"
  case $(field $pkg Depends) in *-dev*) fail "$pkg depends on a -dev package" ;; esac
done
# The dialog program's dependencies are what it links; the converter's are
# none where it is linked statically, and never Qt.
deps=$(field sample Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
  case ", $deps" in *", $lib "*) ;; *) fail "sample does not depend on $lib: $deps" ;; esac
done
case $deps in *sampleconv*) fail "sample depends on sampleconv" ;; esac
deps=$(field sampleconv Depends)
case $deps in *qt*) fail "sampleconv depends on Qt: $deps" ;; esac
[ "$static" = 0 ] || [ -z "$deps" ] || fail "the static converter depends on $deps"
[ "$(field sampleconv Recommends)" = libsoxr0 ] || fail "sampleconv does not recommend libsoxr0, which --quality opens"

# What each package holds, with its man pages uncompressed and without what
# only a package carries (its copyright, changelog and lintian overrides),
# is its share of the staged tree: the converter's files to sampleconv.
for pkg in sampleconv sample; do
  dpkg-deb --contents "$(deb $pkg)" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' >"$tmp/$pkg.all"
  for own in "usr/share/doc/$pkg/copyright" "usr/share/doc/$pkg/changelog.gz"; do
    grep -qx "$own" "$tmp/$pkg.all" || fail "$pkg has no $own"
  done
  grep -vE "^usr/share/(doc/$pkg/(copyright|changelog\.gz)|lintian/overrides/$pkg)\$" "$tmp/$pkg.all" |
    sed -E 's|^(usr/share/man/.*)\.gz$|\1|' | LC_ALL=C sort >"$tmp/$pkg.files"
done
(cd "$stage" && find . -mindepth 1 ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$tmp/staged"
grep sampleconv "$tmp/staged" | diff -u - "$tmp/sampleconv.files" || fail "sampleconv holds other files than the staged converter's"
grep -v sampleconv "$tmp/staged" | diff -u - "$tmp/sample.files" || fail "sample holds other files than the staged dialog program's"
# The metainfo names as its programs only those its package holds.
sed -n 's|.*<binary>\(.*\)</binary>.*|usr/bin/\1|p' "$stage/usr/share/metainfo/"*.metainfo.xml | while read -r prog; do
  grep -qx "$prog" "$tmp/sample.files" || fail "the metainfo names $prog, which the package sample does not hold"
done
grep -q '^usr/share/man/.*\.[0-9]$' "$tmp/sampleconv.all" "$tmp/sample.all" && fail "an uncompressed man page"

# Both unpacked into one root pass the checks the staged tree passes.
for pkg in sampleconv sample; do dpkg-deb -x "$(deb $pkg)" "$tmp/root"; done
for what in desktop metainfo mime man; do
  "$src/tests/install/check.sh" "$what" "$tmp/root" "$src/tests/install" || fail "the unpacked packages fail the $what check"
done
[ "$("$tmp/root/usr/bin/sampleconv" --version)" = "sampleconv $version" ] || fail "sampleconv --version is not $version"
for page in sample sampleconv; do
  zcat "$tmp/root/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH .* \"sample $version\"" || fail "$page.1 is not of version $version"
done
zcat "$tmp/root/usr/share/doc/sample/changelog.gz" | head -1 | grep -qF "sample ($version)" || fail "the changelog is not of version $version"

# No error or warning, and no override that no longer applies.
lintian --fail-on error,warning --display-info "$tmp/out"/*.deb >"$tmp/lintian" 2>&1 ||
  { cat "$tmp/lintian" >&2; fail "lintian"; }
grep -E '^[EW]: |unused-override' "$tmp/lintian" && fail "lintian"
echo "ok: packages"
