"""trackmill.convert and trackmill.read_breakpoints against the programs."""

import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

import trackmill
from conftest import run

CASES = [
    ("tone.sdif", None, None),
    ("tone.sdif", 0.5, 1),
    ("tone.sdif", None, 2000),
    ("tone.sdif", None, 0),
    ("tone.sdif", 0.0, None),
    ("loud.sdif", None, None),
    ("mixed.sdif", None, None),
    ("cut.sdif", None, None),
    ("one-frame.sdif", None, None),
    ("missing.sdif", None, None),
]


def options(scale, partials):
    return ([] if scale is None else [f"-s{scale}"]) + (
        [] if partials is None else [f"-p{partials}"])


@pytest.mark.parametrize("name,scale,partials", CASES)
def test_convert_is_trackmill_byte_for_byte(inputs, tmp_path, monkeypatch, name, scale,
                                           partials):
    for side in ("program", "module"):
        (tmp_path / side).mkdir()
    status, out, err = run("trackmill", *options(scale, partials), inputs / name, "out.kvb",
                           cwd=tmp_path / "program")
    monkeypatch.chdir(tmp_path / "module")
    got = trackmill.convert(inputs / name, "out.kvb", scale=scale, partials=partials)
    assert (got.status, os.fsencode(got.stdout), os.fsencode(got.stderr)) == (status, out, err)
    written = tmp_path / "program" / "out.kvb"
    expected = written.read_bytes() if written.exists() else b""
    assert got.kvb == expected
    assert (tmp_path / "module" / "out.kvb").exists() == written.exists()
    if written.exists():
        assert (tmp_path / "module" / "out.kvb").read_bytes() == expected


def test_convert_into_memory_names_it(inputs, tmp_path):
    status, out, err = run("trackmill", inputs / "tone.sdif", "out.kvb", cwd=tmp_path)
    for source in (inputs / "tone.sdif", (inputs / "tone.sdif").read_bytes()):
        got = trackmill.convert(source)
        assert got.status == status == 0
        assert os.fsencode(got.stdout) == out.replace(b"to out.kvb", b"to <memory>")
        assert got.kvb == (tmp_path / "out.kvb").read_bytes()
    refused = trackmill.convert(b"not an analysis")
    assert refused.status == 1
    assert refused.stderr.startswith("Couldn't open <bytes>: ")


def test_names_that_are_not_utf8_come_back_as_the_programs_bytes(tmp_path):
    path = os.fsencode(tmp_path) + b"/t\xffne.sdif"  # not there
    status, _, err = run("trackmill", path, "out.kvb", cwd=tmp_path)
    got = trackmill.convert(os.fsdecode(path), tmp_path / "out.kvb")
    assert got.status == status == 1
    assert os.fsencode(got.stderr) == err and b"\xff" in err


def test_read_breakpoints_gives_the_file_as_int16_arrays(inputs, tmp_path):
    kvb = trackmill.convert(inputs / "tone.sdif", partials=1).kvb
    for source in (kvb, tmp_path / "out.kvb"):
        (tmp_path / "out.kvb").write_bytes(kvb)
        partials = trackmill.read_breakpoints(source)
        assert len(partials) == 1
        amplitude, frequency = partials[0]
        for track in (amplitude, frequency):
            assert track.dtype == np.int16 and track.shape == (50, 2)
        assert list(frequency[:2, 1]) == [330, 330]
        assert (amplitude[:, 0] == frequency[:, 0]).all()
        assert amplitude[0, 0] == 0 and (np.diff(amplitude[:, 0]) > 0).all()


def test_read_breakpoints_raises_with_the_programs_message(tmp_path):
    bad = tmp_path / "bad.kvb"
    bad.write_bytes(b"\x00\x01\xff\xff\x00")
    status, out, err = run("trackmill-inspect", bad)
    with pytest.raises(trackmill.BadFileError) as raised:
        trackmill.read_breakpoints(bad)
    assert status == 1
    assert os.fsencode(str(raised.value)) + b"\n" == err
    assert (raised.value.offset, raised.value.path) == (4, str(bad))
    with pytest.raises(trackmill.SystemFailureError) as raised:
        trackmill.read_breakpoints(tmp_path / "missing.kvb")
    _, _, err = run("trackmill-inspect", tmp_path / "missing.kvb")
    assert b"trackmill-inspect: " + os.fsencode(str(raised.value)) + b"\n" == err
    with pytest.raises(TypeError):
        trackmill.read_breakpoints(3)


def test_the_readme_example_runs(tmp_path, monkeypatch):
    examples = os.path.join(os.path.dirname(__file__), "..", "..", "examples")
    (tmp_path / "examples").mkdir()
    for name in ("tone.sdif", "tone.py"):
        shutil.copy(os.path.join(examples, name), tmp_path / "examples")
    monkeypatch.chdir(tmp_path)
    done = subprocess.run([sys.executable, "examples/tone.py"], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "8 partials, 1.44 s in tone.wav\n"
    assert (tmp_path / "tone.wav").stat().st_size > 100000
