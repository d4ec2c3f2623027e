"""The vadora module: the same numbers as the command line, transects as the NetCDF export and
the saved MATLAB file hold them, settings that change and come back, errors that name the file."""
import json
import subprocess

import numpy as np
import pytest

import vadora
from conftest import CLI, shared_measurements

xr = pytest.importorskip("xarray")


def cli_json(path, *args):
    out = subprocess.run([CLI, "process", str(path), *args], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


@pytest.mark.parametrize("path", shared_measurements(), ids=lambda p: p.name)
def test_numbers_equal_the_command_line(path):
    expected = cli_json(path)
    m = vadora.open(path)
    got = m.to_dict()
    assert m.mean_total == pytest.approx(expected["mean_total"], rel=0, abs=0)
    for key in ("summary", "uncertainty", "qa", "settings", "extrapolation", "moving_bed_tests"):
        assert got[key] == expected[key], key
    table = m.summary
    assert list(table["transect"])[-1] == "Mean"
    assert table["total"].iloc[-1] == pytest.approx(expected["mean_total"])
    assert m.uncertainty == expected["uncertainty"]


def test_generated_measurement_within_half_a_percent(tmp_path):
    truth = vadora.synth(tmp_path, seed=3, transects=2, gps=True)
    m = vadora.open(tmp_path / "synthetic.mmt")
    assert abs(m.mean_total / truth - 1) < 0.005
    assert m.summary["checked"].iloc[:2].tolist() == [True, True]


def test_settings_change_and_come_back(tmp_path):
    vadora.synth(tmp_path, transects=2)
    m = vadora.open(tmp_path / "synthetic.mmt")
    before, settings = m.mean_total, m.settings
    m.apply_settings({"WTExcludedDistance": 1.0})
    assert m.settings["WTExcludedDistance"] == 1.0
    # The top metre is then extrapolated rather than measured.
    assert m.mean_total != pytest.approx(before, rel=1e-4)
    m.apply_settings(settings)
    assert m.mean_total == pytest.approx(before, rel=1e-12)
    with pytest.raises(KeyError, match="NoSuchSetting"):
        m.apply_settings({"NoSuchSetting": 1})
    with pytest.raises(TypeError, match="WTbeamFilter"):
        m.apply_settings({"WTbeamFilter": "four"})


def test_bad_paths_name_the_file(tmp_path):
    with pytest.raises(OSError, match="no-such.mmt"):
        vadora.open(tmp_path / "no-such.mmt")
    (tmp_path / "empty").mkdir()
    with pytest.raises(OSError, match="empty"):
        vadora.open(tmp_path / "empty")
    foreign = tmp_path / "notes.txt"
    foreign.write_text("not a measurement")
    with pytest.raises(Exception, match="notes.txt"):
        vadora.open(foreign)
    with pytest.raises(ValueError, match="sometimes"):
        vadora.open(foreign, processing="sometimes")


def compare_to_netcdf(ds, nc_file, group):
    ref = xr.open_dataset(nc_file, group=group)
    assert set(ds.data_vars) == set(ref.data_vars)
    for name in ref.variables:
        a, b = ds[name], ref[name]
        assert a.dims == b.dims, name
        if np.issubdtype(b.dtype, np.floating):
            np.testing.assert_array_equal(a.values, b.values, err_msg=name)
        else:
            assert (a.values == b.values).all(), name
        for k, v in b.attrs.items():
            assert np.all(a.attrs[k] == v), (name, k)
    assert ds.attrs == ref.attrs


def test_transect_as_xarray_equals_the_exports(tmp_path):
    vadora.synth(tmp_path, transects=2, gps=True)
    m = vadora.open(tmp_path / "synthetic.mmt")
    nc = tmp_path / "m.nc"
    m.export(nc, format="netcdf")
    m.save(tmp_path / "m_Vadora.mat", stylesheet="si")
    assert (tmp_path / "VadoraStylesheet.xsl").is_file()
    sio = pytest.importorskip("scipy.io")
    saved = sio.loadmat(tmp_path / "m_Vadora.mat", squeeze_me=True, struct_as_record=False)["meas_struct"]
    for i, t in enumerate(m.transects):
        ds = t.to_xarray()
        assert ds.time.dtype.kind == "M"
        compare_to_netcdf(ds, nc, f"transect_{i + 1}")
        w = saved.transects[i].wVel
        np.testing.assert_array_equal(ds.water_velocity_east.values, w.uProcessed_mps.T)
        total = float(ds.q_top.sum() + ds.q_middle.sum() + ds.q_bottom.sum() + ds.q_left + ds.q_right)
        assert total == pytest.approx(float(ds.q_total_uncorrected), rel=1e-9)


def test_exports_and_report(tmp_path):
    vadora.synth(tmp_path, transects=2, gps=True)
    m = vadora.open(tmp_path / "synthetic.mmt")
    m.export(tmp_path / "e.csv")
    m.export(tmp_path / "e.geojson", format="geojson")
    m.report(tmp_path / "r.html")
    m.report(tmp_path / "r.pdf")
    assert (tmp_path / "e.csv").read_text().startswith("transect,ensemble,")
    assert json.loads((tmp_path / "e.geojson").read_text())["type"] == "FeatureCollection"
    assert (tmp_path / "r.html").read_text().count("<svg") == 4
    assert (tmp_path / "r.pdf").read_bytes().startswith(b"%PDF-")
    with pytest.raises(ValueError, match="shapefile"):
        m.export(tmp_path / "x", format="shapefile")


def test_oursin_and_saved_measurement_reopened(tmp_path):
    vadora.synth(tmp_path, transects=2)
    m = vadora.open(tmp_path / "synthetic.mmt")
    o = m.oursin(seed=7)
    assert o["contribution"]["total"] == pytest.approx(1.0)
    m.save(tmp_path / "s_Vadora.mat")
    again = vadora.open(tmp_path / "s_Vadora.mat")
    assert again.processing == m.processing
    assert again.mean_total == pytest.approx(m.mean_total, rel=1e-12)
