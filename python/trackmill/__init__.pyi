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
