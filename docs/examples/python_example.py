"""Vadora from Python: open a measurement, print its summary, and draw the ship tracks and the
water speed of the first transect into a PNG.

    python3 python_example.py MEASUREMENT [OUT.png]

MEASUREMENT is a WinRiver II .mmt file, a folder of RiverSurveyor transects or a saved
*_Vadora.mat. Without the build installed, run it with PYTHONPATH=build/python.
"""
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no window
import matplotlib.pyplot as plt
import numpy as np

import vadora

measurement = sys.argv[1]
out = sys.argv[2] if len(sys.argv) > 2 else "vadora_example.png"

m = vadora.open(measurement)
print(m.station_name, f"mean discharge {m.mean_total:.3f} m3/s")
print(m.summary[["transect", "start_time", "total", "top", "middle", "bottom", "left", "right"]]
      .to_string(index=False, float_format="{:.3f}".format))

fig, (tracks, contour) = plt.subplots(1, 2, figsize=(13, 5), gridspec_kw={"width_ratios": [1, 1.6]})

# Ship tracks: the track of every checked transect, by its navigation reference.
for t in m.transects:
    if not t.checked:
        continue
    ds = t.to_xarray()
    tracks.plot(ds.track_x, ds.track_y, label=t.file_name[:30])
tracks.set_aspect("equal", adjustable="datalim")
tracks.set_xlabel("Distance east (m)")
tracks.set_ylabel("Distance north (m)")
tracks.set_title("Ship tracks")
tracks.legend(fontsize=7)

# Water speed of the first checked transect, by ensemble and cell depth, with the bed.
first = next(t for t in m.transects if t.checked)
ds = first.to_xarray().where(lambda d: d.in_transect == 1, drop=True)
speed = np.hypot(ds.water_velocity_east, ds.water_velocity_north)
# One depth per cell (the cells keep their depths within a transect of most instruments).
z = np.nanmedian(ds.cell_depth.values, axis=0)
mesh = contour.pcolormesh(np.arange(ds.sizes["ensemble"]), z, speed.values.T, shading="nearest", cmap="viridis")
contour.plot(np.arange(ds.sizes["ensemble"]), ds.depth, color="k", linewidth=1)
contour.invert_yaxis()
contour.set_xlabel("Ensemble (in transect)")
contour.set_ylabel("Depth (m)")
contour.set_title(f"Water speed, {first.file_name[:30]}")
fig.colorbar(mesh, ax=contour, label="Speed (m/s)")

fig.tight_layout()
fig.savefig(out, dpi=100)
print("wrote", out)
