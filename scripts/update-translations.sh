#!/usr/bin/env bash
# Brings the English translation up to date with the texts of the sources (lupdate), keeping
# every translation made so far:
#
#   bash scripts/update-translations.sh [TS_FILE]     (default res/ketrin_en.ts)
#
# A new English text gets itself as its translation; a new Chinese text stays unfinished until
# someone translates it (Qt Linguist, or by hand in the file), and the translation test names it
# until then. LUPDATE may name the lupdate program (default Qt 6's).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ts=$(realpath -m "${1:-$root/res/ketrin_en.ts}")
cd "$root"

lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
[ -x "$lupdate" ] || lupdate=$(command -v lupdate6 || command -v lupdate)

# Every folder with program sources; the tests and benchmarks show no texts to the operator.
folders=()
for d in */; do
  d=${d%/}
  case "$d" in build | build-* | tests | bench | scripts | cmake) continue ;; esac
  compgen -G "$d/*.cpp" >/dev/null || compgen -G "$d/*.h" >/dev/null || continue
  folders+=("$d")
done

"$lupdate" -silent -no-obsolete -locations none -source-language zh_CN -target-language en \
  -extensions cpp,h -I . "${folders[@]}" -ts "$ts"

# English source texts are their own translation (a source with no CJK character in it), also
# where lupdate offers the translation of a similar old text.
perl -CSD -0pi -e '
  s{<source>([^<]*)</source>(\s*)(<translation type="unfinished">[^<]*</translation>)}{
    my ($s, $w, $t) = ($1, $2, $3);
    $s =~ /[\x{3000}-\x{303f}\x{3400}-\x{9fff}\x{ff00}-\x{ffef}]/
      ? "<source>$s</source>$w$t"
      : "<source>$s</source>$w<translation>$s</translation>"
  }ge' "$ts"

unfinished=$(grep -c 'type="unfinished"' "$ts" || true)
echo "$ts: ${unfinished} text(s) still to translate."
