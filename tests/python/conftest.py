"""Shared fixtures: the module under test, the command-line tool and the shared real data."""
import os
import pathlib

import pytest

SHARED = pathlib.Path(os.environ.get("VADORA_SHARED_DATA", "/nonexistent"))
CLI = os.environ.get("VADORA_CLI", "vadora-cli")

# Every measurement of the shared archive that opens (the PD0-only folders hold none).
TRDI = ["trdi/st-joseph-riverray/04180500_235.mmt"]
RIVERSURVEYOR = ["sontek/houston-creek-m9", "sontek/sauer-2019-05-15-afternoon-m9"]


def shared_measurements():
    if not SHARED.is_dir():
        return []
    found = [SHARED / p for p in TRDI + RIVERSURVEYOR if (SHARED / p).exists()]
    found += sorted(p for p in SHARED.rglob("*.mmt") if p not in found)
    return found


@pytest.fixture
def shared():
    if not SHARED.is_dir():
        pytest.skip("shared data absent")
    return SHARED
