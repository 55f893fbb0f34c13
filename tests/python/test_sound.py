"""trackmill.analyze and trackmill.report against trackmill-analyze and
trackmill-report."""

import os
import threading
import wave

import numpy as np
import pytest

import trackmill
from conftest import run

pytestmark = pytest.mark.skipif(not hasattr(trackmill._trackmill, "analyze"),
                                reason="built without libsndfile and FFTW")


def same_partials(a, b):
    return len(a.partials) == len(b.partials) and all(
        np.array_equal(x, y) for x, y in zip(a.partials, b.partials))


@pytest.mark.parametrize("options,args", [({}, []),
                                          ({"f0": 220, "hop": 2.5}, ["--f0=220", "--hop=2.5"])])
def test_analyze_gives_what_the_program_writes(inputs, tmp_path, options, args):
    status, _, err = run("trackmill-analyze", *args, inputs / "tone.wav", tmp_path / "out.sdif")
    assert (status, err) == (0, b"")
    written = trackmill.read_sdif(tmp_path / "out.sdif")
    assert written.partials
    for source in (inputs / "tone.wav", (inputs / "tone.wav").read_bytes()):
        assert same_partials(trackmill.analyze(source, **options), written)
    with wave.open(str(inputs / "tone.wav")) as sound:
        samples = np.frombuffer(sound.readframes(sound.getnframes()), "<i2") / 32768.0
        rate = sound.getframerate()
    assert same_partials(trackmill.analyze(samples, rate, **options), written)


def test_analyses_on_several_threads_at_once_agree():
    # FFTW's planner serves one thread at a time: analyses that planned at
    # once freed each other's memory. Short sounds of four resolutions, so
    # that the threads plan often, and transforms of several sizes.
    rate = 44100
    t = np.arange(rate // 5) / rate
    samples = 0.5 * np.sin(2 * np.pi * 440 * t) + 0.2 * np.sin(2 * np.pi * 1210 * t)
    resolutions = [50, 60, 80, 120]
    alone = [trackmill.analyze(samples, rate, resolution=r) for r in resolutions]
    for _ in range(30):
        results = [None] * 8

        def analyze(k):
            results[k] = trackmill.analyze(samples, rate, resolution=resolutions[k % 4])

        threads = [threading.Thread(target=analyze, args=(k,)) for k in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        assert all(same_partials(results[k], alone[k % 4]) for k in range(8))


def test_analyze_raises_with_the_programs_messages(inputs, tmp_path):
    (tmp_path / "noise.wav").write_bytes(b"RIFF but not a sound")
    for source, options, args, error in [
        (inputs / "tone.wav", {"hop": -1}, ["--hop=-1"], trackmill.OptionError),
        (tmp_path / "noise.wav", {}, [], trackmill.BadFileError),
        (tmp_path / "missing.wav", {}, [], trackmill.SystemFailureError),
    ]:
        with pytest.raises(error) as raised:
            trackmill.analyze(source, **options)
        _, _, err = run("trackmill-analyze", *args, source, tmp_path / "out.sdif")
        assert err.startswith(b"trackmill-analyze: " + os.fsencode(str(raised.value)) + b"\n")
    with pytest.raises(trackmill.OptionError, match="rate"):
        trackmill.analyze(np.zeros(100))
    with pytest.raises(trackmill.OptionError, match="rate"):
        trackmill.analyze(inputs / "tone.wav", 44100)


@pytest.mark.parametrize("name,options,args", [("tone.sdif", {}, []),
                                               ("rbep.sdif", {"compare": True}, ["--compare"]),
                                               ("tone.wav", {}, [])])
def test_report_writes_the_programs_page(inputs, tmp_path, name, options, args):
    status, out, err = run("trackmill-report", *args, inputs / name, tmp_path / "program.html")
    assert (status, err) == (0, b"")
    summary = trackmill.report(inputs / name, tmp_path / "module.html", **options)
    assert (tmp_path / "module.html").read_bytes() == (tmp_path / "program.html").read_bytes()
    assert os.fsencode(str(summary)) == out.replace(b"program.html", b"module.html")
    trackmill.report((inputs / name).read_bytes(), tmp_path / "bytes.html", **options)
    assert b"&lt;bytes&gt;" in (tmp_path / "bytes.html").read_bytes()


def test_report_raises_and_leaves_no_page(inputs, tmp_path):
    with pytest.raises(trackmill.SystemFailureError) as raised:
        trackmill.report(tmp_path / "missing.sdif", tmp_path / "page.html")
    _, _, err = run("trackmill-report", tmp_path / "missing.sdif", tmp_path / "page.html")
    assert err == b"trackmill-report: " + os.fsencode(str(raised.value)) + b"\n"
    with pytest.raises(trackmill.OptionError):
        trackmill.report(inputs / "tone.sdif", tmp_path / "page.html", bogus=True)
    assert not (tmp_path / "page.html").exists()
