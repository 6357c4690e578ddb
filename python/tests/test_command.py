"""The command kwsiglib welch on SigMF and raw recordings the test writes,
and its one-line report of bad recordings."""

import json
import os
import subprocess
import sys

import numpy as np
import pytest
import scipy.signal

import kwsiglib

RATE, CENTRE = 2.0e6, 433.92e6


def run_command(*arguments):
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    return subprocess.run([sys.executable, "-m", "kwsiglib", "welch", *map(str, arguments)],
                          capture_output=True, text=True, env=environment, timeout=300)


def write_sigmf(base, data: np.ndarray, meta_global: dict):
    data.tofile(f"{base}.sigmf-data")
    meta = {"global": {"core:version": "1.0.0", **meta_global},
            "captures": [{"core:sample_start": 0, "core:frequency": CENTRE}], "annotations": []}
    with open(f"{base}.sigmf-meta", "w") as file:
        json.dump(meta, file)


def expected_spectrum(samples, length=256):
    P, f = kwsiglib.welchspec(samples, length, 0, 0.5, length, sample_rate=RATE,
                              window=scipy.signal.get_window("hann", length),
                              return_frequencies=True)
    return f, P


@pytest.fixture
def iq16(rng):
    x = 0.3 * (rng.standard_normal(50000) + 1j * rng.standard_normal(50000))
    pairs = np.empty(2 * x.size, "<i2")
    pairs[0::2] = np.round(x.real * 32767)
    pairs[1::2] = np.round(x.imag * 32767)
    return pairs


def test_sigmf_ci16_gives_the_spectrum_of_its_scaled_samples(tmp_path, iq16):
    base = tmp_path / "capture"
    write_sigmf(base, iq16, {"core:datatype": "ci16_le", "core:sample_rate": RATE})
    samples = (iq16[0::2] + 1j * iq16[1::2]).astype(np.complex64) / np.float32(32768)
    f, P = expected_spectrum(samples)
    result = run_command(f"{base}.sigmf-data", "--nperseg", 256, "--csv", tmp_path / "p.csv",
                         "--npy", tmp_path / "p.npy", "--plot", tmp_path / "p.png")
    assert result.returncode == 0, result.stderr
    table = np.loadtxt(tmp_path / "p.csv", delimiter=",", skiprows=1)
    assert open(tmp_path / "p.csv").readline().strip() == "frequency_hz,psd"
    np.testing.assert_array_equal(table[:, 0], f + CENTRE)
    np.testing.assert_allclose(table[:, 1], P, rtol=1e-8)
    np.testing.assert_array_equal(np.load(tmp_path / "p.npy")[1].astype(np.float32), P)
    assert (tmp_path / "p.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


@pytest.mark.parametrize("raw_format, make", [
    ("cf32", lambda x: x.astype(np.complex64)),
    ("cu8", lambda x: np.clip(np.round(x.view(np.float64) * 60 + 127.5), 0, 255)
     .astype(np.uint8)),
    ("rf32", lambda x: x.real.astype(np.float32)),
])
def test_raw_files(tmp_path, rng, raw_format, make):
    data = make(0.5 * (rng.standard_normal(20000) + 1j * rng.standard_normal(20000)))
    data.tofile(tmp_path / "raw.bin")
    if raw_format == "cu8":
        values = (data.astype(np.float32) - np.float32(127.5)) * np.float32(1 / 127.5)
        samples = (values[0::2] + 1j * values[1::2]).astype(np.complex64)
    else:
        samples = data
    _, P = expected_spectrum(samples)
    result = run_command(tmp_path / "raw.bin", "--format", raw_format, "--rate", RATE,
                         "--nperseg", 256, "--npy", tmp_path / "p.npy", "--quiet")
    assert result.returncode == 0, result.stderr
    np.testing.assert_array_equal(np.load(tmp_path / "p.npy")[1].astype(np.float32), P)


BAD_RECORDINGS = [
    ("missing data", {"core:datatype": "ci16_le", "core:sample_rate": RATE}, None,
     "the data file cannot be read"),
    ("truncated", {"core:datatype": "ci16_le", "core:sample_rate": RATE}, b"\0" * 4003,
     "are not a whole number of 4-byte samples"),
    ("unknown datatype", {"core:datatype": "cf16_le", "core:sample_rate": RATE}, b"\0" * 64,
     "unknown datatype 'cf16_le'"),
    ("no rate", {"core:datatype": "cf32_le"}, b"\0" * 64, "no sample rate"),
    ("short", {"core:datatype": "cf32_le", "core:sample_rate": RATE}, b"\0" * 800,
     "fewer than the segment length L = 1024"),
    ("bad json", None, b"\0" * 64, "not SigMF metadata"),
]


@pytest.mark.parametrize("name, meta_global, data, text", BAD_RECORDINGS)
def test_bad_recordings_give_one_line_and_exit_code_2(tmp_path, name, meta_global, data, text):
    base = tmp_path / "bad"
    if meta_global is None:
        (tmp_path / "bad.sigmf-meta").write_text("{not json")
    else:
        write_sigmf(base, np.zeros(0, np.uint8), meta_global)
    if data is None:
        os.remove(f"{base}.sigmf-data")
    else:
        (tmp_path / "bad.sigmf-data").write_bytes(data)
    result = run_command(f"{base}.sigmf-meta")
    assert result.returncode == 2, name
    assert result.stderr.count("\n") == 1 and "Traceback" not in result.stderr, result.stderr
    assert text in result.stderr, result.stderr


@pytest.mark.parametrize("arguments, text", [
    (["--nperseg", 0], "--nperseg must be at least 1"),
    (["--nperseg", 64, "--noverlap", 64], "--noverlap must be at least 0 and below --nperseg"),
    (["--nperseg", 64, "--noverlap", -1], "--noverlap must be at least 0 and below --nperseg"),
    (["--nperseg", 64, "--nfft", 32], "--nfft must be at least --nperseg"),
])
def test_bad_segmentation_names_the_option(tmp_path, arguments, text):
    np.zeros(256, np.complex64).tofile(tmp_path / "raw.cf32")
    result = run_command(tmp_path / "raw.cf32", "--format", "cf32", "--rate", RATE, *arguments)
    assert result.returncode == 2 and text in result.stderr, result.stderr
    assert "Traceback" not in result.stderr


def test_detrending_and_averages_reach_the_estimate(tmp_path, rng):
    data = (rng.standard_normal(30000) + 1j * rng.standard_normal(30000) + 2.0).astype(
        np.complex64)
    data.tofile(tmp_path / "raw.cf32")
    taps = scipy.signal.get_window("hann", 256)
    for options, arguments in [({"detrend": "linear"}, ["--detrend", "linear"]),
                               ({"average": "maxhold"}, ["--average", "maxhold"])]:
        P = kwsiglib.welchspec(data, 256, 0, 0.5, 256, sample_rate=RATE, window=taps, **options)
        result = run_command(tmp_path / "raw.cf32", "--format", "cf32", "--rate", RATE,
                             "--nperseg", 256, "--npy", tmp_path / "p.npy", *arguments)
        assert result.returncode == 0, result.stderr
        np.testing.assert_array_equal(np.load(tmp_path / "p.npy")[1].astype(np.float32), P)


@pytest.mark.parametrize("kind, arguments, options", [
    # 186 segments (an even count), 57 (odd)
    ("ci16", ["--nperseg", 256, "--noverlap", 100, "--detrend", "linear"],
     {"L": 256, "shared": 100, "window": "hann", "detrend": "linear"}),
    ("rf32", ["--nperseg", 128, "--nfft", 200, "--window", "hamming", "--detrend", "constant"],
     {"L": 128, "shared": 64, "window": "hamming", "detrend": "constant", "N": 200}),
])
def test_median_is_the_in_memory_median_of_the_recording(tmp_path, iq16, kind, arguments,
                                                         options):
    if kind == "ci16":
        base = tmp_path / "capture"
        write_sigmf(base, iq16[:2 * 29116], {"core:datatype": "ci16_le", "core:sample_rate": RATE})
        samples = (iq16[0::2] + 1j * iq16[1::2])[:29116].astype(np.complex64) / np.float32(32768)
        recording, centre = [f"{base}.sigmf-meta"], CENTRE
    else:
        samples = (iq16[:3712] / 32768).astype(np.float32)
        samples.tofile(tmp_path / "raw.bin")
        samples = samples.astype(np.complex64)  # as the command reads real samples
        recording, centre = [tmp_path / "raw.bin", "--format", "rf32", "--rate", RATE], 0.0
    L = options["L"]
    P, f = kwsiglib.welchspec(samples, L, 0, options["shared"] / L, options.get("N", L),
                              window=scipy.signal.get_window(options["window"], L),
                              detrend=options["detrend"], sample_rate=RATE, average="median",
                              return_frequencies=True)
    result = run_command(*recording, "--average", "median", "--npy", tmp_path / "p.npy",
                         *arguments)
    assert result.returncode == 0, result.stderr
    frequencies, psd = np.load(tmp_path / "p.npy")
    np.testing.assert_array_equal(frequencies, f + centre)
    np.testing.assert_array_equal(psd.astype(np.float32), P)
