#!/usr/bin/env bash
# Times devtrace end to end through Octave on the LTE-like and WLAN-like
# signals, with and without offsets (0.3 bins, 2e-5), pinned to one core,
# one fresh Octave process per signal (so that the first-call memory figure
# is that of a process's first call):
#   bench/devtrace_realtime.sh [plug-in folder] [core] [repetitions] [save folder] [other build]
# e.g. bench/devtrace_realtime.sh build/release/mex 3 7
# With an other build (a devtrace.mex of an earlier commit), it is copied as
# devtrace_old.mex into a temporary folder and timed call by call in turn
# with this one; the rows then end with its time and the speed-up.
# Columns: time per call (median), ns per trace sample, real-time factor at
# 30.72 Msps (LTE-like) or 20 Msps (WLAN-like), and the peak extra resident
# memory of the first and of a repeated call in units of the bytes of x as
# single complex.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mexdir=$(cd "${1:-$here/../build/release/mex}" && pwd)
core=${2:-2}
reps=${3:-7}
save=${4:-}
other=${5:-}
otherdir=$(mktemp -d)
trap 'rm -rf "$otherdir"' EXIT
othername=""
if [ -n "$other" ]; then
  cp "$other" "$otherdir/devtrace_old.mex"
  othername=devtrace_old
fi
header=true
for signal in LTE WLAN LTE-1400; do
  taskset -c "$core" octave-cli --no-gui --norc --quiet --eval "
    addpath('$mexdir'); addpath('$here'); addpath('$otherdir');
    devtrace_realtime($reps, {'$signal'}, '$save', $header, '$othername');
  " 2> >(grep -v 'ignoring const execution_exception' >&2)
  header=false
done
