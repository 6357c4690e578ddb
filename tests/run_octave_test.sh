#!/usr/bin/env bash
# Runs the %!test blocks of one Octave file against the built plug-ins.
#   run_octave_test.sh <plug-in folder> <test file>
# Exits 0 only when every block passed. A plug-in that hangs the host (Octave
# then ignores SIGTERM) is ended by SIGKILL after KW_OCTAVE_TIMEOUT seconds.
# In a sanitizer build KW_OCTAVE_PRELOAD names the runtimes the host loads
# first.
set -uo pipefail
mexdir=$1
testfile=$2
timeout -s KILL "${KW_OCTAVE_TIMEOUT:-600}" \
  env ${KW_OCTAVE_PRELOAD:+LD_PRELOAD=$KW_OCTAVE_PRELOAD} octave-cli --no-gui --norc --quiet --eval "
  addpath('$mexdir');
  [passed, total] = test('$testfile', 'quiet', stdout);
  exit(double(total == 0 || passed < total));
" 2> >(grep -v 'ignoring const execution_exception' >&2)
