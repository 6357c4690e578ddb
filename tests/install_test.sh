#!/usr/bin/env bash
# Installs a built tree into a scratch prefix with cmake --install, checks the
# layout, then configures, builds and runs the consumer project against it.
#   install_test.sh <build folder> <repository>
set -euo pipefail
build=$1
repo=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in include/kwsiglib/Dft.h include/kwsiglib/ipps.h lib/libkwsiglib.a lib/libkwprimitives.a \
            lib/cmake/KwSigLib/KwSigLibConfig.cmake lib/cmake/KwSigLib/KwSigLibConfigVersion.cmake \
            lib/kwsiglib/mex/welchspec.mex lib/kwsiglib/mex/welchspec.m \
            lib/kwsiglib/mex/devtrace.mex lib/kwsiglib/mex/devtrace.m \
            lib/kwsiglib/mex/kwsiglib_version.m lib/kwsiglib/mex/kwsiglib_wisdom.mex \
            lib/kwsiglib/mex/kwsiglib_wisdom.m; do
  if [ ! -f "$prefix/$file" ]; then
    echo "not installed: $file" >&2
    exit 1
  fi
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
cmake -S "$repo/tests/consumer" -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
      -DKW_EXPECTED_VERSION="$version" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
"$scratch/consumer/dft_consumer"

# The installed plug-ins run from their folder in a host of their own.
timeout -s KILL "${KW_OCTAVE_TIMEOUT:-300}" octave-cli --no-gui --norc --quiet --eval "
  addpath('$prefix/lib/kwsiglib/mex');
  P = welchspec(single(ones(1, 8)), 8, 0, 0, 8);
  ok = isequal(P, single([0 0 0 0 8 0 0 0])) && ! isempty(strfind(get_help_text('devtrace'), 'DEVTRACE'));
  ok = ok && strcmp(kwsiglib_version(), '$version');
  printf('installed plug-ins: %s, version %s\n', merge(ok, 'ok', 'FAILED'), kwsiglib_version());
  exit(double(! ok));
" 2> >(grep -v 'ignoring const execution_exception' >&2)
