% WELCHSPEC  Welch power spectrum of a signal, centred on zero frequency.
%
%   P = welchspec(x, L, windowCode, overlap, N)
%   [P, f] = welchspec(x, L, windowCode, overlap, N)
%
%   Cuts x into segments of L samples whose starts lie H samples apart,
%   multiplies each segment by a window, pads it with zeros to N samples,
%   takes its DFT and averages the squared magnitudes over the segments.
%
%   Inputs
%     x           signal: single or double, real or complex, any shape (all
%                 elements in storage order). Must hold at least L samples.
%     L           segment length (= window length) in samples, 1 <= L <= N.
%     windowCode  window applied to each segment:
%                   0  rectangular
%                   1  Gaussian, alpha = 2.5
%                   2  Dolph-Chebyshev, 80 dB sidelobe attenuation
%                   3  flat-top
%                   4  Hamming (periodic)
%                   5  Hann (periodic)
%                   6  Blackman-Harris (periodic)
%                 any other whole number selects the rectangular window.
%     overlap     overlap of consecutive segments as a fraction of L,
%                 0 <= overlap < 1. The segment shift is
%                 H = ceil((1 - overlap) * L). Any L and H work; the
%                 call holds about 2 L + H samples of history besides the
%                 DFT buffers.
%     N           DFT length in samples (N >= L).
%   L, windowCode and N take any real numeric scalar with a whole value.
%
%   Outputs
%     P  1 x N single row of linear power (no logarithm, no division by a
%        sample rate). With S = floor((numel(x) - L) / H) + 1 segments and
%        the window w scaled so that sum(w.^2) = L,
%          P(j+1) = 1/(S*L) * sum_s |X_s(k)|^2,  k = mod(j + ceil(N/2), N),
%        where X_s is the N-point DFT of the windowed segment s. White noise
%        of power sigma^2 per sample gives sigma^2 in every bin. Samples
%        after the last complete segment are not used.
%     f  1 x N double row: the normalised frequency (j - floor(N/2)) / N of
%        each bin j = 0..N-1, in cycles per sample. Negative frequencies
%        come first; zero frequency is at P(floor(N/2) + 1).
%
%   Example
%     n = 0:99999;
%     x = single(exp(2i*pi*0.1*n) + 0.01*(randn(size(n)) + 1i*randn(size(n))));
%     [P, f] = welchspec(x, 1024, 5, 0.5, 2048);
%     plot(f, 10*log10(P)); xlabel('frequency (cycles/sample)'); ylabel('dB');
%
%   See also PWELCH.

%!demo
%! ## A tone at 0.1 cycles/sample and a weaker one at -0.25 in white noise,
%! ## Hann window, half-overlapping segments.
%! n = 0:99999;
%! x = single (exp (2i*pi*0.1*n) + 0.01*exp (-2i*pi*0.25*n) ...
%!             + 0.001 * (randn (size (n)) + 1i*randn (size (n))));
%! [P, f] = welchspec (x, 1024, 5, 0.5, 2048);
%! plot (f, 10*log10 (P));
%! xlabel ('frequency (cycles/sample)'); ylabel ('power (dB)');
%! title ('welchspec: tones at 0.1 and -0.25 cycles/sample');

%!test
%! ## A complex tone on bin k0 of an N-point DFT, rectangular window, N = L:
%! ## all its power, L, in output index floor(N/2) + k0, also for odd N.
%! for c = {8, 0; 8, 3; 8, -4; 9, 0; 9, 4; 9, -4}'
%!   [N, k0] = deal (c{:});
%!   x = single (exp (2i*pi*k0*(0:4*N-1)/N));
%!   P = welchspec (x, N, 0, 0, N);
%!   expected = zeros (1, N);
%!   expected(floor (N/2) + k0 + 1) = N;
%!   assert (P, single (expected), 1e-5 * N);
%! end

%!test
%! ## White noise of power 2 per sample gives 2 in every bin, whatever the
%! ## window (the taps have unit RMS); 0.04 allows about 7 standard errors of
%! ## the mean over some 200 half-overlapping segments and 64 bins.
%! randn ('seed', 5);
%! x = single (randn (1, 6400) + 1i*randn (1, 6400));
%! for code = 0:6
%!   P = welchspec (x, 64, code, 0.5, 64);
%!   assert (abs (mean (P) / 2 - 1) < 0.04, sprintf ('window code %d', code));
%! end
