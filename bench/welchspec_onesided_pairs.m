% The one-sided spectrum of a real signal against the same samples as
% single complex (default range), 2^24 samples, (1024, 1024, 0.5), Hann:
% median of 9 pairs of calls timed in turn in one process.
% Usage: taskset -c 3 octave-cli -q bench/welchspec_onesided_pairs.m build/release/mex
args = argv ();
addpath (args{1});
randn ('seed', 1);
x = single (randn (2^24, 1));
xc = complex (x, zeros (size (x), 'single'));
welchspec (x, 1024, 5, 0.5, 1024, 'Range', 'onesided');
welchspec (xc, 1024, 5, 0.5, 1024);
r = zeros (1, 9);
c = zeros (1, 9);
for i = 1:9
  t = tic; welchspec (x, 1024, 5, 0.5, 1024, 'Range', 'onesided'); r(i) = toc (t);
  t = tic; welchspec (xc, 1024, 5, 0.5, 1024); c(i) = toc (t);
end
printf ('real %.1f ms, complex %.1f ms, real / complex %.3f\n', 1e3 * median (r), ...
        1e3 * median (c), median (r ./ c));
