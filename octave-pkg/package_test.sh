#!/usr/bin/env bash
# Installs the Octave package into a scratch prefix with a scratch HOME and
# package list, as a user would (offline; -local, since as root pkg would
# otherwise register it in the system's list), and runs against the installed
# functions: the end-to-end tests of both plug-ins, the parallel test, the
# %!test blocks and the demos shipped with the package, and their help. The
# tarball comes from scripts/package, which takes the version and source
# lists from the build; the Python wheel it also writes is installed into a
# scratch venv (offline, with the system's numpy and scipy) and imported.
#   package_test.sh <build folder> <repository>
# A host that hangs is ended by SIGKILL after KW_OCTAVE_TIMEOUT seconds.
set -euo pipefail
build=$1
repo=$2
packages=$("$repo/scripts/package" "$build")
tarball=$(sed -n 1p <<<"$packages")
wheel=$(sed -n 2p <<<"$packages")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/home"

echo "installing $wheel"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/pip" install --no-index --quiet "$wheel"
(cd "$scratch" && "$scratch/venv/bin/python" -c "
import kwsiglib, numpy as np
assert kwsiglib.__version__ == '$version', kwsiglib.__version__
P = kwsiglib.welchspec(np.ones(8, np.complex64), 8, 0, 0, 8)
assert P.tolist() == [0, 0, 0, 0, 8, 0, 0, 0], P
print('installed wheel: ok, version', kwsiglib.__version__)")
"$scratch/venv/bin/kwsiglib" welch --help >/dev/null

run_octave() {
  HOME=$scratch/home timeout -s KILL "${KW_OCTAVE_TIMEOUT:-900}" \
    octave-cli --no-gui --norc --quiet --eval "
    pkg prefix '$scratch/prefix' '$scratch/archprefix';
    pkg local_list '$scratch/octave_packages';
    $1" 2> >(grep -v 'ignoring const execution_exception' >&2)
}

echo "installing $tarball"
run_octave "pkg install -local '$tarball'"

# Built for interleaved storage, and exporting nothing but the entry point
# and the marker that tells Octave so.
for plugin in "$scratch"/archprefix/kwsiglib-*/*/{welchspec,devtrace,kwsiglib_wisdom}.mex; do
  exported=$(nm -D --defined-only "$plugin" | awk '{print $3}' | sort | tr '\n' ' ')
  if [ "$exported" != "__mx_has_interleaved_complex__ mexFunction " ]; then
    echo "$plugin exports: $exported" >&2
    exit 1
  fi
done

run_octave "
  pkg load kwsiglib
  failures = {};
  for name = {'welchspec', 'devtrace'}
    if (! strncmp (which (name{1}), '$scratch/', numel ('$scratch/')))
      failures{end+1} = [name{1} ' is not the installed one: ' which(name{1})];
    end
    if (isempty (strfind (get_help_text (name{1}), upper (name{1}))))
      failures{end+1} = ['no help text for ' name{1}];
    end
    set (0, 'defaultfigurevisible', 'off');
    shown = evalc (['demo ' name{1}]);
    if (isempty (strfind (shown, 'example 1:')) || ! isempty (strfind (shown, 'failed')))
      failures{end+1} = ['demo ' name{1} ': ' shown];
    end
  end
  files = {'kwsiglib_version', 'welchspec', 'devtrace', ...
           '$repo/welchspec/welchspec_test.m', '$repo/devtrace/devtrace_test.m', ...
           '$repo/wisdom/kwsiglib_wisdom_test.m', ...
           '$repo/tests/parallel_test.m'};
  for i = 1:numel (files)
    [passed, total] = test (files{i}, 'quiet', stdout);
    printf ('%s: %d of %d passed\n', files{i}, passed, total);
    if (total == 0 || passed < total)
      failures{end+1} = ['test ' files{i}];
    end
  end
  if (! isempty (failures))
    printf ('FAILED: %s\n', failures{:});
  end
  exit (double (! isempty (failures)));
"
