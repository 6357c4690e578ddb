## welchspec against pwelch of Octave's signal package, called as the README
## shows: pwelch (double (x(:)), w, overlap, N, 1, "shift", "none").' with
## the window taps w of each code, for real and complex signals. pwelch
## refuses windows with negative taps, so the flat-top window (code 3) is
## left to the scipy comparison.

%!test
%! pkg load signal
%! randn ("seed", 11);
%! signals = {single(randn (1, 5000) + 1i*randn (1, 5000)), single(randn (1, 5000))};
%! ## Segment length, DFT length, overlap: padded, unpadded and odd cases, and
%! ## an overlap whose shift (1 - 0.3) * 100 rounds up to 70.00000000000001.
%! for c = {100, 128, 0.3; 64, 64, 0; 33, 51, 0.5}'
%!   [L, N, overlap] = deal (c{:});
%!   windows = {0, ones(L, 1); 1, gausswin(L, 2.5); 2, chebwin(L, 80);
%!              4, hamming(L, "periodic"); 5, hann(L, "periodic");
%!              6, blackmanharris(L, "periodic")};
%!   for i = 1:rows (windows)
%!     for s = 1:numel (signals)
%!       x = signals{s};
%!       P = welchspec (x, L, windows{i, 1}, overlap, N);
%!       R = pwelch (double (x(:)), windows{i, 2}, overlap, N, 1, "shift", "none").';
%!       ## The bound of the other reference comparisons (single-precision
%!       ## samples, taps and DFT); the largest deviation seen here is 2.9e-7.
%!       assert (max (abs (double (P) - R)) / max (R) < 2e-6,
%!               sprintf ("code %d, L %d, N %d, overlap %g, signal %d", windows{i, 1}, L, N, overlap, s));
%!     endfor
%!   endfor
%! endfor
