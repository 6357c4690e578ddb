#!/usr/bin/env bash
# The transform, Welch and deviation-trace benchmarks without and with FFTW
# wisdom: makes wisdom for the default lengths with scripts/wisdom (its
# planning time printed), then runs each benchmark twice, first with
# KWSIGLIB_WISDOM unset, then set to the new file; each case's label says
# where its plans came from ("estimate" or "wisdom").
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
