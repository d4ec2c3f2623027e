#!/bin/sh
# Checks an installed tree as a user meets it: PREFIX/bin/vadora-cli and PREFIX/bin/vadora, with
# what they read at run time under PREFIX/share/vadora, found from where the programs are (the
# tree may have been moved since it was installed). EXAMPLE is a measurement to process.
#   check_tree.sh PREFIX EXAMPLE.mmt
set -eu
prefix=$1
example=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")  # absolute: some checks run elsewhere
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for f in bin/vadora-cli bin/vadora share/vadora/VadoraStylesheet_si.xsl \
         share/vadora/VadoraStylesheet_english.xsl share/vadora/Help/Vadora_Users.pdf \
         share/vadora/Help/Vadora_Tech.pdf share/vadora/Help/Vadora_About.pdf \
         share/applications/vadora.desktop share/mime/packages/vadora.xml \
         share/icons/hicolor/scalable/apps/vadora.svg share/icons/hicolor/48x48/apps/vadora.png \
         share/man/man1/vadora.1.gz share/man/man1/vadora-cli.1.gz \
         share/doc/vadora/LICENSE share/doc/vadora/README.md share/doc/vadora/user-guide.md; do
  [ -s "$prefix/$f" ] || fail "$f is missing"
done
head -c 5 "$prefix/share/vadora/Help/Vadora_Users.pdf" | grep -q '%PDF-' || fail "the user guide is not a PDF"

"$prefix/bin/vadora-cli" --version | grep -q '^Vadora [0-9]' || fail "vadora-cli --version"
# Processing and saving with the style sheet, which must come from the tree itself.
mkdir "$work/out"
"$prefix/bin/vadora-cli" process "$example" --save="$work/out/example_Vadora.mat" --stylesheet si \
  > "$work/result.json" 2> "$work/err" || { cat "$work/err"; fail "vadora-cli process --save"; }
python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); assert d["format_version"] == 1 and d["mean_total"] > 0, d' \
  "$work/result.json" || fail "the JSON result"
for f in example_Vadora.mat example_Vadora.xml VadoraStylesheet.xsl; do
  [ -s "$work/out/$f" ] || fail "$f was not saved"
done
cmp -s "$work/out/VadoraStylesheet.xsl" "$prefix/share/vadora/VadoraStylesheet_si.xsl" ||
  fail "the style sheet is not the tree's SI sheet"
if command -v xsltproc > /dev/null; then
  xsltproc "$work/out/VadoraStylesheet.xsl" "$work/out/example_Vadora.xml" > "$work/page.html" &&
    [ -s "$work/page.html" ] || fail "the summary does not render with its style sheet"
fi

# The window: help and version without a display, and one drawing on the offscreen platform.
"$prefix/bin/vadora" --help | grep -q -- '--screenshot' || fail "vadora --help"
"$prefix/bin/vadora" --version | grep -q '^Vadora [0-9]' || fail "vadora --version"
QT_QPA_PLATFORM=offscreen APPDATA="$work/settings" \
  "$prefix/bin/vadora" --screenshot "$work/window.png" "$example" 2> "$work/err" ||
  { cat "$work/err"; fail "vadora --screenshot"; }
head -c 8 "$work/window.png" | grep -q 'PNG' || fail "the screenshot is not a PNG"

if command -v desktop-file-validate > /dev/null; then
  desktop-file-validate "$prefix/share/applications/vadora.desktop" || fail "the desktop file"
fi
xmllint --noout "$prefix/share/mime/packages/vadora.xml" 2>/dev/null || ! command -v xmllint > /dev/null ||
  fail "the MIME types file"
# The Python module, where the system Python finds packages, with the tree's style sheets.
module=$(ls "$prefix"/lib/python3/dist-packages/vadora*.so 2> /dev/null | head -n 1)
if [ -n "$module" ] && [ -x /usr/bin/python3 ]; then
  (cd "$work" && PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 -c '
import sys, vadora
m = vadora.open(sys.argv[1])
assert m.mean_total > 0
m.save("py_Vadora.mat", stylesheet="english")
print("module", vadora.__version__)' "$example" > /dev/null 2> "$work/err") || { cat "$work/err"; fail "the Python module"; }
  cmp -s "$work/VadoraStylesheet.xsl" "$prefix/share/vadora/VadoraStylesheet_english.xsl" ||
    fail "the Python module's style sheet is not the tree's"
fi
echo "ok $prefix"
