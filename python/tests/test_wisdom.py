"""kwsiglib.wisdom: the file it writes is FFTW wisdom of both precisions for
the lengths asked, read back by FFTW itself; fresh processes that import it
agree bit for bit; bad arguments are refused before any planning. Planning
runs in fresh processes only (fresh_python), since its plans stay in the
process that makes them."""

import os

import numpy as np
import pytest

import kwsiglib
from kwsiglib import _core

# Imports each precision's part of the wisdom file PATH into FFTW alone and
# prints whether it took it and which of LENGTHS it covers.
FFTW_CHECK = """
import re
text = open(PATH).read()
for tag in ("fftwf", "fftw"):
    part = re.search(r"\\(fftw-[0-9.]+ " + tag + r"_wisdom .*?(?=^\\(fftw-|\\Z)", text,
                     re.S | re.M).group(0)
    imported = getattr(library(tag), tag + "_import_wisdom_from_string")(part.encode())
    print(tag, imported, *[covered(tag, n) for n in LENGTHS])
"""


def fftw_check(fresh_python, path, lengths):
    """{precision tag: (imported, [covered for each length])} as FFTW reads
    the file in a process of its own."""
    report = fresh_python.run(f"PATH = {str(path)!r}; LENGTHS = {list(lengths)!r}" + FFTW_CHECK)
    rows = [line.split() for line in report.splitlines()]
    return {row[0]: (row[1] == "1", [value == "True" for value in row[2:]]) for row in rows}


# Results of both estimators for lengths the wisdom covers, written to the
# .npy file OUT, as a fresh process computes them; prints whether the
# process then holds measured wisdom for 1000 points in both precisions.
ESTIMATES = """
import numpy as np, kwsiglib
rng = np.random.default_rng(7)
x = (rng.standard_normal(1 << 16) + 1j * rng.standard_normal(1 << 16)).astype(np.complex64)
symbols = np.exp(2j * np.pi * rng.random((9, 256)))
time = np.fft.ifft(np.fft.ifftshift(symbols, axes=1), axis=1)
signal = np.concatenate([np.r_[s[-32:], s] for s in time])[32:]
freq, phase = kwsiglib.devtrace(signal, symbols, 8, 256, 32, 0.2, 1e-5, np.ones(256), 1e-2,
                                1e-8, 1e-6)
np.save(OUT, np.concatenate([kwsiglib.welchspec(x, 1000, 5, 0.5, 1000),
                             kwsiglib.welchspec(x, 256, 5, 0.5, 256), freq, phase]))
print(covered("fftwf", 1000) and covered("fftw", 1000))
"""


def estimates(fresh_python, path, wisdom=None):
    """The estimates of a fresh process, and whether it holds the wisdom."""
    report = fresh_python.run(f"OUT = {str(path)!r}" + ESTIMATES, wisdom=wisdom)
    return np.load(path), report.strip() == "True"


def test_written_wisdom_is_read_by_fftw_and_gives_identical_results(fresh_python, tmp_path):
    path = tmp_path / "kwsiglib.wisdom"
    fresh_python.run(f"import kwsiglib; kwsiglib.wisdom({str(path)!r}, [256, 1000])")
    # 3000 is no planned length: the check tells covered lengths from others.
    check = fftw_check(fresh_python, path, [256, 1000, 3000])
    assert check == {"fftwf": (True, [True, True, False]), "fftw": (True, [True, True, False])}

    plain, plain_wisdom = estimates(fresh_python, tmp_path / "plain.npy")
    if plain_wisdom:
        pytest.skip("the system holds FFTW wisdom")
    first, first_wisdom = estimates(fresh_python, tmp_path / "first.npy", wisdom=path)
    second, second_wisdom = estimates(fresh_python, tmp_path / "second.npy", wisdom=path)
    assert first_wisdom and second_wisdom
    assert first.size > 0 and first.tobytes() == second.tobytes()
    # With wisdom or without, the same estimates within single-precision
    # rounding (the spectra's level is about 2, the traces' below 1).
    np.testing.assert_allclose(first, plain, rtol=0, atol=1e-5)


def test_a_file_that_cannot_be_written_is_an_os_error_naming_it(fresh_python, tmp_path):
    report = fresh_python.run(
        "import kwsiglib\n"
        f"for path in ({str(tmp_path / 'no' / 'folder')!r}, {str(tmp_path)!r}):\n"
        "    try:\n"
        "        kwsiglib.wisdom(path, 64)\n"
        "    except OSError as error:\n"
        "        print(type(error).__name__, error.errno, error.strerror, sep='|')\n")
    assert report.splitlines() == [
        f"FileNotFoundError|2|CWisdomWriter::Write: cannot write {tmp_path / 'no' / 'folder'}: "
        "No such file or directory",
        f"IsADirectoryError|21|CWisdomWriter::Write: cannot write {tmp_path}: Is a directory"]
    # Nothing left behind: the temporary file is written beside the path.
    assert os.listdir(tmp_path) == []
    assert not [name for name in os.listdir(tmp_path.parent)
                if name.startswith(tmp_path.name + ".tmp")]


def test_the_docstring_example_runs(fresh_python):
    report = fresh_python.run("import doctest, kwsiglib._wisdom as m; "
                              "print(*doctest.testmod(m))")
    failed, attempted = map(int, report.split())
    assert attempted > 0 and failed == 0


def test_arguments_reach_the_writer_as_given(monkeypatch, tmp_path):
    calls = []
    monkeypatch.setattr(_core, "wisdom", lambda *arguments: calls.append(arguments))
    kwsiglib.wisdom(tmp_path / "w")
    kwsiglib.wisdom(os.fsencode(tmp_path / "w"), np.array([1024, 4096]), patient=True)
    kwsiglib.wisdom(str(tmp_path / "w"), 1, patient=0)
    defaults = [2 ** k for k in range(6, 17)] + [1000]
    assert calls == [(str(tmp_path / "w"), defaults, False),
                     (str(tmp_path / "w"), [1024, 4096], True),
                     (str(tmp_path / "w"), [1], False)]


BAD_ARGUMENTS = [
    ({"file": ""}, ValueError, "file must be a non-empty path without NUL characters, not ''"),
    ({"file": "w\0x"}, ValueError, "file must be a non-empty path without NUL characters"),
    ({"file": 7}, TypeError, "file must be a path (str, bytes or os.PathLike), not int"),
    ({"lengths": 0}, ValueError, "lengths must be from 1 to 67108864, not 0"),
    ({"lengths": [64, 2 ** 26 + 1]}, ValueError, "lengths must be from 1 to 67108864, not 67108865"),
    ({"lengths": [2 ** 70]}, ValueError, f"lengths must be from 1 to 67108864, not {2 ** 70}"),
    ({"lengths": []}, ValueError, "lengths must name at least one length; None plans the default"),
    ({"lengths": [1024.0]}, TypeError, "lengths must be a whole number or a sequence of whole"),
    ({"lengths": [True]}, TypeError, "lengths must be a whole number or a sequence of whole"),
    ({"lengths": "1024"}, TypeError, "lengths must be a whole number or a sequence of whole"),
    ({"lengths": np.ones((2, 2), int)}, TypeError, "lengths must be a whole number or a"),
]


@pytest.mark.parametrize("arguments, error, text", BAD_ARGUMENTS)
def test_bad_arguments_are_refused_before_planning(monkeypatch, tmp_path, arguments, error, text):
    monkeypatch.setattr(_core, "wisdom", lambda *_: pytest.fail("planned"))
    call = {"file": tmp_path / "w", **arguments}
    with pytest.raises(error) as raised:
        kwsiglib.wisdom(call.pop("file"), **call)
    assert text in str(raised.value)
