% Two builds of welchspec against the FFT-only bound in one process: 2^24
% single complex samples, Hann window, one case (L, N, overlap); each
% build's call and then a run of fftbound on the same segments, the builds
% in turn, median of 9 pairs of each. Prints each build's median ratio to
% the bound, its median time and whether its spectrum equals the first
% build's bit for bit. With KWSIGLIB_WISDOM set, both take the wisdom (and so
% does the bound, planned after it was imported).
% Usage, from the source tree (the bound from the release tree's test plug-ins):
%   taskset -c 3 octave-cli -q bench/welchspec_build_pairs.m OLD_MEX_DIR NEW_MEX_DIR 1024 1024 0.5
args = argv ();
addpath ('build/release/mex-test/interleaved');
dirs = args(1:2);
L = str2double (args{3});
N = str2double (args{4});
overlap = str2double (args{5});
n = 2^24;
randn ('seed', 3);
x = single (complex (randn (1, n), randn (1, n)));
S = floor ((n - L) / ceil ((1 - overlap) * L - 1e-9 * L)) + 1;
% Each build under a name of its own, so that both stay loaded.
calls = cell (1, 2);
for d = 1:2
  folder = tempname ();
  mkdir (folder);
  copyfile (fullfile (dirs{d}, 'welchspec.mex'), fullfile (folder, sprintf ('welchspec_build%d.mex', d)));
  addpath (folder);
  calls{d} = str2func (sprintf ('welchspec_build%d', d));
end
P = cell (1, 2);
for d = 1:2
  P{d} = calls{d} (x, L, 5, overlap, N);
end
fftbound (N, S);
ratios = zeros (2, 9);
times = zeros (2, 9);
for i = 1:9
  for d = 1:2
    t = tic; calls{d} (x, L, 5, overlap, N); times(d, i) = toc (t);
    t = tic; fftbound (N, S); ratios(d, i) = times(d, i) / toc (t);
  end
end
for d = 1:2
  printf ('%s: %.3fx the bound, %.1f ms, equal to the first build: %d\n', dirs{d}, ...
          median (ratios(d, :)), 1e3 * median (times(d, :)), isequal (P{d}, P{1}));
end
