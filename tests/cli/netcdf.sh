#!/bin/sh
# NetCDF export read as its users read it (xarray, and ncdump when installed): the arrays equal the
# saved MATLAB file's, a transect without GPS has no positions, the ensemble discharges plus the
# edges make each total. Generated measurements always; St. Joseph and Houston Creek when the
# shared data are present. Skipped (77) without xarray.
# usage: netcdf.sh VADORA_CLI [SHARED_DATA]
set -u
cli=$1
shared=${2:-}
py=/usr/bin/python3
check=$(dirname "$0")/../support/check_netcdf.py
$py -c 'import xarray, scipy.io, netCDF4' 2>/dev/null || { echo "skipped: no xarray"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
run() {  # name, measurement
  "$cli" export "$2" --format netcdf --out "$dir/$1.nc" 2> "$dir/err" || { cat "$dir/err"; fail=1; return; }
  "$cli" process "$2" --save "$dir/$1_Vadora.mat" > /dev/null 2>&1 || { echo "$1: save failed"; fail=1; return; }
  printf '%s: ' "$1"
  $py "$check" "$dir/$1.nc" "$dir/$1_Vadora.mat" || fail=1
}
"$cli" synth "$dir/plain" --transects 2 > /dev/null && run plain "$dir/plain/synthetic.mmt"
"$cli" synth "$dir/gps" --transects 2 --gps > /dev/null && run gps "$dir/gps/synthetic.mmt"
$py -c "import xarray as xr; ds = xr.open_dataset('$dir/gps.nc', group='transect_1'); assert abs(float(ds.latitude.mean()) - 45) < 0.1; print('gps: positions near the generated river')" || fail=1
if [ -n "$shared" ] && [ -d "$shared" ]; then
  run st_joseph "$shared/trdi/st-joseph-riverray/04180500_235.mmt"
  run houston "$shared/sontek/houston-creek-m9"
fi
# A binary file needs a file name; a folder that does not exist is reported and leaves nothing.
"$cli" export "$dir/plain/synthetic.mmt" --format netcdf > /dev/null 2>&1
[ $? -eq 2 ] || { echo "netcdf to standard output: not a usage error"; fail=1; }
"$cli" export "$dir/plain/synthetic.mmt" --format netcdf --out "$dir/missing/x.nc" 2> "$dir/err"
[ $? -eq 1 ] && grep -q "x.nc" "$dir/err" || { echo "missing folder: no message"; cat "$dir/err"; fail=1; }
if command -v ncdump > /dev/null; then
  ncdump -h "$dir/gps.nc" | grep -q ':Conventions = "CF-1.8"' || { echo "ncdump: no CF attribute"; fail=1; }
fi
[ $fail -eq 0 ] && echo "netcdf: all good"
exit $fail
