% The one-sided spectrum of a real signal against the same samples as
% single complex (default range), 2^24 samples, Hann, at (1024, 1024, 0.5)
% and (4096, 8192, 0.75): median of 9 pairs of calls timed in turn in one
% process.
% Usage: taskset -c 3 octave-cli -q bench/welchspec_onesided_pairs.m build/release/mex
args = argv ();
addpath (args{1});
randn ('seed', 1);
x = single (randn (2^24, 1));
xc = complex (x, zeros (size (x), 'single'));
for c = {[1024, 1024, 0.5], [4096, 8192, 0.75]}
  L = c{1}(1); N = c{1}(2); o = c{1}(3);
  welchspec (x, L, 5, o, N, 'Range', 'onesided');
  welchspec (xc, L, 5, o, N);
  r = zeros (1, 9);
  k = zeros (1, 9);
  for i = 1:9
    t = tic; welchspec (x, L, 5, o, N, 'Range', 'onesided'); r(i) = toc (t);
    t = tic; welchspec (xc, L, 5, o, N); k(i) = toc (t);
  end
  printf ('(%d, %d, %.2f): real %.1f ms, complex %.1f ms, real / complex %.3f\n', L, N, o, ...
          1e3 * median (r), 1e3 * median (k), median (r ./ k));
end
