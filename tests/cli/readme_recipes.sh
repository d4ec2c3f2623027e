#!/bin/sh
# The README's recipes for running beyond one machine, run as written: GNU parallel over an
# archive, one Slurm array task after another, then the merge. The archive is two generated
# measurements ("/archive" in the recipes is replaced by its folder; the Slurm tasks are run by
# setting SLURM_ARRAY_TASK_ID as the scheduler would). Exit 77 (skipped) without GNU parallel.
set -eu
cli=$1
readme=$2
command -v parallel > /dev/null || { echo "skipped: no GNU parallel"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/bin" "$dir/archive"
ln -s "$cli" "$dir/bin/vadora-cli"
PATH="$dir/bin:$PATH"
"$cli" synth "$dir/archive/one" --transects 2 > /dev/null
"$cli" synth "$dir/archive/two (b)" --transects 2 --seed 7 > /dev/null

# A recipe: the indented lines from its comment to the next blank line.
recipe() {
  awk -v head="$1" '
    index($0, "    # " head) == 1 { on = 1; next }
    on && /^[[:space:]]*$/ { exit }
    on { sub(/^    /, ""); print }' "$readme"
}
for head in "GNU parallel" "Slurm job array" "merge"; do
  [ -n "$(recipe "$head")" ] || { echo "the README has no recipe '$head'"; exit 1; }
done

cd "$dir"
recipe "GNU parallel" | sed "s|/archive|$dir/archive|" > parallel.sh
sh -e parallel.sh
recipe "merge" > merge.sh
sh -e merge.sh
python3 - all.csv 2 <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
assert len(rows) == int(sys.argv[2]), rows
for r in rows:
    assert not r["error"] and abs(float(r["mean_total_cms"]) - 135.0) < 1.35, r
PY

rm -rf rows all.csv
find "$dir/archive" -name '*.mmt' | sort > list.txt
recipe "Slurm job array" > task.sh
for id in 1 2; do SLURM_ARRAY_TASK_ID=$id sh -e task.sh; done
sh -e merge.sh
python3 - all.csv 2 <<'PY'
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
assert len(rows) == int(sys.argv[2]), rows
assert all(r["saved"].endswith("_Vadora.mat") for r in rows), rows
PY
echo "ok"
