"""trackmill.prepare against trackmill-prepare."""

import os

import numpy as np
import pytest

import trackmill
from conftest import run

CASES = [
    ("tone.sdif", {}, []),
    ("rbep.sdif", {"max_partials": 2, "fade": 3}, ["--fade=3", "--max-partials=2"]),
    ("rbep.sdif", {"exact": True, "from_": 0.05, "to": 0.15}, ["--exact", "--from=0.05", "--to=0.15"]),
    ("mixed.sdif", {"band": (400, 500)}, ["--band=400-500"]),
    ("cut.sdif", {"salvage": True}, ["--salvage"]),
]


@pytest.mark.parametrize("name,options,args", CASES)
def test_prepare_writes_and_reports_what_the_program_does(inputs, tmp_path, monkeypatch, name,
                                                          options, args):
    monkeypatch.chdir(tmp_path)
    status, out, err = run("trackmill-prepare", *args, inputs / name, "out.sdif")
    assert (status, err) == (0, b"")
    prepared = trackmill.prepare(inputs / name, **options)
    assert prepared.sdif == (tmp_path / "out.sdif").read_bytes()
    assert os.fsencode(str(prepared.report)) == out.replace(b"out.sdif", b"<memory>")
    # Bytes are named <bytes> in the file's table and the report.
    of_bytes = trackmill.prepare((inputs / name).read_bytes(), **options)
    assert len(of_bytes.partials) == len(prepared.partials)
    assert all(np.array_equal(a, b) for a, b in zip(of_bytes.partials, prepared.partials))
    assert str(of_bytes.report).splitlines()[1:] == str(prepared.report).splitlines()[1:]
    slots = trackmill.read_sdif(prepared.sdif)
    assert len(prepared.partials) == len(set(slots.indices))
    assert np.array_equal(np.concatenate(prepared.partials),
                          np.concatenate([slots.partials[k] for k in
                                          sorted(range(len(slots.partials)),
                                                 key=lambda k: slots.indices[k])]))


def test_prepare_raises_with_the_programs_messages(inputs, tmp_path):
    for source, options, args, error in [
        (inputs / "tone.sdif", {"max_partials": 0}, ["--max-partials=0"], trackmill.OptionError),
        (inputs / "tone.sdif", {"bogus": 1}, ["--bogus"], trackmill.OptionError),
        (inputs / "cut.sdif", {}, [], trackmill.BadFileError),
        (tmp_path / "missing.sdif", {}, [], trackmill.SystemFailureError),
    ]:
        with pytest.raises(error) as raised:
            trackmill.prepare(source, **options)
        _, _, err = run("trackmill-prepare", *args, source, tmp_path / "out.sdif")
        assert err.startswith(b"trackmill-prepare: " + os.fsencode(str(raised.value)) + b"\n")
    assert raised.value.path == str(tmp_path / "missing.sdif")
