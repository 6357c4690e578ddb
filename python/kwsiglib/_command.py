"""The command ``kwsiglib welch RECORDING``: the Welch spectrum of a recording
on disk, streamed through WelchStream a block at a time."""

from __future__ import annotations

import argparse
import pathlib
import sys

import numpy as np

from kwsiglib._recording import RAW_FORMATS, RecordingError, open_raw, open_sigmf

# Samples read at a time: 16 MiB of complex64, so that the resident memory
# stays bounded whatever the size of the file.
READ_BLOCK = 1 << 21
# The median's reads: 4 MiB, beside its counters and segment spectra.
MEDIAN_READ_BLOCK = 1 << 19

DESCRIPTION = """\
The Welch power spectral density of a recording, in units^2 per Hz against
absolute frequency (centre frequency + offset), zero offset in the middle.

RECORDING is a SigMF recording (its .sigmf-meta or .sigmf-data file; the
datatype, sample rate and centre frequency come from the metadata) or, with
--format and --rate, a raw file of interleaved samples. Integer samples are
scaled to +-1 full scale: signed types divided by 2^(bits - 1), cu8 as
(v - 127.5) / 127.5. The file is read a block at a time; memory stays
bounded whatever its size.

--average median is exact, the per-bin median of every segment's spectrum
over scipy's median bias, in bounded memory: the file is read once per pass
of a selection that narrows, per bin, the range holding the middle values
(2 passes for N up to 32, 3 up to 1024, 4 up to 8192, more beyond).
Each pass forms every segment's spectrum again and costs about twice a
whole --average mean run: 1.1 GiB of cf32 at N = 1024 took 21 s against
3.4 s for the mean. It equals kwsiglib.welchspec's average='median' on the
same samples bit for bit when L is a power of two, and within 2 units in
the last place otherwise.

A recording that cannot be read is reported in one line on stderr, with exit
code 2."""


def _parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(prog="kwsiglib", description="kwsiglib's commands.")
    commands = parser.add_subparsers(dest="command", required=True)
    welch = commands.add_parser("welch", help="Welch spectrum of a recording",
                                description=DESCRIPTION,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    welch.add_argument("recording", type=pathlib.Path, metavar="RECORDING")
    welch.add_argument("--format", choices=sorted(RAW_FORMATS),
                       help="raw file of these samples (instead of SigMF)")
    welch.add_argument("--rate", type=float, metavar="HZ", help="sample rate of a raw file")
    welch.add_argument("--centre", type=float, default=0.0, metavar="HZ",
                       help="centre frequency of a raw file (default 0)")
    welch.add_argument("--nperseg", type=int, default=1024, metavar="L",
                       help="segment length (default 1024)")
    welch.add_argument("--noverlap", type=int, metavar="K",
                       help="samples shared by consecutive segments (default L/2)")
    welch.add_argument("--nfft", type=int, metavar="N", help="DFT length (default L)")
    welch.add_argument("--window", default="hann", metavar="NAME",
                       help="window, any name scipy.signal.get_window takes (default hann)")
    welch.add_argument("--average", default="mean",
                       choices=["mean", "median", "maxhold", "minhold"],
                       help="how the segment spectra are combined (default mean); median "
                            "reads the file several times (see below)")
    welch.add_argument("--detrend", default="none", choices=["none", "constant", "linear"],
                       help="per-segment detrending (default none)")
    welch.add_argument("--csv", type=pathlib.Path, metavar="PATH",
                       help="write columns frequency_hz,psd")
    welch.add_argument("--npy", type=pathlib.Path, metavar="PATH",
                       help="write the (2, N) array of frequencies and PSD")
    welch.add_argument("--plot", type=pathlib.Path, metavar="PATH",
                       help="write a PNG of dB against MHz")
    welch.add_argument("--quiet", action="store_true", help="no progress bar")
    return parser


def _open(arguments, parser):
    if arguments.format is None:
        return open_sigmf(arguments.recording)
    if arguments.rate is None or not arguments.rate > 0:
        parser.error("a raw file needs --rate HZ above 0")
    return open_raw(arguments.recording, arguments.format, arguments.rate, arguments.centre)


def _check_segmentation(arguments, parser) -> None:
    length = arguments.nperseg
    if length < 1:
        parser.error("--nperseg must be at least 1")
    if arguments.noverlap is not None and not 0 <= arguments.noverlap < length:
        parser.error("--noverlap must be at least 0 and below --nperseg")
    if arguments.nfft is not None and arguments.nfft < length:
        parser.error("--nfft must be at least --nperseg")


def _stream_options(arguments, sample_rate: float) -> dict:
    options = {"sample_rate": sample_rate, "average": arguments.average}
    if arguments.detrend != "none":
        options["detrend"] = arguments.detrend
    return options


def _segmentation(arguments):
    """L, the overlap as a fraction of L, N and the window's taps."""
    import scipy.signal

    length = arguments.nperseg
    shared = length // 2 if arguments.noverlap is None else arguments.noverlap
    taps = scipy.signal.get_window(arguments.window, length) if length > 0 else None
    return length, shared / length if length > 0 else 0.0, arguments.nfft or length, taps


def _spectrum(recording, arguments):
    if arguments.average == "median":
        return _median_spectrum(recording, arguments)
    from kwsiglib._welch import WelchStream

    length, overlap, bins, taps = _segmentation(arguments)
    stream = WelchStream(length, 0, overlap, bins, window=taps,
                         **_stream_options(arguments, recording.sample_rate))
    progress = _progress(recording, arguments, 1)
    for block in recording.blocks(READ_BLOCK):
        stream.feed(block)
        if progress is not None:
            progress.update(block.size)
    if progress is not None:
        progress.close()
    P, f = stream.spectrum(return_frequencies=True)
    return f + recording.centre_frequency, P


def _median_spectrum(recording, arguments):
    """The median, which needs every segment's spectrum: the file read once
    per pass of the selection."""
    from kwsiglib._median import SegmentSpectra, median_spectrum, pass_bits

    length, overlap, bins, taps = _segmentation(arguments)
    spectra = SegmentSpectra(length, overlap, bins, taps, arguments.detrend)
    progress = _progress(recording, arguments, len(pass_bits(spectra.bins)))
    P = median_spectrum(lambda: recording.blocks(MEDIAN_READ_BLOCK), spectra, recording.sample_rate,
                        None if progress is None else progress.update)
    if progress is not None:
        progress.close()
    return spectra.frequencies * recording.sample_rate + recording.centre_frequency, P


def _progress(recording, arguments, passes: int):
    if arguments.quiet or not sys.stderr.isatty():
        return None
    from tqdm import tqdm

    return tqdm(total=passes * recording.samples, unit="sample", unit_scale=True,
                file=sys.stderr)


def _write(recording, arguments, frequencies, psd) -> None:
    if arguments.csv is not None:
        np.savetxt(arguments.csv, np.column_stack([frequencies, psd]), delimiter=",",
                   header="frequency_hz,psd", comments="", fmt="%.17g")
    if arguments.npy is not None:
        np.save(arguments.npy, np.vstack([frequencies, psd]))
    if arguments.plot is not None:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt

        figure, axes = plt.subplots(figsize=(9, 4.5))
        axes.plot(frequencies / 1e6, 10 * np.log10(np.maximum(psd, np.finfo(np.float32).tiny)))
        axes.set_xlabel("frequency (MHz)")
        axes.set_ylabel("PSD (dB per Hz)")
        axes.set_title(recording.name)
        axes.grid(True, alpha=0.3)
        figure.tight_layout()
        figure.savefig(arguments.plot, dpi=100)
        plt.close(figure)


def main(argv=None) -> int:
    parser = _parser()
    arguments = parser.parse_args(argv)
    _check_segmentation(arguments, parser)
    try:
        recording = _open(arguments, parser)
        frequencies, psd = _spectrum(recording, arguments)
        _write(recording, arguments, frequencies, psd)
    except (RecordingError, ValueError, TypeError, OSError) as error:
        text = " ".join(str(error).split())
        print(f"kwsiglib welch: {text}", file=sys.stderr)
        return 2
    if arguments.csv is None and arguments.npy is None and arguments.plot is None:
        for frequency, value in zip(frequencies, psd):
            print(f"{frequency:.17g},{value:.9g}")
    return 0
