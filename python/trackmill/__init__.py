"""TRACKMILL from Python: sinusoidal analyses, their census and preparation,
the conversion to breakpoint files, and their sound.

Every ``source`` is a path (``str`` or ``os.PathLike``) or a file's
``bytes``. Texts the programs print come back as ``str`` decoded as
``os.fsdecode`` decodes, so ``os.fsencode(text)`` gives the program's bytes.
Failures raise :class:`Error`.
"""

import os
import warnings
from dataclasses import dataclass

from . import _trackmill

__version__ = _trackmill.version

__all__ = [
    "Error",
    "BadFileError",
    "OptionError",
    "SystemFailureError",
    "TrackmillWarning",
    "Conversion",
    "convert",
    "Analysis",
    "Census",
    "Stream",
    "Verdict",
    "Advice",
    "Report",
    "Prepared",
    "prepare",
    "census",
    "read_sdif",
    "write_sdif",
    "read_breakpoints",
    "render",
    "analyze",
    "report",
]


class Error(Exception):
    """A failure of a trackmill function: its text is the programs' message.

    ``offset`` is the byte offset in the file where it applies, ``path`` the
    file's path; either is ``None`` where there is none.
    """

    def __init__(self, message, offset=None, path=None):
        super().__init__(message)
        self.offset = offset
        self.path = path


class BadFileError(Error):
    """A file that is not what the function reads: malformed, or another kind."""


class OptionError(Error):
    """An option out of its range."""


class SystemFailureError(Error):
    """A file that cannot be opened, read or written; memory that runs out."""


class TrackmillWarning(UserWarning):
    """A warning or notice of the programs, given as they give it."""


def _warn(texts):
    for text in texts:
        warnings.warn(os.fsdecode(text), TrackmillWarning, stacklevel=3)


def _source(source):
    """(path, data): a source's path as bytes, or its bytes."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        return None, bytes(source)
    if isinstance(source, (str, os.PathLike)):
        return os.fsencode(source), None
    raise TypeError(f"a source is a path or bytes, not {type(source).__name__}")


@dataclass(frozen=True)
class Conversion:
    """What ``trackmill`` did: its exit status, its two streams, and the
    bytes of the breakpoint file (empty where it wrote none)."""

    status: int
    stdout: str
    stderr: str
    kvb: bytes


def convert(source, output=None, scale=None, partials=None):
    """Converts an SDIF analysis as ``trackmill`` does, and never raises for
    ``trackmill``'s own failures: a status of 1 comes with its message.

    ``scale`` and ``partials`` are ``-s`` and ``-p``. With ``output``, the
    breakpoint file is written there as ``trackmill`` writes it, and the
    texts are those of ``trackmill [-sS] [-pP] SOURCE OUTPUT``; without, it
    stays in memory and the texts name it ``<memory>``. Bytes are named
    ``<bytes>``.
    """
    path, data = _source(source)
    out = None if output is None else os.fsencode(output)
    status, stdout, stderr, kvb = _trackmill.convert(
        path, data, out, None if scale is None else float(scale),
        None if partials is None else int(partials))
    return Conversion(status, os.fsdecode(stdout), os.fsdecode(stderr), kvb)


@dataclass(frozen=True)
class Analysis:
    """The partials of an analysis, each a ``float64`` array of shape (n, 5)
    whose rows are time in s, frequency in Hz, amplitude, phase in radians
    and bandwidth (0 where the file has none); ``indices``, the index of each
    in the file; the ``frame_type`` and the ``stream`` they were read from."""

    partials: list
    indices: list
    frame_type: str
    stream: int


def read_sdif(source, stream=None):
    """The partials of an SDIF analysis as ``trackmill-prepare`` reads them:
    the first stream of partial frames (1TRC, 1HRM or RBEP), or ``stream``;
    a partial whose index is absent from a 1TRC or 1HRM frame ends there,
    and one that comes back is another."""
    path, data = _source(source)
    partials, indices, frame_type, stream = _trackmill.read_sdif(
        path, data, None if stream is None else int(stream))
    return Analysis(partials, indices, frame_type, stream)


def write_sdif(partials, path=None, frame_type="RBEP"):
    """Writes partials, arrays of shape (n, 5) as :func:`read_sdif` gives
    them, as an SDIF analysis that :func:`read_sdif` and ``trackmill-prepare``
    read back to the same arrays (in float32 values but for the times): its
    bytes when ``path`` is ``None``, else the file, written whole or not at
    all. ``"RBEP"`` frames take any times; ``"1TRC"`` is for partials that
    share their frames' times (one absent from a frame would be parted
    there, and is refused). Partial k gets the index k + 1."""
    written = _trackmill.write_sdif(list(partials), frame_type)
    if path is None:
        return written
    _trackmill.write_file(os.fsencode(path), written)
    return None


@dataclass(frozen=True)
class Stream:
    """The frames of one type in one stream: their count and times; for
    partial frames (1TRC, 1HRM, RBEP) their rows and indices too."""

    type: str
    stream: int
    partial: bool
    frames: int
    first_time: float
    last_time: float
    rows: int
    low_index: float
    high_index: float


@dataclass(frozen=True)
class Verdict:
    """What ``trackmill`` would do with the file: its exit ``status``, the
    ``message`` of a failure or of an early end, the ``warnings`` it would
    print (each a pair of its count and its first text), whether it would
    write a breakpoint file and how many partials."""

    status: int
    message: str
    warnings: list
    converted: bool
    partials: int


@dataclass(frozen=True)
class Advice:
    """A cause the census found, with a remedy: its ``kind`` (such as
    ``"numbered_from_zero"`` or ``"loud_amplitudes"``), and its numbers and
    text as ``trackmill-inspect`` prints them."""

    kind: str
    count: int
    value: float
    text: str


@dataclass(frozen=True)
class Census:
    """The census of an SDIF file: its ``streams``, the ``verdict``, the
    ``advice`` and the ``damage_offset`` (``None`` for an intact file).
    ``str(census)`` is exactly ``trackmill-inspect``'s standard output."""

    text: str
    streams: list
    verdict: Verdict
    advice: list
    damage_offset: int

    def __str__(self):
        return self.text


def census(source):
    """The census of an SDIF analysis as ``trackmill-inspect`` takes it (a
    compressed file as what it holds), with its prediction of ``trackmill``."""
    path, data = _source(source)
    text, streams, verdict, advice, damage = _trackmill.census(path, data)
    status, message, warned, converted, partials = verdict
    return Census(
        os.fsdecode(text), [Stream(*s) for s in streams],
        Verdict(status, os.fsdecode(message),
                [(count, os.fsdecode(first)) for count, first in warned], converted, partials),
        [Advice(kind, count, value, os.fsdecode(text)) for kind, count, value, text in advice],
        damage)


@dataclass(frozen=True)
class Report:
    """A program's report: ``str(report)`` is what it prints."""

    text: str

    def __str__(self):
        return self.text


@dataclass(frozen=True)
class Prepared:
    """What ``trackmill-prepare`` makes of an analysis: ``sdif``, the bytes of
    the file it writes; ``partials``, the file's partials as :func:`read_sdif`
    gives them, one array per slot (a slot's partials one after another);
    ``report``, its report."""

    sdif: bytes
    partials: list
    report: Report


def prepare(source, **options):
    """Prepares an analysis as ``trackmill-prepare`` does, in memory: keyword
    arguments are its long options (``max_partials``, ``fade``, ``exact``,
    ``salvage``, ``from_``, ``to``, ``stream``, ``min_duration``,
    ``min_peak``, ``band``). The report names the file ``<memory>``."""
    path, data = _source(source)
    sdif, partials, text = _trackmill.prepare(path, data, options)
    return Prepared(sdif, partials, Report(os.fsdecode(text)))


def read_breakpoints(source):
    """The partials of a breakpoint file: a list of (amplitude, frequency)
    pairs of ``int16`` arrays of shape (n, 2), each row (milliseconds,
    value)."""
    path, data = _source(source)
    return _trackmill.read_breakpoints(path, data)


def render(source, rate=44100, gain=0.0, normalize=True, tail=None, threads=None):
    """The sound of a breakpoint file or an SDIF analysis (converted as
    ``trackmill`` converts it): ``float32`` samples of shape (n,), the values
    ``trackmill-render --bits 32f`` writes with the same options (``rate``
    in Hz, ``gain`` in dB, ``tail`` in ms, ``normalize=False`` for
    ``--no-normalize``). Its warnings are given as :class:`TrackmillWarning`;
    an analysis it renders nothing of gives an empty array and a warning.
    The work runs with the GIL released, on ``threads`` threads (all cores).
    """
    path, data = _source(source)
    samples, notes = _trackmill.render(path, data, int(rate), float(gain), bool(normalize),
                                       0.0 if tail is None else float(tail),
                                       None if threads is None else int(threads))
    _warn(notes)
    return samples


def analyze(source, rate=None, **options):
    """Analyses a recording as ``trackmill-analyze`` does: a sound file's
    path or bytes, or a one-dimensional array of samples at ``rate`` Hz.
    Keyword arguments are its options (``resolution``, ``window``, ``hop``,
    ``floor``, ``drift``, ``min_duration``, ``f0``, ``from_``, ``to``,
    ``channel``, ``threads``). Returns the partials as :func:`read_sdif`
    gives them, the values ``trackmill-analyze`` writes."""
    samples = None
    if not isinstance(source, (str, os.PathLike, bytes, bytearray, memoryview)):
        import numpy
        samples = numpy.ascontiguousarray(source, dtype=numpy.float32)
        if rate is None:
            raise OptionError("rate: give the samples' rate in Hz")
        path, data = None, None
    else:
        if rate is not None:
            raise OptionError("rate: only for samples; a sound file has its own")
        path, data = _source(source)
    partials, indices, frame_type, stream = _trackmill.analyze(
        path, data, samples, 0 if rate is None else int(rate), options)
    return Analysis(partials, indices, frame_type, stream)


def report(source, page, **options):
    """Writes the page ``trackmill-report`` makes of a source (an analysis,
    a breakpoint file or a recording) to the path ``page``, whole or not at
    all; keyword arguments are its long options (``compare``, ``title``,
    ``max_partials``, ...). Returns its summary, whose text is the
    program's."""
    path, data = _source(source)
    return Report(os.fsdecode(_trackmill.report(path, data, os.fsencode(page), options)))
