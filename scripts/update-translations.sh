#!/usr/bin/env bash
# Brings res/ketrin_en.ts up to date with the texts of the sources (lupdate), keeping every
# translation made so far. A new English text gets itself as its translation; a new Chinese
# text stays unfinished until someone translates it (Qt Linguist, or by hand in the file), and
# the translation test names it until then.
set -euo pipefail
cd "$(dirname "$0")/.."

lupdate=$(command -v lupdate || true)
[ -n "$lupdate" ] || lupdate=/usr/lib/qt6/bin/lupdate

# Every folder with program sources; the tests and benchmarks show no texts to the operator.
mapfile -t folders < <(find . -mindepth 1 -maxdepth 1 -type d \
  ! -name '.*' ! -name build ! -name 'build-*' ! -name tests ! -name bench ! -name scripts ! -name cmake \
  -exec sh -c 'ls "$1"/*.cpp "$1"/*.h >/dev/null 2>&1' _ {} \; -print | sed 's|^\./||' | sort)

"$lupdate" -silent -no-obsolete -locations none -source-language zh_CN -target-language en \
  -extensions cpp,h -I . "${folders[@]}" -ts res/ketrin_en.ts

# English source texts are their own translation.
python3 - res/ketrin_en.ts <<'PY'
import re, sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
cjk = re.compile(r"[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]")
def fill(m):
    source = m.group(1)
    raw = re.sub(r"&[a-z]+;|&#x?[0-9a-fA-F]+;", "", source)
    if cjk.search(raw):
        return m.group(0)
    return "<source>%s</source>\n        <translation>%s</translation>" % (source, source)
text = re.sub(r'<source>([^<]*)</source>\s*<translation type="unfinished"></translation>', fill, text)
open(path, "w", encoding="utf-8").write(text)
PY

unfinished=$(grep -c 'type="unfinished"' res/ketrin_en.ts || true)
echo "res/ketrin_en.ts: ${unfinished} text(s) still to translate."
