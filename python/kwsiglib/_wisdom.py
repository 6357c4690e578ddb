"""kwsiglib.wisdom: FFTW wisdom for the estimators' transforms, made once and
kept in a file."""

from __future__ import annotations

import operator
import os

from kwsiglib import _core


def _path(file) -> str:
    """``file`` as the text of a path; TypeError for what is not a path,
    ValueError for an empty one or one with a NUL (which the system would cut
    there, writing another file)."""
    try:
        path = os.fsdecode(os.fspath(file))
    except TypeError:
        raise TypeError(f"file must be a path (str, bytes or os.PathLike), not "
                        f"{type(file).__name__}") from None
    if not path or "\0" in path:
        raise ValueError(f"file must be a non-empty path without NUL characters, not {path!r}")
    return path


def _lengths(lengths) -> list:
    """The transform lengths to plan: whole numbers from 1 to the longest
    the layer transforms, at least one."""
    try:
        items = [lengths] if not hasattr(lengths, "__iter__") else list(lengths)
        values = [operator.index(item) for item in items if not isinstance(item, bool)]
    except TypeError:
        raise TypeError("lengths must be a whole number or a sequence of whole numbers") from None
    if len(values) != len(items):
        raise TypeError("lengths must be a whole number or a sequence of whole numbers")
    if not values:
        raise ValueError("lengths must name at least one length; None plans the default "
                         "lengths")
    for value in values:
        if not 1 <= value <= _core.WISDOM_MAX_LENGTH:
            raise ValueError(f"lengths must be from 1 to {_core.WISDOM_MAX_LENGTH}, not {value}")
    return values


def wisdom(file, lengths=None, patient=False) -> None:
    """Plan the estimators' transforms once and keep the plans as FFTW wisdom.

    Plans, with ``FFTW_MEASURE`` (``FFTW_PATIENT`` when ``patient``), every
    transform that :func:`welchspec`, :func:`devtrace` and the plug-ins make
    for each DFT length, in single and double precision, and writes the FFTW
    wisdom of this process to ``file``, replacing it whole. The same file as
    ``scripts/wisdom FILE`` in the source tree and ``kwsiglib_wisdom(file)``
    in Octave write.

    Set the environment variable ``KWSIGLIB_WISDOM`` to the file before the
    first call of a later process (in the shell, or in ``os.environ`` before
    the first estimate): every transform of a planned length then runs with
    the measured plan, typically 1.3 to 1.9 times faster than the default
    estimated one, at no planning cost, and two processes that read the same
    file give bit-identical results. Other lengths keep the default plans. A
    missing or unusable file is passed over.

    Parameters
    ----------
    file : str, bytes or os.PathLike
        The wisdom file to write. It is replaced whole (written beside it,
        then renamed over it), so that a process reading it meanwhile sees
        the old wisdom or the new.
    lengths : int or sequence of int, optional
        DFT lengths to plan, each from 1 to 2**26. ``None`` (the default)
        plans the powers of two from 64 to 65536 and 1000.
    patient : bool, optional
        Plan with ``FFTW_PATIENT``: several times the planning time,
        sometimes a faster plan.

    Raises
    ------
    TypeError
        ``file`` is no path, or ``lengths`` holds something that is not a
        whole number.
    ValueError
        An empty path or one with a NUL character; a length out of range;
        no lengths.
    OSError
        The file cannot be written (``FileNotFoundError`` for a folder that
        does not exist, ``PermissionError``, ...); the text names the file.
        It is written after the planning.

    Notes
    -----
    Planning the default lengths takes about half a minute (2^16 points
    most of it); a few lengths of a few thousand points take a second or
    less. The GIL is released meanwhile. The plans, and FFTW's wisdom of
    them, stay in the calling process: its later calls of the planned
    lengths may differ in their last bits from those of a process without
    wisdom. The wisdom holds for the machine and the FFTW release it was
    made with.

    Examples
    --------
    Make wisdom for the lengths in use, then give it to later processes:

    >>> import os, tempfile, kwsiglib
    >>> folder = tempfile.TemporaryDirectory()
    >>> path = os.path.join(folder.name, "kwsiglib.wisdom")
    >>> kwsiglib.wisdom(path, [256, 1024])
    >>> open(path).read().startswith("(fftw")
    True
    >>> os.environ["KWSIGLIB_WISDOM"] = path  # processes started from here on read it
    >>> folder.cleanup()
    """
    path = _path(file)
    planned = _core.wisdom_default_lengths() if lengths is None else _lengths(lengths)
    _core.wisdom(path, planned, bool(patient))
