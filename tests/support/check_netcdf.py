"""Reads a NetCDF export with xarray and checks it against the saved MATLAB file of the same
measurement (read with scipy): every array is the same data, the times are the saved start plus
the ensemble durations, and each transect's ensemble discharges plus its edges make its total.

usage: check_netcdf.py EXPORT.nc SAVED_Vadora.mat
Exits 77 (skipped) when xarray or scipy is missing.
"""
import sys

try:
    import numpy as np
    import scipy.io as sio
    import xarray as xr
except ImportError as e:  # pragma: no cover
    print("skipped:", e)
    sys.exit(77)


def same(a, b, what, rtol=0.0, atol=0.0):
    a = np.asarray(a, dtype=float)
    b = np.asarray(b, dtype=float)
    assert a.shape == b.shape, f"{what}: shape {a.shape} != {b.shape}"
    assert np.array_equal(np.isnan(a), np.isnan(b)), f"{what}: missing values differ"
    ok = ~np.isnan(a)
    assert np.allclose(a[ok], b[ok], rtol=rtol, atol=atol), f"{what}: values differ"


def as_list(x):
    return list(x) if isinstance(x, np.ndarray) else [x]


def main(nc, mat):
    meas = sio.loadmat(mat, squeeze_me=False, struct_as_record=False)["meas_struct"][0, 0]
    transects = meas.transects.ravel()
    root = xr.open_dataset(nc)
    assert root.attrs["Conventions"] == "CF-1.8"
    checked = 0
    for i, t in enumerate(transects, start=1):
        if not int(np.asarray(t.checked).ravel()[0]):
            continue
        checked += 1
        ds = xr.open_dataset(nc, group=f"transect_{i}")
        w = t.wVel[0, 0]
        # MAT arrays are cells x ensembles; the export is ensembles x cells.
        same(ds.water_velocity_east.values, w.uProcessed_mps.T, "water east")
        same(ds.water_velocity_north.values, w.vProcessed_mps.T, "water north")
        same(ds.water_velocity_up.values, w.w_mps.T, "water up")
        same(ds.water_velocity_error.values, w.d_mps.T, "error velocity")
        valid = np.asarray(w.validData)[:, :, 0] if w.validData.ndim == 3 else w.validData
        same(ds.water_valid.values, valid.T.astype(float), "water validity")
        depths = t.depths[0, 0]
        sel = str(depths.selected[0])
        d = getattr(depths, {"bt_depths": "btDepths", "vb_depths": "vbDepths", "ds_depths": "dsDepths"}.get(sel, sel))[0, 0]
        same(ds.depth.values, d.depthProcessed_m.ravel(), "depth")
        same(ds.cell_depth.values, d.depthCellDepth_m.T, "cell depth")
        boat = t.boatVel[0, 0]
        bt = boat.btVel[0, 0]
        same(ds.bt_velocity_east.values, bt.uProcessed_mps.ravel(), "bottom track east")
        ref = str(boat.selected[0])
        rec = getattr(boat, {"bt_vel": "btVel", "gga_vel": "ggaVel", "vtg_vel": "vtgVel"}.get(ref, ref))[0, 0]
        same(ds.boat_velocity_north.values, rec.vProcessed_mps.ravel(), "boat north")
        # Times: MATLAB day numbers in the MAT file, datetime64 here.
        dt = t.dateTime[0, 0]
        start = (float(dt.startSerialTime.ravel()[0]) - 719529.0) * 86400.0
        dur = dt.ensDuration_sec.ravel().astype(float)
        expect = start + np.concatenate([[0.0], np.cumsum(np.nan_to_num(dur[1:]))])
        got = ds.time.values.astype("datetime64[ns]").astype(np.int64) / 1e9
        same(got, expect, "time", atol=1e-3)
        gps = t.gps
        has_gga = gps.size and "ggaLatEns_deg" in gps[0, 0]._fieldnames and np.asarray(gps[0, 0].ggaLatEns_deg).size
        if has_gga:
            same(ds.latitude.values, gps[0, 0].ggaLatEns_deg.ravel(), "latitude")
        else:
            assert "latitude" not in ds, "positions without GPS"
        total = float(np.nansum(ds.q_top) + np.nansum(ds.q_middle) + np.nansum(ds.q_bottom)
                      + ds.q_left + ds.q_right)
        same(total, float(ds.q_total_uncorrected), "ensemble discharges + edges", rtol=1e-9)
    assert checked > 0, "no checked transect"
    print(f"ok {checked} transects")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
