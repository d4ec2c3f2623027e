#!/bin/sh
# Batch processing: over the WinRiver II measurements of the shared data it gives the same mean
# totals as processing each file on its own (exit 77, skipped, without the shared data); a folder
# with a corrupt and an unreadable measurement beside a good one reports both in their rows,
# processes the good one and exits 1; --save writes beside each measurement; a link back up the
# tree adds nothing; station names that look like formulas are quoted; unwritable outputs stop
# the batch before it starts.
set -eu
cli=$1
data=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# A good measurement (generated), a corrupt measurement file and one that cannot be read.
"$cli" synth "$dir/archive/good" --transects 2 > /dev/null
# A station name a spreadsheet would take for a formula, and a link back up the tree.
sed -i 's|<Name>Synthetic channel</Name>|<Name>=1+2</Name>|' "$dir/archive/good/synthetic.mmt"
ln -s .. "$dir/archive/good/again"
mkdir -p "$dir/archive/bad"
printf '<WinRiver><Project' > "$dir/archive/bad/corrupt.mmt"
ln -s "$dir/nowhere.mmt" "$dir/archive/bad/gone.mmt"
# Ensemble files without the measurement file that names them: reported, not passed over.
mkdir -p "$dir/archive/orphan"
cp "$dir/archive/good/"*.PD0 "$dir/archive/orphan/"
if "$cli" batch "$dir/archive" --save --jobs 2 --csv "$dir/rows.csv" --json "$dir/rows.json" 2>"$dir/err"; then
  echo "a failed measurement must give exit status 1"; exit 1
fi
python3 - "$dir/rows.json" "$dir/rows.csv" <<'PY'
import csv, json, sys
doc = json.load(open(sys.argv[1]))
assert doc["format_version"] == 1, doc
rows = doc["rows"]
assert len(rows) == 4, rows
by = {r["file"].rsplit("/", 1)[-1]: r for r in rows}
assert "no measurement file (.mmt)" in by["orphan"]["error"], by["orphan"]
assert by["corrupt.mmt"]["error"], by["corrupt.mmt"]
assert by["gone.mmt"]["error"], by["gone.mmt"]
good = by["synthetic.mmt"]
assert good["error"] is None and good["checked_transects"] == 2, good
assert abs(good["mean_total_cms"] - 135.0) < 0.01 * 135.0, good
assert good["qa_transects"] in ("good", "caution", "warning"), good
# What an archive filters on: when, with what, how good, by which program.
assert good["date"] == "2026-06-15" and good["start_time"] < good["end_time"], good
assert good["instrument"] and good["program_version"].startswith("Vadora "), good
statuses = [good[k] for k in good if k.startswith("qa_") and k != "qa_attention"]
worst = "warning" if "warning" in statuses else "caution" if "caution" in statuses else "good"
assert good["worst_qa"] == worst, good
assert good["qa_attention"].split(";") == [k[3:] for k in good if k.startswith("qa_") and k != "qa_attention" and good[k] in ("caution", "warning")], good
reader = csv.DictReader(open(sys.argv[2]))
table = {r["file"].rsplit("/", 1)[-1]: r for r in reader}
# The JSON rows have the CSV's columns, in its order.
assert list(good.keys()) == reader.fieldnames, (list(good.keys()), reader.fieldnames)
assert len(table) == 4, table
assert abs(float(table["synthetic.mmt"]["mean_total_cms"]) - good["mean_total_cms"]) < 1e-6, table
assert table["gone.mmt"]["error"], table
assert table["synthetic.mmt"]["station"] == "'=1+2", table
PY
# Outputs that cannot be written are refused before any processing.
if "$cli" batch "$dir/archive" --json /nonexistent-folder/rows.json > /dev/null 2>"$dir/err"; then
  echo "an output folder that does not exist must give exit status 1"; exit 1
fi
grep -q "^vadora-cli: batch: /nonexistent-folder/rows.json: cannot be saved" "$dir/err" ||
  { cat "$dir/err"; exit 1; }
# "-" writes the JSON to standard output, alone.
"$cli" batch "$dir/archive/good/synthetic.mmt" --json=- 2>/dev/null |
  python3 -c 'import json, sys; d = json.load(sys.stdin); assert d["format_version"] == 1 and len(d["rows"]) == 1, d'
[ -s "$dir/archive/good/synthetic_Vadora.mat" ] && [ -s "$dir/archive/good/synthetic_Vadora.xml" ] ||
  { echo "--save wrote nothing"; exit 1; }

# --oursin adds the Oursin model's 95 % uncertainty: the same as `process --oursin` gives.
"$cli" batch "$dir/archive/good/synthetic.mmt" --oursin --json "$dir/o.json" > /dev/null 2>&1
"$cli" process "$dir/archive/good/synthetic.mmt" --oursin > "$dir/o_one.json" 2> /dev/null
python3 - "$dir/o.json" "$dir/o_one.json" <<'PY'
import json, sys
row = json.load(open(sys.argv[1]))["rows"][0]
one = json.load(open(sys.argv[2]))
assert row["oursin_95_percent"] is not None and row["oursin_95_percent"] > 0, row
assert abs(row["oursin_95_percent"] - one["oursin"]["total_95"]) < 5e-4, (row["oursin_95_percent"], one["oursin"]["total_95"])
PY

# Progress: one line per finished measurement when standard error is not a terminal.
"$cli" batch "$dir/archive/good" --csv "$dir/p.csv" 2> "$dir/progress" > /dev/null
grep -q "^vadora-cli: batch: [12]/2 .*synthetic.mmt ([0-9.]* s)$" "$dir/progress" || { cat "$dir/progress"; exit 1; }
[ ! -e "$dir/p.csv.partial" ] || { echo "the partial file stays after a finished run"; exit 1; }

# An interrupted run leaves OUT.csv.partial with the rows it finished; --resume keeps them and
# processes only the rest. Here the partial holds the good measurement's row (with a marker in
# its seconds column), so only the two others are processed again.
"$cli" synth "$dir/two/a" --transects 2 > /dev/null
"$cli" synth "$dir/two/b" --transects 2 --seed 5 > /dev/null
"$cli" batch "$dir/two" --csv "$dir/two.csv" 2> /dev/null
{ head -n 1 "$dir/two.csv"; grep "/two/a/" "$dir/two.csv" | sed 's/,\([0-9.]*\),\([^,]*\),$/,999.000,\2,/'; } > "$dir/r.csv.partial"
grep -q ",999.000," "$dir/r.csv.partial" || { cat "$dir/r.csv.partial"; exit 1; }
"$cli" batch "$dir/two" --csv "$dir/r.csv" --resume 2> "$dir/resume.err" > /dev/null
grep -q "resuming: 1 measurement(s) already done, 1 to go" "$dir/resume.err" || { cat "$dir/resume.err"; exit 1; }
[ "$(grep -c synthetic.mmt "$dir/r.csv")" = 2 ] || { cat "$dir/r.csv"; exit 1; }
grep "/two/a/" "$dir/r.csv" | grep -q ",999.000," || { echo "the finished row was processed again"; cat "$dir/r.csv"; exit 1; }
[ ! -e "$dir/r.csv.partial" ] || { echo "the partial file stays after the resumed run"; exit 1; }
# Run again: everything is done, nothing is processed, the rows stay.
"$cli" batch "$dir/two" --csv "$dir/r.csv" --resume 2> "$dir/resume.err" > /dev/null
grep -q "resuming: 2 measurement(s) already done, 0 to go" "$dir/resume.err" || { cat "$dir/resume.err"; exit 1; }
[ "$(grep -c synthetic.mmt "$dir/r.csv")" = 2 ] || { cat "$dir/r.csv"; exit 1; }

# The shared WinRiver II measurements: the same totals as one by one.
[ -d "$data/trdi" ] || { echo "ok (no shared data)"; exit 77; }
"$cli" batch "$data/trdi" --json "$dir/trdi.json" > /dev/null 2>&1
for f in "$data"/trdi/*/*.mmt; do
  "$cli" process "$f" > "$dir/one.json"
  python3 - "$dir/trdi.json" "$dir/one.json" "$f" <<'PY'
import json, sys
rows = {r["file"]: r for r in json.load(open(sys.argv[1]))["rows"]}
one = json.load(open(sys.argv[2]))
row = rows[sys.argv[3]]
assert row["error"] is None, row
assert abs(row["mean_total_cms"] - one["mean_total"]) <= 1e-9 * abs(one["mean_total"]), (row["mean_total_cms"], one["mean_total"])
PY
done

# One RiverSurveyor transect file named on its own: saved beside it under its name.
h="$data/sontek/houston-creek-m9"
if [ -d "$h" ]; then
  mkdir -p "$dir/one"
  cp "$h/20180222134633r.mat" "$dir/one/"
  "$cli" batch "$dir/one/20180222134633r.mat" --save > /dev/null 2> "$dir/one.err" || { cat "$dir/one.err"; exit 1; }
  [ -s "$dir/one/20180222134633r_Vadora.mat" ] || { ls "$dir/one"; echo "single transect not saved beside it"; exit 1; }
fi
echo "ok"
