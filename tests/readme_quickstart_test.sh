#!/usr/bin/env bash
# Runs the README's Octave quick start (its first octave block) as written,
# against the built plug-ins: from a scratch folder in which
# build/release/mex is the plug-in folder under test.
#   readme_quickstart_test.sh <plug-in folder> <README.md>
# In a sanitizer build KW_OCTAVE_PRELOAD names the runtimes the host loads
# first.
set -euo pipefail
mexdir=$1
readme=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/build/release"
ln -s "$mexdir" "$scratch/build/release/mex"
awk '/^```octave$/ && !done { block = 1; next }
     block && /^```$/ { block = 0; done = 1 }
     block' "$readme" >"$scratch/quickstart.m"
if [ ! -s "$scratch/quickstart.m" ]; then
  echo "no octave block in $readme" >&2
  exit 1
fi
cd "$scratch"
timeout -s KILL "${KW_OCTAVE_TIMEOUT:-300}" \
  env ${KW_OCTAVE_PRELOAD:+LD_PRELOAD=$KW_OCTAVE_PRELOAD} octave-cli --no-gui --norc --quiet \
  --eval "source('quickstart.m')" 2> >(grep -v 'ignoring const execution_exception' >&2)
