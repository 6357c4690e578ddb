#!/usr/bin/env bash
# Installs a built tree into a scratch prefix with cmake --install and checks
# the layout and the installed headers, then builds and runs the consumer
# project against it through the CMake package and through pkg-config; does
# the same with a build of the C++ package alone as shared libraries; and
# runs the installed plug-ins.
#   install_test.sh <build folder> <repository>
set -euo pipefail
build=$1
repo=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
jobs=${KW_INSTALL_TEST_JOBS:-4}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

fail() {
  echo "$*" >&2
  exit 1
}

# install_and_check <build> <prefix> <library suffix>: the files a user relies
# on, and only the kwsiglib folder at the top of the include path.
install_and_check() {
  local tree=$1 prefix=$2 suffix=$3
  cmake --install "$tree" --prefix "$prefix" >/dev/null
  for file in include/kwsiglib/ipps.h include/kwsiglib/Dft.h include/kwsiglib/PWelch.h \
              include/kwsiglib/RingBuffer.h include/kwsiglib/InstFreqPhaseEst.h \
              lib/libkwprimitives.$suffix lib/libkwsiglib.$suffix lib/libkwwelch.$suffix \
              lib/libkwdevtrace.$suffix lib/pkgconfig/kwsiglib.pc \
              lib/cmake/KwSigLib/KwSigLibConfig.cmake lib/cmake/KwSigLib/KwSigLibConfigVersion.cmake; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
  done
  [ "$(ls "$prefix/include")" = kwsiglib ] || fail "more than kwsiglib/ in $prefix/include"
  if ls "$prefix/include/kwsiglib" | grep -E '_test|^Mex|mex' >/dev/null; then
    fail "test or gateway headers installed: $(ls "$prefix/include/kwsiglib" | grep -E '_test|^Mex|mex')"
  fi
}

# Every installed header compiles on its own, included as a consumer does,
# and marks each class it defines for export (see KwExport.h).
check_headers() {
  local prefix=$1 unmarked
  unmarked=$(grep -nE '^(class|struct) C[A-Za-z0-9_]* *(final *)?(:|\{)' "$prefix"/include/kwsiglib/*.h || true)
  [ -z "$unmarked" ] || fail "classes without KW_EXPORT in the installed headers: $unmarked"
  ls "$prefix/include/kwsiglib" | xargs -P "$jobs" -I{} sh -c \
    "echo '#include <kwsiglib/{}>' | g++ -std=c++17 -fsyntax-only -I'$prefix/include' -x c++ - ||
     { echo 'does not compile on its own: {}' >&2; exit 255; }"
}

# consumer_cmake <prefix> <folder>: the consumer through find_package.
consumer_cmake() {
  cmake -S "$repo/tests/consumer" -B "$2" -DCMAKE_PREFIX_PATH="$1" \
        -DKW_EXPECTED_VERSION="$version" >/dev/null
  cmake --build "$2" >/dev/null
  "$2/consumer"
}

# consumer_pkg_config <prefix> <executable> [--static]: the consumer built by
# hand with the flags pkg-config gives.
consumer_pkg_config() {
  local prefix=$1 out=$2 flags
  flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config ${3:-} --cflags --libs kwsiglib)
  [ "$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --modversion kwsiglib)" = "$version" ] ||
    fail "kwsiglib.pc names another version"
  # shellcheck disable=SC2086
  g++ -std=c++17 -O2 "$repo/tests/consumer/consumer.cpp" -o "$out" $flags -Wl,-rpath,"$prefix/lib"
  "$out"
}

echo "== static package (the tested build)"
static=$scratch/static
install_and_check "$build" "$static" a
check_headers "$static"
consumer_cmake "$static" "$scratch/consumer-static"
consumer_pkg_config "$static" "$scratch/pkg-config-static" --static

echo "== shared package (BUILD_SHARED_LIBS=ON, a build of its own)"
shared=$scratch/shared
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")
cmake -S "$repo" -B "$scratch/shared-build" -DBUILD_SHARED_LIBS=ON \
      -DCMAKE_BUILD_TYPE="${build_type:-Release}" >/dev/null
cmake --build "$scratch/shared-build" -j "$jobs" >/dev/null
install_and_check "$scratch/shared-build" "$shared" so
# Hidden by default: the primitive layer exports its ipps interface alone.
others=$(nm -D --defined-only "$shared/lib/libkwprimitives.so" | awk '{print $3}' |
         grep -v -E '^(ipps|_init$|_fini$)' || true)
[ -z "$others" ] || fail "libkwprimitives.so exports more than its interface: $others"
consumer_cmake "$shared" "$scratch/consumer-shared"
consumer_pkg_config "$shared" "$scratch/pkg-config-shared"

echo "== installed plug-ins"
[ -f "$static/lib/kwsiglib/mex/welchspec.mex" ] || fail "plug-ins not installed"
for file in welchspec.mex welchspec.m devtrace.mex devtrace.m kwsiglib_version.m \
            kwsiglib_wisdom.mex kwsiglib_wisdom.m; do
  [ -f "$static/lib/kwsiglib/mex/$file" ] || fail "not installed: lib/kwsiglib/mex/$file"
done
# The installed plug-ins run from their folder in a host of their own.
timeout -s KILL "${KW_OCTAVE_TIMEOUT:-300}" octave-cli --no-gui --norc --quiet --eval "
  addpath('$static/lib/kwsiglib/mex');
  P = welchspec(single(ones(1, 8)), 8, 0, 0, 8);
  ok = isequal(P, single([0 0 0 0 8 0 0 0])) && ! isempty(strfind(get_help_text('devtrace'), 'DEVTRACE'));
  ok = ok && strcmp(kwsiglib_version(), '$version');
  printf('installed plug-ins: %s, version %s\n', merge(ok, 'ok', 'FAILED'), kwsiglib_version());
  exit(double(! ok));
" 2> >(grep -v 'ignoring const execution_exception' >&2)
