#!/bin/sh
# The measurement report as its readers meet it: the HTML page holds everything it shows (four
# graphs inline, no scripts, no files or sites to fetch) and gives the generated channel's
# discharge within 0.5 % of its truth; the PDF opens without a complaint from poppler and says
# the same; a batch with --report links a report for each measurement from its index.
# usage: report.sh VADORA_CLI
set -u
cli=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
truth=$("$cli" synth "$dir/m" --transects 2 --gps | sed -n 's/^true discharge \([0-9.]*\).*/\1/p')
"$cli" report "$dir/m/synthetic.mmt" --html "$dir/r.html" --pdf "$dir/r.pdf" > "$dir/out" 2> "$dir/err" ||
  { cat "$dir/err"; exit 1; }
python3 - "$dir/r.html" "$truth" <<'PY' || fail=1
import re, sys
from html.parser import HTMLParser
page = open(sys.argv[1], encoding="utf-8").read()
truth = float(sys.argv[2])
class Scan(HTMLParser):
    def __init__(self):
        super().__init__(); self.tags = {}; self.outside = []
    def handle_starttag(self, tag, attrs):
        self.tags[tag] = self.tags.get(tag, 0) + 1
        for k, v in attrs:
            if k in ("src", "href") or (v and ("http:" in v or "https:" in v) and k != "xmlns"):
                self.outside.append((tag, k, v))
s = Scan(); s.feed(page)
assert s.tags.get("svg") == 4, s.tags.get("svg")
assert "script" not in s.tags and "link" not in s.tags, s.tags
assert not s.outside, s.outside
assert "<?xml-stylesheet" not in page
mean = float(re.search(r"Mean discharge</td><td>([0-9.]+)", page).group(1))
assert abs(mean / truth - 1) < 0.005, (mean, truth)
assert page.count("<li") >= 1
print("html: ok", mean)
PY
if command -v pdftotext > /dev/null; then
  pdfinfo "$dir/r.pdf" > "$dir/info" 2> "$dir/pdferr" && [ ! -s "$dir/pdferr" ] && grep -q "^Pages: *[1-9]" "$dir/info" ||
    { echo "pdfinfo:"; cat "$dir/pdferr"; fail=1; }
  pdftotext -layout "$dir/r.pdf" - 2> "$dir/pdferr" | tr -s ' \n' ' ' > "$dir/text"
  mean=$(sed -n 's#.*Mean discharge</td><td>\([0-9.]*\).*#\1#p' "$dir/r.html")
  grep -q "Mean discharge $mean m" "$dir/text" && [ ! -s "$dir/pdferr" ] || { echo "pdf: no mean discharge $mean"; fail=1; }
  grep -q "Processing settings" "$dir/text" || { echo "pdf: no settings"; fail=1; }
fi
# Batch: a report per measurement and an index linking each one that exists.
"$cli" synth "$dir/a/b" --transects 2 > /dev/null
"$cli" batch "$dir/m" "$dir/a" --csv "$dir/rows.csv" --report "$dir/reports" 2> /dev/null || fail=1
python3 - "$dir/reports" <<'PY' || fail=1
import os, re, sys, urllib.parse
d = sys.argv[1]
index = open(os.path.join(d, "index.html"), encoding="utf-8").read()
links = [urllib.parse.unquote(h) for h in re.findall(r'href="([^"]+)"', index)]
assert len(links) == 2, links
assert len(set(links)) == 2, links  # two measurements named alike get two files
for h in links:
    assert os.path.isfile(os.path.join(d, h)), h
print("batch reports: ok", links)
PY
# A folder that cannot hold the page: a message naming it, nothing written.
"$cli" report "$dir/m/synthetic.mmt" --html "$dir/missing/r.html" > /dev/null 2> "$dir/err"
[ $? -eq 1 ] && grep -q "r.html" "$dir/err" || { echo "missing folder:"; cat "$dir/err"; fail=1; }
[ $fail -eq 0 ] && echo "report: all good"
exit $fail
