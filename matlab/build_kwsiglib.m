function build_kwsiglib(outDir, api)
% BUILD_KWSIGLIB  Builds welchspec and devtrace with MATLAB's own mex command.
%
%   build_kwsiglib()                  plug-ins and help files into <repository>/mex
%   build_kwsiglib(outDir)            into outDir
%   build_kwsiglib(outDir, 'R2017b')  separate-complex API instead of the
%                                     default interleaved one ('R2018a')
%
%   Needs a C++17 compiler chosen with "mex -setup C++" and FFTW 3 in single
%   and double precision with its threads libraries (libfftw3f, libfftw3,
%   libfftw3f_threads, libfftw3_threads). Where FFTW is not on the
%   compiler's default paths, set the environment variable FFTW_ROOT to the
%   folder that holds its include/ and lib/ folders. Then addpath(outDir).

  repo = fileparts(fileparts(mfilename('fullpath')));
  if nargin < 1 || isempty(outDir)
    outDir = fullfile(repo, 'mex');
  end
  if nargin < 2
    api = 'R2018a';
  end
  if ~any(strcmp(api, {'R2018a', 'R2017b'}))
    error('build_kwsiglib: api must be ''R2018a'' or ''R2017b''');
  end

  libraryFolders = {'primitives', 'siglib', 'mexsupport'};
  includes = cellfun(@(f) ['-I', fullfile(repo, f)], [libraryFolders, {'welchspec', 'devtrace'}], ...
                     'UniformOutput', false);
  links = {'-lfftw3f_threads', '-lfftw3_threads', '-lfftw3f', '-lfftw3'};
  fftwRoot = getenv('FFTW_ROOT');
  if ~isempty(fftwRoot)
    includes{end+1} = ['-I', fullfile(fftwRoot, 'include')];
    links = [{['-L', fullfile(fftwRoot, 'lib')]}, links];
  end

  % As in the CMake build, the folders that use the processor clone sets
  % (primitives, welchspec, devtrace) are compiled without fused multiply-adds,
  % so that every clone rounds alike, and the primitives without errno-setting
  % maths (the flags apply to GCC and Clang).
  cxxflags = 'CXXFLAGS=$CXXFLAGS -std=c++17 -O3 -DNDEBUG';
  cloneFlags = [cxxflags, ' -ffp-contract=off'];
  primitiveFlags = [cloneFlags, ' -fno-math-errno'];
  if ispc
    cxxflags = 'COMPFLAGS=$COMPFLAGS /std:c++17 /O2 /DNDEBUG';
    cloneFlags = cxxflags;
    primitiveFlags = cxxflags;
  end

  objDir = tempname;
  mkdir(objDir);
  cleanup = onCleanup(@() rmdir(objDir, 's'));
  library = {};
  for i = 1:numel(libraryFolders)
    flags = cxxflags;
    if strcmp(libraryFolders{i}, 'primitives')
      flags = primitiveFlags;
    end
    library = [library, compile(repo, libraryFolders{i}, objDir, api, flags, includes)]; %#ok<AGROW>
  end

  if ~exist(outDir, 'dir')
    mkdir(outDir);
  end
  for name = {'welchspec', 'devtrace'}
    objects = compile(repo, name{1}, objDir, api, cloneFlags, includes);
    mex(['-' api], '-output', fullfile(outDir, name{1}), objects{:}, library{:}, links{:});
    copyfile(fullfile(repo, name{1}, [name{1}, '.m']), outDir);
  end
  writeVersion(repo, outDir);
  fprintf('welchspec and devtrace built into %s (%s API)\n', outDir, api);
end

function objects = compile(repo, folder, objDir, api, flags, includes)
% Compiles the sources of one folder into objDir/<folder>; returns the object
% files. Tests are left out, and in the library folders the test modules
% (*_mex.cpp) and Octave's interleaved-storage marker too.
  files = dir(fullfile(repo, folder, '*.cpp'));
  names = {files.name};
  skip = '_test[^.]*\.cpp$';
  if ~any(strcmp(folder, {'welchspec', 'devtrace'}))
    skip = [skip, '|_mex\.cpp$|^InterleavedComplexMarker\.cpp$'];
  end
  names = names(cellfun(@isempty, regexp(names, skip, 'once')));
  out = fullfile(objDir, folder);
  mkdir(out);
  sources = fullfile(repo, folder, names);
  mex('-c', ['-' api], flags, includes{:}, sources{:}, '-outdir', out);
  built = dir(fullfile(out, '*.o*'));   % .o, or .obj on Windows
  objects = fullfile(out, {built.name});
end

function writeVersion(repo, outDir)
% kwsiglib_version.m from the project version in the top CMakeLists.txt.
  text = fileread(fullfile(repo, 'CMakeLists.txt'));
  version = regexp(text, 'project\(KwSigLib VERSION ([0-9.]+)', 'tokens', 'once');
  template = fileread(fullfile(repo, 'octave-pkg', 'kwsiglib_version.m.in'));
  fid = fopen(fullfile(outDir, 'kwsiglib_version.m'), 'w');
  fwrite(fid, strrep(template, '@PROJECT_VERSION@', version{1}));
  fclose(fid);
end
