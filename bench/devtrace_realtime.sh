#!/usr/bin/env bash
# Times devtrace end to end through Octave on the LTE-like and WLAN-like
# signals, with and without offsets, pinned to one core:
#   bench/devtrace_realtime.sh [plug-in folder] [core] [octave arguments of devtrace_realtime]
# e.g. bench/devtrace_realtime.sh build/release/mex 3 "7, true"
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mexdir=$(cd "${1:-$here/../build/release/mex}" && pwd)
core=${2:-2}
args=${3:-}
taskset -c "$core" octave-cli --no-gui --norc --quiet --eval "
  addpath('$mexdir'); addpath('$here');
  devtrace_realtime($args);
" 2> >(grep -v 'ignoring const execution_exception' >&2)
