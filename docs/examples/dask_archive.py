"""Process an archive of measurements with Dask and gather one table.

    python3 dask_archive.py ARCHIVE [--scheduler tcp://HOST:8786] [--workers N] [--csv OUT.csv]

Every WinRiver II measurement (.mmt), saved measurement (*_Vadora.mat) and folder of RiverSurveyor
transects under ARCHIVE is one task: a worker opens it with the default processing and returns
its summary. Without --scheduler a local cluster of N worker processes runs on this machine; with
it, the same code runs on a Dask cluster of many machines (each worker needs the vadora module and
the archive at the same path).
"""
import argparse
import pathlib
import time

import pandas as pd
from dask import bag
from dask.distributed import Client, LocalCluster


def find_measurements(root):
    root = pathlib.Path(root)
    found = sorted(root.rglob("*.mmt")) + sorted(root.rglob("*_Vadora.mat"))
    # A folder of RiverSurveyor transect exports is one measurement.
    folders = {p.parent for p in root.rglob("*.mat") if not p.name.lower().endswith("_vadora.mat")}
    return [str(p) for p in found + sorted(folders)]


def summarise(path):
    import vadora  # imported on the worker

    try:
        m = vadora.open(path)
        table = m.summary
        checked = table[table["checked"] == True]  # noqa: E712 (the Mean row holds None)
        return pd.DataFrame([{
            "measurement": path,
            "station": m.station_name,
            "transects": len(checked),
            "start_time": checked["start_time"].min(),
            "mean_total_cms": m.mean_total,
            "uncertainty_95_percent": (m.uncertainty or {}).get("total_95_user"),
            "error": "",
        }])
    except Exception as e:  # a measurement that fails is a row, not the end of the run
        return pd.DataFrame([{"measurement": path, "error": str(e)}])


def run(archive, scheduler=None, workers=2):
    paths = find_measurements(archive)
    if scheduler:
        client = Client(scheduler)
    else:
        client = Client(LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                     dashboard_address=None))
    with client:
        started = time.perf_counter()
        parts = bag.from_sequence(paths, npartitions=max(1, len(paths))).map(summarise).compute()
        seconds = time.perf_counter() - started
    table = pd.concat(parts, ignore_index=True).sort_values("measurement", ignore_index=True)
    return table, seconds


if __name__ == "__main__":
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("archive")
    ap.add_argument("--scheduler")
    ap.add_argument("--workers", type=int, default=2)
    ap.add_argument("--csv")
    a = ap.parse_args()
    table, seconds = run(a.archive, a.scheduler, a.workers)
    print(table.to_string(index=False))
    print(f"{len(table)} measurements in {seconds:.2f} s")
    if a.csv:
        table.to_csv(a.csv, index=False)
