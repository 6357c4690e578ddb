"""The examples in the public docstrings run and give what they show."""

import doctest

import pytest

import kwsiglib._devtrace
import kwsiglib.dask
import kwsiglib._scipy
import kwsiglib._welch


@pytest.mark.parametrize("module", [kwsiglib._devtrace, kwsiglib._scipy, kwsiglib._welch,
                                    kwsiglib.dask])
def test_examples(module):
    result = doctest.testmod(module)
    assert result.attempted > 0 and result.failed == 0
