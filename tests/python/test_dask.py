"""The documented Dask recipe over the shared archive gives the batch command's table."""
import csv
import importlib.util
import os
import pathlib
import subprocess
import sys
import time

import pytest

from conftest import CLI

pytest.importorskip("dask")
pytest.importorskip("distributed")
EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "docs" / "examples"


def load_example(name):
    spec = importlib.util.spec_from_file_location(name, EXAMPLES / f"{name}.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_dask_table_equals_batch(shared, tmp_path):
    recipe = load_example("dask_archive")
    table, dask_seconds = recipe.run(shared, workers=2)
    started = time.perf_counter()
    subprocess.run([CLI, "batch", str(shared), "--jobs", "2", "--csv", str(tmp_path / "b.csv")],
                   capture_output=True)
    batch_seconds = time.perf_counter() - started
    rows = {r["file"]: r for r in csv.DictReader(open(tmp_path / "b.csv"))}
    done = table[table["error"] == ""]
    assert len(done) >= 5
    for _, r in done.iterrows():
        expected = float(rows[r["measurement"]]["mean_total_cms"])
        assert r["mean_total_cms"] == pytest.approx(expected, rel=1e-5), r["measurement"]
    print(f"dask (2 workers): {dask_seconds:.2f} s; vadora-cli batch --jobs 2: {batch_seconds:.2f} s")


def test_notebook_example_draws(shared, tmp_path):
    png = tmp_path / "example.png"
    env = dict(os.environ, MPLCONFIGDIR=str(tmp_path))
    out = subprocess.run([sys.executable,
                          str(EXAMPLES / "python_example.py"),
                          str(shared / "trdi/st-joseph-riverray/04180500_235.mmt"), str(png)],
                         capture_output=True, text=True, env=env)
    assert out.returncode == 0, out.stderr
    assert "mean discharge" in out.stdout
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
