#!/usr/bin/env bash
# Shows that the leak check of the in-host tests sees leaks of plug-in code:
# with the same sanitizer options and suppressions, a host that has called a
# module leaking a block of 1000 floats on purpose (4032 bytes with the
# allocator's rounding) must exit with a LeakSanitizer report of that block.
#   leak_canary_test.sh <folder of leak_canary.mex>
set -uo pipefail
mexdir=$1
report=$(timeout -s KILL 300 env ${KW_OCTAVE_PRELOAD:+LD_PRELOAD=$KW_OCTAVE_PRELOAD} \
  octave-cli --no-gui --norc --quiet --eval "addpath('$mexdir'); leak_canary();" 2>&1)
status=$?
if [ $status -ne 0 ] && grep -q 'LeakSanitizer: detected memory leaks' <<<"$report" &&
  grep -q 'Direct leak of 4032 byte' <<<"$report" && grep -q 'in ippsMalloc_8u' <<<"$report"; then
  echo "the leak of the canary was reported (exit status $status)"
  exit 0
fi
echo "the leak of the canary went unreported (exit status $status):" >&2
echo "$report" >&2
exit 1
