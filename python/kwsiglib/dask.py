"""kwsiglib.dask: the Welch estimates of dask arrays, and archives of many
captures, on any dask scheduler (threads, processes, ``dask.distributed``).

How an estimate is shared out. The signal axis of ``x`` is cut by its
chunks. Each chunk's task runs the estimator over the segments that start
in it -- on the global segment grid, the first at the first multiple of the
segment shift H at or after the chunk's start -- reading the L - 1 samples
after the chunk that its last segments reach (a slice of the next chunk),
and returns the estimator's accumulation as bytes (its saved state). A tree
of merge tasks joins neighbouring states in stream order, ``split_every`` at
a time (the estimator's own merge: the compensated sums added, the holds'
maxima or minima, the exponential average weighted, the kept spectra
appended); one last task turns the merged state into the spectrum. The
results equal the in-memory call's within 1e-6 of their peak (the holds,
the median and the per-segment spectra bit for bit).

Chunks. Along the signal axis every chunk but the last must hold at least
L samples, so that a chunk's reach lies within the next chunk: a finer
chunking is rechunked to chunks of max(L, its largest chunk) samples. The
other axes keep their chunks (one task per chunk still runs each of its
signals). A signal must be shorter than 2^31 samples, as in one call.

What does not merge, or needs the whole signal first, is refused with
ValueError: ``cross`` (cross spectra), ``confidence`` and
``detrend='long-mean'`` (the mean of the whole signal before the first
segment).
"""

from __future__ import annotations

import numbers
import os

import dask
import dask.array as da
import dask.bag as db
import numpy as np
from numpy.core.multiarray import normalize_axis_index

from kwsiglib import _core
from kwsiglib._scipy import plan
from kwsiglib._welch import (arrange, core_request, estimate_rows, keyword_options,
                             readable_signal)

# States one merge task joins.
SPLIT_EVERY = 8
# Signals of 2^31 samples or more are beyond the estimator's counts.
MAX_SIGNAL_LENGTH = 2**31 - 1


def welchspec(x, L, window_code, overlap, N, *, average="mean", average_factor=0.9,
              normalization="noise", sample_rate=None, remainder="discard", window=None,
              attenuation=80.0, alpha=2.5, axis=-1, return_frequencies=False,
              split_every=SPLIT_EVERY, **more):
    """:func:`kwsiglib.welchspec` of a dask array, chunk by chunk.

    The parameters, defaults and results of :func:`kwsiglib.welchspec`
    (``threads`` applies within each chunk's task), as dask arrays: nothing
    is computed until the caller computes them, on whatever scheduler it
    runs. See the module's documentation for how the work is shared out,
    the chunks it needs and what it refuses.

    Parameters
    ----------
    x : dask.array.Array or array_like
        The signal(s) along ``axis``; a numpy array is wrapped in one chunk.
    split_every : int, optional
        States joined by one merge task of the reduction tree (at least 2).

    Returns
    -------
    P : dask.array.Array of float32
        As :func:`kwsiglib.welchspec`; within 1e-6 of its peak of the
        in-memory call on the same samples.
    f, t : dask.array.Array of float64
        With ``return_frequencies=True``.

    Examples
    --------
    >>> import dask.array as da, numpy as np, kwsiglib, kwsiglib.dask
    >>> rng = np.random.default_rng(0)
    >>> x = (rng.standard_normal(100000) + 1j * rng.standard_normal(100000)).astype(np.complex64)
    >>> P = kwsiglib.dask.welchspec(da.from_array(x, chunks=30000), 1024, 5, 0.5, 1024)
    >>> P_ref = kwsiglib.welchspec(x, 1024, 5, 0.5, 1024)
    >>> bool(np.abs(P.compute() - P_ref).max() <= 1e-6 * P_ref.max())
    True
    """
    x = _dask_array(x)
    if x.ndim == 0:
        raise ValueError("x must have at least one dimension")
    axis = normalize_axis_index(axis, x.ndim)
    options = keyword_options(average, average_factor, normalization, sample_rate, remainder,
                              window, attenuation, alpha, more)
    moved = x if axis == x.ndim - 1 else da.moveaxis(x, axis, -1)
    P, f, t = _estimate_rows(moved, L, window_code, overlap, N, options, split_every)
    return arrange(P, f, t, axis, average, return_frequencies)


def welch(x, fs=1.0, window="hann", nperseg=None, noverlap=None, nfft=None,
          detrend="constant", return_onesided=True, scaling="density", axis=-1,
          average="mean", threads=1, split_every=SPLIT_EVERY):
    """:func:`kwsiglib.welch` (scipy.signal.welch's parameters, rules,
    shapes and dtypes) of a dask array, chunk by chunk.

    ``f`` and ``Pxx`` are dask arrays, computed on whatever scheduler the
    caller runs; ``Pxx`` lies within 1e-6 of its peak of the in-memory
    :func:`kwsiglib.welch` on the same samples. See :func:`welchspec` and
    the module's documentation for the chunks and ``split_every``.

    Examples
    --------
    >>> import dask.array as da, numpy as np, kwsiglib, kwsiglib.dask
    >>> x = np.random.default_rng(0).standard_normal(200000)
    >>> f, P = kwsiglib.dask.welch(da.from_array(x, chunks=50000), fs=1e3, nperseg=1024)
    >>> f_ref, P_ref = kwsiglib.welch(x, fs=1e3, nperseg=1024)
    >>> bool(np.abs(P.compute() - P_ref).max() <= 1e-6 * P_ref.max())
    True
    """
    x = _dask_array(x)
    if x.size == 0:
        return da.empty(x.shape), da.empty(x.shape)
    if average not in ("mean", "median"):
        raise ValueError(f'average must be "median" or "mean", got {average}')
    moved, (L, overlap, N), options, freqs, dtype, axis = plan(
        x, fs, window, nperseg, noverlap, nfft, detrend, return_onesided, scaling, axis,
        average, lambda length: length // 2, threads)
    P, _, _ = _estimate_rows(moved, L, 0, overlap, N, options, split_every)
    P = np.moveaxis(P, -1, axis if axis >= 0 else axis - 1)[..., 0]
    return da.from_array(freqs, chunks=-1), P.astype(dtype)


def from_file(path, dtype=None, *, chunks: int = 1 << 23, offset: int = 0) -> da.Array:
    """The samples of a file on disk as a 1-D dask array whose every chunk
    is a task that maps its stretch of the file where it runs: only the
    file's name travels to the workers, never its contents (a dask array
    made by ``da.from_array`` of a memory map would carry the whole array
    in its graph to a cluster). Every worker must see the file at ``path``.

    Parameters
    ----------
    path : str or os.PathLike
        A ``.npy`` file of a 1-D array (its dtype, length and data offset
        from its header), or a raw file of ``dtype`` elements.
    dtype : numpy dtype, optional
        The elements of a raw file (complex64 for SigMF's cf32_le data);
        required unless the file is ``.npy``.
    chunks : int, optional
        Samples per chunk (the last one shorter), default 2^23.
    offset : int, optional
        Bytes before the first sample of a raw file.

    Examples
    --------
    >>> import os, tempfile, numpy as np, kwsiglib.dask
    >>> path = os.path.join(tempfile.mkdtemp(), "x.npy")
    >>> np.save(path, np.arange(10, dtype=np.complex64))
    >>> x = kwsiglib.dask.from_file(path, chunks=4)
    >>> x.chunks, complex(x[5].compute())
    (((4, 4, 2),), (5+0j))
    """
    path = os.fspath(path)
    if dtype is None:
        if not path.endswith(".npy"):
            raise ValueError("dtype is needed for a raw file; a .npy file gives its own")
        header = np.load(path, mmap_mode="r")
        if header.ndim != 1:
            raise ValueError(f"{path} holds an array of shape {header.shape}, not a 1-D one")
        dtype, length, offset = header.dtype, header.shape[0], header.offset
    else:
        dtype = np.dtype(dtype)
        size = os.path.getsize(path) - int(offset)
        if size < 0 or size % dtype.itemsize:
            raise ValueError(f"{path} holds {size} bytes after offset {offset}, not a whole "
                             f"number of {dtype} elements")
        length = size // dtype.itemsize
    chunks = int(chunks)
    if chunks < 1:
        raise ValueError(f"chunks must be 1 or more samples, not {chunks}")
    if length == 0:
        return da.empty(0, dtype=dtype)
    stretches = [(start, min(chunks, length - start)) for start in range(0, length, chunks)]
    return da.concatenate([
        da.from_delayed(dask.delayed(_mapped_stretch)(path, dtype, offset + start * dtype.itemsize,
                                                      count), (count,), dtype)
        for start, count in stretches])


def _mapped_stretch(path: str, dtype: np.dtype, offset: int, count: int) -> np.ndarray:
    return np.memmap(path, dtype, "r", offset=offset, shape=(count,))


def read_capture(capture) -> np.ndarray:
    """The samples of a capture: a ``.npy`` file (memory-mapped), a SigMF
    recording (either of its file names; complex64 at +-1 full scale, as the
    command ``kwsiglib welch`` reads it), or an array as it is."""
    import pathlib

    from kwsiglib._recording import open_sigmf

    if not isinstance(capture, (str, pathlib.Path)):
        return np.asarray(capture)
    path = pathlib.Path(capture)
    if path.suffix == ".npy":
        return np.load(path, mmap_mode="r")
    recording = open_sigmf(path)
    samples = np.empty(recording.samples, np.complex64)
    done = 0
    for block in recording.blocks(1 << 20):
        samples[done:done + block.size] = block
        done += block.size
    return samples


def map_captures(func, captures, *args, **kwargs) -> db.Bag:
    """A dask bag of ``func(read_capture(capture), *args, **kwargs)`` for
    each capture, in the captures' order: each capture is read by the task
    that processes it (on a cluster, by the worker that runs it), so only
    the names travel. ``.compute()`` gives the list of results.

    Examples
    --------
    devtrace over an archive of captures on a cluster::

        from dask.distributed import Client
        import kwsiglib, kwsiglib.dask
        client = Client("tcp://scheduler:8786")   # or Client(LocalCluster())
        traces = kwsiglib.dask.map_captures(
            kwsiglib.devtrace, sorted(glob.glob("archive/*.sigmf-meta")),
            symbols, num_symbols, nfft, cp_lengths, 0.0, 0.0, bin_weights,
            1e-2, 1e-8, 1e-6).compute()
    """
    bag = db.from_sequence(list(captures), partition_size=1)
    return bag.map(_apply_to_capture, func, args, kwargs)


def _apply_to_capture(capture, func, args, kwargs):
    return func(read_capture(capture), *args, **kwargs)


def _dask_array(x) -> da.Array:
    """x as a dask array of real or complex numbers; TypeError as the
    in-memory calls give it."""
    if not isinstance(x, da.Array):
        x = np.asarray(x)
        x = da.from_array(x, chunks=x.shape or ())
    if x.dtype.kind not in "iufc":
        raise TypeError(f"x must be an array of real or complex numbers, not of dtype {x.dtype}")
    return x


def _refuse_what_does_not_merge(options: dict) -> None:
    if options.get("cross") is not None:
        raise ValueError("kwsiglib.dask cannot take cross: cross spectra do not merge between "
                         "chunks; use kwsiglib.welchspec on the samples")
    if options.get("confidence") is not None:
        raise ValueError("kwsiglib.dask cannot take confidence: the Python calls return no "
                         "bounds")
    if str(options.get("detrend", "")).lower() == "long-mean":
        raise ValueError("kwsiglib.dask cannot take detrend='long-mean': it needs the mean of the "
                         "whole signal before the first segment; use 'constant' or 'linear'")


def _probe_length(L, length: int) -> int:
    """Samples of the probe that checks a call: one segment, or the whole
    signal when it is shorter (so that a bad L reaches the core's check)."""
    try:
        reach = int(L) if isinstance(L, numbers.Real) and float(L) == int(L) else 1
    except (OverflowError, ValueError):
        reach = 1
    return min(length, max(reach, 1))


def _estimate_rows(x: da.Array, L, window_code, overlap, N, options: dict, split_every):
    """estimate_rows on a dask array: the rows (x's outer shape + (segments,
    bins)), the frequencies and the times, all lazy."""
    _refuse_what_does_not_merge(options)
    split_every = int(split_every)
    if split_every < 2:
        raise ValueError(f"split_every must be 2 or more, not {split_every}")
    length = x.shape[-1]
    if length > MAX_SIGNAL_LENGTH:
        raise ValueError("x must be shorter than 2^31 samples")
    # One segment of zeros in x's dtype meets every check of the call with
    # its own text, and gives the frequencies and the shape of a row.
    template = np.zeros(_probe_length(L, length), x.dtype)
    rows, freqs, _ = estimate_rows(template, L, window_code, overlap, N, options)
    geometry = _Geometry(length, int(L), _core.segment_shift(int(L), float(overlap)),
                         str(options.get("remainder", "discard")).lower() == "lastsegment")
    segment_rows = geometry.segments if str(options.get("average")).lower() == "none" else 1
    x = geometry.rechunked(x)
    core = _Core(L, window_code, overlap, N, options, readable_signal(template))
    leaves = _leaves(x, geometry, core)
    outer_blocks = np.empty(x.numblocks[:-1], object)
    times = None
    for index in np.ndindex(outer_blocks.shape):
        root = _reduce([leaf[index] for leaf in leaves], core, split_every)
        shape = tuple(x.chunks[d][i] for d, i in enumerate(index)) + (segment_rows,
                                                                       rows.shape[-1])
        spectra, block_times = dask.delayed(_deliver, nout=2, pure=True)(root, length, core,
                                                                         shape, rows.dtype)
        outer_blocks[index] = da.from_delayed(spectra, shape, rows.dtype)
        if times is None:
            times = da.from_delayed(block_times, (segment_rows,), np.float64)
    return _assemble(outer_blocks, 0), da.from_array(freqs, chunks=-1), times


class _Geometry:
    """The segment grid of a signal of ``length`` samples: segment s covers
    s H ... s H + L - 1."""

    def __init__(self, length: int, L: int, H: int, last_segment: bool):
        self.length, self.L, self.H = length, L, H
        self.regular = (length - L) // H + 1
        self.extra = last_segment and (length - L) % H != 0
        self.segments = self.regular + (1 if self.extra else 0)

    def rechunked(self, x: da.Array) -> da.Array:
        chunks = x.chunks[-1]
        if min(chunks[:-1], default=self.L) >= self.L:
            return x
        return x.rechunk({x.ndim - 1: max(self.L, max(chunks))})

    def starts_in(self, start: int, end: int):
        """First and last segment start in start ... end - 1, at most the
        last regular segment's; first > last when none starts there."""
        first = -(-start // self.H) * self.H
        last = min(end - 1, self.length - self.L) // self.H * self.H
        return first, last


class _Core:
    """A call's arguments as the core takes them, and the template signal
    whose runs hold and merge states; picklable, so that tasks carry it."""

    def __init__(self, L, window_code, overlap, N, options: dict, template: np.ndarray):
        self.scalars, self.pairs = core_request(L, window_code, overlap, N, options)
        # The chunks' runs end where the grid says; the extra segment of
        # 'lastsegment' is a stretch of its own.
        self.stretch_scalars, self.stretch_pairs = core_request(
            L, window_code, overlap, N, {**options, "remainder": "discard"})
        self.template = template

    def state(self, signal: np.ndarray) -> bytes:
        return _core.welch_state(readable_signal(signal), *self.stretch_scalars,
                                 self.stretch_pairs)

    def merged(self, states: list) -> bytes:
        return _core.welch_merge_states(states, self.template, *self.scalars, self.pairs)

    def deliver(self, state: bytes, length: int):
        return _core.welch_deliver_state(state, length, self.template, *self.scalars,
                                         self.pairs)


def _leaves(x: da.Array, geometry: _Geometry, core: _Core) -> list:
    """For each chunk along the signal axis, in order (and the extra
    segment of 'lastsegment'), a delayed object array over the outer
    blocks of x whose elements hold each signal's states of the segments
    that start in the chunk."""
    leaves = []
    blocks = x.to_delayed(optimize_graph=False)
    end = 0
    for j, size in enumerate(x.chunks[-1]):
        start, end = end, end + size
        reach_end = min(end + geometry.L - 1, geometry.length)
        halos = x[..., end:reach_end].to_delayed(optimize_graph=False) if reach_end > end else None
        states = np.empty(x.numblocks[:-1], object)
        for index in np.ndindex(states.shape):
            halo = halos[index + (0,)] if halos is not None else None
            states[index] = dask.delayed(_chunk_states, pure=True)(
                blocks[index + (j,)], halo, start, geometry, core)
        leaves.append(states)
    if geometry.extra:
        tails = x[..., geometry.length - geometry.L:].rechunk({x.ndim - 1: -1}).to_delayed(
            optimize_graph=False)
        states = np.empty(x.numblocks[:-1], object)
        for index in np.ndindex(states.shape):
            states[index] = dask.delayed(_tail_states, pure=True)(tails[index + (0,)], core)
        leaves.append(states)
    return leaves


def _chunk_states(block: np.ndarray, halo, start: int, geometry: _Geometry, core: _Core):
    """Each signal's states of the segments that start in its chunk (block,
    from global sample start on, then halo): the segments that lie within
    the block in one run read where they lie, those that reach into the
    halo in a second run on a short copy."""
    block = np.asarray(block)
    end = start + block.shape[-1]
    first, last = geometry.starts_in(start, end)
    within = min(last, (end - geometry.L) // geometry.H * geometry.H)
    states = np.empty(block.shape[:-1], object)
    for index in np.ndindex(states.shape):
        signal = block[index]
        found = []
        if within >= first:
            found.append(core.state(signal[first - start:within + geometry.L - start]))
        reaching = max(first, within + geometry.H)
        if reaching <= last:
            found.append(core.state(np.concatenate(
                [signal[reaching - start:], np.asarray(halo)[index][:last + geometry.L - end]])))
        states[index] = found
    return states


def _tail_states(tail: np.ndarray, core: _Core):
    """Each signal's state of its last L samples: the extra segment."""
    tail = np.asarray(tail)
    states = np.empty(tail.shape[:-1], object)
    for index in np.ndindex(states.shape):
        states[index] = [core.state(tail[index])]
    return states


def _merge(core: _Core, *parts):
    """Object arrays of each signal's states, in stream order, joined into
    one state per signal (none where no part had any)."""
    merged = np.empty(parts[0].shape, object)
    for index in np.ndindex(merged.shape):
        states = [state for part in parts for state in part[index]]
        merged[index] = [core.merged(states)] if len(states) > 1 else states
    return merged


def _reduce(nodes: list, core: _Core, split_every: int):
    """The tree of merges over the leaves of one outer block, neighbours
    joined in order, split_every at a time."""
    while len(nodes) > 1:
        nodes = [dask.delayed(_merge, pure=True)(core, *nodes[i:i + split_every])
                 if len(nodes[i:i + split_every]) > 1 else nodes[i]
                 for i in range(0, len(nodes), split_every)]
    return nodes[0]


def _deliver(root, length: int, core: _Core, shape: tuple, dtype):
    """The rows of every signal of one outer block (of that shape: its
    signals, then segments and bins) from the merged states, and the
    segment times."""
    rows, times = np.empty(shape, dtype), None
    for index in np.ndindex(root.shape):
        (state,) = root[index]
        spectra, _, times = core.deliver(state, length)
        rows[index] = spectra[0]
    return rows, times


def _assemble(blocks: np.ndarray, axis: int) -> da.Array:
    """The dask arrays of an object array of blocks joined along the axes
    from ``axis`` on."""
    if blocks.ndim == 0:
        return blocks.item()
    return da.concatenate([_assemble(blocks[i, ...], axis + 1) for i in range(len(blocks))],
                          axis=axis)
