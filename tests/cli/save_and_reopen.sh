#!/bin/sh
# The command-line round trip: process and save a measurement (MAT file, XML summary, style
# sheet), reopen the saved file as saved and reprocessed, and export its ship tracks; the mean
# discharge printed each time must be the same. Exit 77 (skipped) without the shared data.
set -eu
cli=$1
data=$2
meas="$data/trdi/sauer-2019-05-13-morning/sauerbridge_group4.mmt"
[ -f "$meas" ] || exit 77
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mean() { sed -n 's/.*"mean_total":\([^,}]*\).*/\1/p'; }
q0=$("$cli" process "$meas" --save "$dir/out_Vadora" --stylesheet english 2>"$dir/err" | mean)
grep -q "saved $dir/out_Vadora.mat and $dir/out_Vadora.xml" "$dir/err"
for f in out_Vadora.mat out_Vadora.xml VadoraStylesheet.xsl; do [ -s "$dir/$f" ] || { echo "missing $f"; exit 1; }; done
grep -q 'name="units">English<' "$dir/VadoraStylesheet.xsl"
ls -a "$dir" | grep -q '\.tmp$' && { echo "temporary file left"; exit 1; }
q1=$("$cli" process "$dir/out_Vadora.mat" | mean)
q2=$("$cli" process "$dir/out_Vadora.mat" --proc default | mean)
[ "$q0" = "$q1" ] || { echo "as saved: $q1, processed: $q0"; exit 1; }
[ "$q0" = "$q2" ] || { echo "reprocessed: $q2, processed: $q0"; exit 1; }
# A saved file cannot be given the processing of a WinRiver II file.
if "$cli" process "$dir/out_Vadora.mat" --proc original 2>"$dir/err2"; then exit 1; fi
grep -q "unknown processing 'original'" "$dir/err2"
# No GGA in this measurement: the export says so.
if "$cli" kml "$dir/out_Vadora.mat" --out "$dir/t.kml" 2>"$dir/err3"; then exit 1; fi
grep -q "no checked transect has GGA positions" "$dir/err3"
echo "ok $q0"
