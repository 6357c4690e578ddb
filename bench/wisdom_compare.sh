#!/usr/bin/env bash
# The transform, Welch and deviation-trace benchmarks without and with FFTW
# wisdom: makes wisdom for the default lengths with scripts/wisdom (its
# planning time printed), then runs each benchmark twice, first with
# KWSIGLIB_WISDOM unset, then set to the new file; each case's label says
# where its plans came from ("estimate" or "wisdom"). Last, both plug-ins in
# fresh Octave processes (bench/wisdom_reproducible.m): two with the wisdom,
# which must agree bit for bit, and one without, against which the results
# with wisdom differ in their last bits at most.
#   bench/wisdom_compare.sh [build folder, default build/release] [benchmark options...]
# The build needs -DKW_BENCH=ON. Pin to one core for steadier figures, e.g.
#   taskset -c 3 bench/wisdom_compare.sh build/release --benchmark_repetitions=3
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/release}" && pwd)"
shift || true
wisdom="$(mktemp -d)/kwsiglib.wisdom"
trap 'rm -rf "$(dirname "$wisdom")"' EXIT

echo "== scripts/wisdom $wisdom (default lengths)"
KWSIGLIB_BUILD="$build" "$root/scripts/wisdom" "$wisdom"

run() {
  local bench=$1 filter=$2
  shift 2
  for mode in without with; do
    echo "== $bench, $mode wisdom"
    if [[ $mode == with ]]; then
      KWSIGLIB_WISDOM="$wisdom" "$build/bench/$bench" --benchmark_filter="$filter" "$@"
    else
      env -u KWSIGLIB_WISDOM "$build/bench/$bench" --benchmark_filter="$filter" "$@"
    fi
  done
}

run welch_bench 'BM_WelchStreamVsFftBound' "$@"
run devtrace_bench 'BM_Estimation/wlan:0/' "$@"
run transforms_bench 'BM_Paired' "$@"

echo "== reproducibility: welchspec and devtrace in fresh Octave processes"
results="$(dirname "$wisdom")"
plugins() {
  local out=$1
  shift
  "$@" octave-cli --no-gui --norc --quiet --eval \
    "addpath('$build/mex', '$root/bench'); wisdom_reproducible('run', '$out')"
}
plugins "$results/first" env KWSIGLIB_WISDOM="$wisdom"
plugins "$results/second" env KWSIGLIB_WISDOM="$wisdom"
plugins "$results/plain" env -u KWSIGLIB_WISDOM
compare() {
  echo "$1"
  octave-cli --no-gui --norc --quiet --eval \
    "addpath('$root/bench'); wisdom_reproducible('compare', '$2', '$3')"
}
compare "two processes with the same wisdom:" "$results/first" "$results/second"
compare "with wisdom against without:" "$results/first" "$results/plain"
