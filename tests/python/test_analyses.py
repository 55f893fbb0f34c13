"""trackmill.read_sdif, write_sdif and census against trackmill-prepare and
trackmill-inspect."""

import os
import re

import numpy as np
import pytest

import trackmill
from conftest import run

INPUTS = ["tone.sdif", "loud.sdif", "mixed.sdif", "rbep.sdif", "one-frame.sdif"]


@pytest.mark.parametrize("name", INPUTS)
def test_read_sdif_reads_what_prepare_reads(inputs, tmp_path, name):
    analysis = trackmill.read_sdif(inputs / name)
    _, out, _ = run("trackmill-prepare", inputs / name, tmp_path / "out.sdif")
    read = re.search(rb"read: (\S+) stream (\d+), [^:]*: (\d+) frames?, (\d+) rows?, (\d+) "
                     rb"partials?, indices (\S+) to (\S+), (\S+) to (\S+) s", out)
    assert read, out
    assert (analysis.frame_type, analysis.stream) == (read[1].decode(), int(read[2]))
    assert len(analysis.partials) == len(analysis.indices) == int(read[5])
    assert (min(analysis.indices), max(analysis.indices)) == (float(read[6]), float(read[7]))
    times = np.concatenate([p[:, 0] for p in analysis.partials])
    assert (f"{times.min():.4f}", f"{times.max():.4f}") == (read[8].decode(), read[9].decode())
    for partial in analysis.partials:
        assert partial.dtype == np.float64 and partial.shape[1] == 5
        assert (np.diff(partial[:, 0]) > 0).all()


def test_read_sdif_keeps_phases_bandwidths_and_offsets(inputs):
    analysis = trackmill.read_sdif(inputs / "rbep.sdif")
    assert analysis.indices == [0.0, 1.0, 2.0]
    third = analysis.partials[2]
    assert np.allclose(third[:3, 0], np.array([0, 0.01, 0.02]) + np.float32(0.002))
    assert np.array_equal(third[:3, 1], [600, 601, 602])
    assert np.array_equal(third[:, 3], np.full(20, 0.5))
    assert np.array_equal(third[:3, 4], np.float32([0, 0.1, 0.2]).astype(np.float64))
    assert all(not p[:, 4].any() for p in trackmill.read_sdif(inputs / "tone.sdif").partials)


@pytest.mark.parametrize("frame_type", ["RBEP", "1TRC"])
@pytest.mark.parametrize("name", ["tone.sdif", "rbep.sdif"])
def test_write_sdif_reads_back_to_the_same_arrays(inputs, tmp_path, name, frame_type):
    partials = trackmill.read_sdif(inputs / name).partials
    if frame_type == "1TRC" and name == "rbep.sdif":  # offsets: no frame times in common
        with pytest.raises(trackmill.OptionError, match="1TRC would part it"):
            trackmill.write_sdif(partials, frame_type=frame_type)
        return
    written = trackmill.write_sdif(partials, frame_type=frame_type)
    assert trackmill.write_sdif(partials, tmp_path / "out.sdif", frame_type) is None
    assert (tmp_path / "out.sdif").read_bytes() == written
    again = trackmill.read_sdif(written)
    assert again.frame_type == frame_type
    assert len(again.partials) == len(partials)
    assert all(np.array_equal(a, b) for a, b in zip(again.partials, partials))
    status, _, err = run("trackmill-prepare", tmp_path / "out.sdif", tmp_path / "prepared.sdif")
    assert (status, err) == (0, b"")


def test_write_sdif_refuses_what_would_not_read_back(tmp_path):
    point = [[0.0, 100, 0.1, 0, 0]]
    for partials, match in [([np.array([[0.1, 1, 1, 0, 0], [0.1, 2, 1, 0, 0]])], "not a number after"),
                            ([np.zeros((0, 5))], "no points"),
                            ([np.zeros((2, 4))], "shape \\(n, 5\\)")]:
        with pytest.raises(trackmill.OptionError, match=match):
            trackmill.write_sdif(partials)
    with pytest.raises(trackmill.OptionError):
        trackmill.write_sdif([np.array(point)], frame_type="1HRM")
    with pytest.raises(trackmill.SystemFailureError) as raised:
        trackmill.write_sdif([np.array(point)], tmp_path / "no" / "such.sdif")
    assert str(raised.value).startswith(f"cannot create {tmp_path}/no/such.sdif: ")
    assert not (tmp_path / "no").exists()


@pytest.mark.parametrize("name", INPUTS + ["cut.sdif"])
def test_census_prints_what_inspect_prints(inputs, name):
    census = trackmill.census(inputs / name)
    status, out, err = run("trackmill-inspect", inputs / name)
    assert os.fsencode(str(census)) == out
    assert (census.damage_offset is not None) == (status == 1)
    if census.damage_offset is not None:
        assert f"byte {census.damage_offset}".encode() in err
    trackmill_status, _, trackmill_err = run("trackmill", inputs / name, os.devnull)
    assert census.verdict.status == trackmill_status
    if trackmill_status == 1:
        assert os.fsencode(census.verdict.message) in trackmill_err.replace(b"\n", b"")
    assert census.streams and all(s.frames > 0 for s in census.streams)


def test_census_advice_and_warnings(inputs):
    rbep = trackmill.census((inputs / "rbep.sdif").read_bytes())
    assert {"other_frame_types", "numbered_from_zero"} <= {a.kind for a in rbep.advice}
    mixed = trackmill.census(inputs / "mixed.sdif")
    assert [count for count, _ in mixed.verdict.warnings] == [1, 1]
    assert mixed.verdict.converted and mixed.verdict.partials == 1
    assert [s.type for s in mixed.streams] == ["1TRC", "1FQ0", "1TRC"]


def test_failures_raise_with_the_programs_messages(inputs, tmp_path):
    (tmp_path / "text.sdif").write_bytes(b"SDIF\x00\x00\x00\x04not a header")
    cases = [(trackmill.census, "trackmill-inspect", trackmill.BadFileError, "text.sdif"),
             (trackmill.census, "trackmill-inspect", trackmill.SystemFailureError, "missing.sdif"),
             (trackmill.read_sdif, "trackmill-prepare", trackmill.SystemFailureError, "missing.sdif"),
             (trackmill.read_sdif, "trackmill-prepare", trackmill.BadFileError, "text.sdif")]
    for function, program, error, name in cases:
        with pytest.raises(error) as raised:
            function(tmp_path / name)
        files = [tmp_path / name] + ([tmp_path / "out.sdif"] if program == "trackmill-prepare" else [])
        _, _, err = run(program, *files)
        assert os.fsencode(str(raised.value)) in err
        assert raised.value.path == str(tmp_path / name)
    with pytest.raises(trackmill.BadFileError) as raised:
        trackmill.read_sdif(inputs / "cut.sdif")
    _, _, err = run("trackmill-prepare", inputs / "cut.sdif", tmp_path / "out.sdif")
    assert err == b"trackmill-prepare: " + os.fsencode(str(raised.value)) + b"\n"
    assert f"byte {raised.value.offset}:".encode() in err
