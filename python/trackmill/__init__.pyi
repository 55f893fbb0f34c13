import os
from typing import List, Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

Source = Union[str, os.PathLike, bytes]

__version__: str

class Error(Exception):
    offset: Optional[int]
    path: Optional[str]
    def __init__(
        self, message: str, offset: Optional[int] = ..., path: Optional[str] = ...
    ) -> None: ...

class BadFileError(Error): ...
class OptionError(Error): ...
class SystemFailureError(Error): ...
class TrackmillWarning(UserWarning): ...

class Conversion:
    status: int
    stdout: str
    stderr: str
    kvb: bytes

class Analysis:
    partials: List[npt.NDArray[np.float64]]
    indices: List[float]
    frame_type: str
    stream: int

def read_sdif(source: Source, stream: Optional[int] = ...) -> Analysis: ...
def write_sdif(
    partials: List[npt.ArrayLike],
    path: Optional[Union[str, os.PathLike]] = ...,
    frame_type: str = ...,
) -> Optional[bytes]: ...
class Stream:
    type: str
    stream: int
    partial: bool
    frames: int
    first_time: Optional[float]
    last_time: Optional[float]
    rows: int
    low_index: Optional[float]
    high_index: Optional[float]

class Verdict:
    status: int
    message: str
    warnings: List[Tuple[int, str]]
    converted: bool
    partials: int

class Advice:
    kind: str
    count: int
    value: float
    text: str

class Census:
    text: str
    streams: List[Stream]
    verdict: Verdict
    advice: List[Advice]
    damage_offset: Optional[int]

def census(source: Source) -> Census: ...

class Report:
    text: str

class Prepared:
    sdif: bytes
    partials: List[npt.NDArray[np.float64]]
    report: Report

def prepare(source: Source, **options: object) -> Prepared: ...
def convert(
    source: Source,
    output: Optional[Union[str, os.PathLike]] = ...,
    scale: Optional[float] = ...,
    partials: Optional[int] = ...,
) -> Conversion: ...
def read_breakpoints(
    source: Source,
) -> List[Tuple[npt.NDArray[np.int16], npt.NDArray[np.int16]]]: ...
def render(
    source: Source,
    rate: int = ...,
    gain: float = ...,
    normalize: bool = ...,
    tail: Optional[float] = ...,
    threads: Optional[int] = ...,
) -> npt.NDArray[np.float32]: ...
def analyze(
    source: Union[Source, npt.ArrayLike], rate: Optional[int] = ..., **options: object
) -> Analysis: ...
def report(
    source: Source, page: Union[str, os.PathLike], **options: object
) -> Report: ...
