"""trackmill.render against trackmill-render --bits 32f."""

import os
import struct
import threading

import numpy as np
import pytest

import trackmill
from conftest import run

pytestmark = pytest.mark.skipif(not hasattr(trackmill._trackmill, "render"),
                                reason="built without libsndfile")


def wav_samples(path):
    """The float32 samples of a WAV file's data chunk."""
    data = path.read_bytes()
    at = 12
    while at < len(data):
        kind, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if kind == b"data":
            return np.frombuffer(data[at + 8:at + 8 + size], dtype="<f4")
        at += 8 + size + (size & 1)
    raise AssertionError("no data chunk")


CASES = [
    ("tone.sdif", {}, []),
    ("tone.sdif", {"rate": 22050, "gain": -6.0, "tail": 50}, ["--rate", "22050", "--gain", "-6.0",
                                                            "--tail", "50"]),
    ("tone.sdif", {"normalize": False, "threads": 1}, ["--no-normalize", "--threads", "1"]),
]


@pytest.mark.parametrize("name,options,args", CASES)
def test_render_gives_the_samples_the_program_writes(inputs, tmp_path, name, options, args):
    status, _, _ = run("trackmill-render", "--bits", "32f", *args, inputs / name,
                       tmp_path / "out.wav")
    assert status == 0
    expected = wav_samples(tmp_path / "out.wav")
    for source in (inputs / name, (inputs / name).read_bytes()):
        samples = trackmill.render(source, **options)
        assert samples.dtype == np.float32 and samples.shape == expected.shape
        assert samples.tobytes() == expected.tobytes()
    assert samples.base is not None and not samples.flags.owndata  # the render's own buffer


def test_renders_on_several_threads_at_once_agree(inputs):
    alone = trackmill.render(inputs / "tone.sdif")
    results = [None] * 4

    def render(k):
        results[k] = trackmill.render(inputs / "tone.sdif", threads=2)

    threads = [threading.Thread(target=render, args=(k,)) for k in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(r.tobytes() == alone.tobytes() for r in results)


def test_render_warns_and_raises_with_the_programs_messages(inputs, tmp_path):
    with pytest.warns(trackmill.TrackmillWarning) as warned:
        samples = trackmill.render(inputs / "one-frame.sdif")
    _, out, err = run("trackmill-render", inputs / "one-frame.sdif", tmp_path / "x.wav")
    assert samples.shape == (0,)
    assert os.fsencode(str(warned[-1].message)) in out + err
    with pytest.warns(trackmill.TrackmillWarning, match="high partial index 2000"):
        trackmill.render(inputs / "mixed.sdif")
    for source, error, args in [
        (inputs / "tone.sdif", trackmill.OptionError, {"rate": 5}),
        (inputs / "cut.sdif", trackmill.BadFileError, {}),
        (tmp_path / "missing.kvb", trackmill.SystemFailureError, {}),
    ]:
        with pytest.raises(error) as raised:
            trackmill.render(source, **args)
        program_args = ["--rate", "5"] if args else []
        _, _, err = run("trackmill-render", *program_args, source, tmp_path / "x.wav")
        assert b"trackmill-render: " + os.fsencode(str(raised.value)) in err
