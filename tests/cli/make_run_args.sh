#!/bin/sh
# `make run ARGS=...` hands the program the file names as the user wrote them: one name with
# spaces and parentheses as it stands, several names quoted, none the example measurement. The
# program is replaced by a script that prints its arguments (make's build step is skipped).
set -eu
src=$1
fb=$(mktemp -d)
trap 'rm -rf "$fb"' EXIT
mkdir -p "$fb/src/app" "$fb/d (b)"
touch "$fb/d (b)/Group8 (b)_0.mmt" "$fb/d (b)/Group 8_0.mmt" "$fb/d (b)/a 1.mat" "$fb/d (b)/a 2.mat"
printf '#!/bin/sh\nfor a in "$@"; do echo "arg:$a"; done\n' > "$fb/src/app/vadora"
chmod +x "$fb/src/app/vadora"
run() { make -s -C "$src" -o build -o deps run BUILD="$fb" "$@"; }
expect() {
  [ "$1" = "$2" ] || { printf 'expected:\n%s\ngot:\n%s\n' "$2" "$1"; exit 1; }
}
expect "$(run ARGS="$fb/d (b)/Group8 (b)_0.mmt")" "arg:$fb/d (b)/Group8 (b)_0.mmt"
expect "$(run ARGS="$fb/d (b)/Group 8_0.mmt")" "arg:$fb/d (b)/Group 8_0.mmt"
expect "$(run ARGS="'$fb/d (b)/a 1.mat' '$fb/d (b)/a 2.mat'")" "arg:$fb/d (b)/a 1.mat
arg:$fb/d (b)/a 2.mat"
expect "$(run)" "arg:$fb/example/synthetic.mmt"
echo ok
