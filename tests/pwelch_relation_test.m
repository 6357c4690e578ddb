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

%!test
%! ## 'Detrend', 'long-mean' is pwelch's default: the mean of the samples the
%! ## segments use removed once, here from signals on an offset, with
%! ## samples left after the last segment and with 'lastsegment' using them
%! ## too; for real signals also one-sided, as pwelch's "onesided" range.
%! pkg load signal
%! randn ("seed", 12);
%! n = 0:5049;
%! signals = {single(3 + 0.5i + randn(size (n)) + 1i*randn(size (n))), ...
%!            single(100 + cos(2*pi*0.2*n) + randn(size (n)))};
%! for c = {100, 128, 0.5; 33, 51, 0.3}'
%!   [L, N, overlap] = deal (c{:});
%!   w = hann (L, "periodic");
%!   for s = 1:numel (signals)
%!     x = signals{s};
%!     P = welchspec (x, L, 5, overlap, N, "Detrend", "long-mean");
%!     R = pwelch (double (x(:)), w, overlap, N, 1, "shift", "long-mean").';
%!     assert (max (abs (double (P) - R)) / max (R) < 2e-6, sprintf ("L %d, signal %d", L, s));
%!     if (isreal (x))
%!       P = welchspec (x, L, 5, overlap, N, "Detrend", "long-mean", "Range", "onesided");
%!       R = pwelch (double (x(:)), w, overlap, N, 1, "onesided", "long-mean").';
%!       assert (max (abs (double (P) - R)) / max (R) < 2e-6, sprintf ("one-sided, L %d", L));
%!     endif
%!   endfor
%! endfor
%! ## With 'lastsegment' the mean is that of all samples, as pwelch's of a
%! ## signal that its segments cover to the end.
%! x = signals{1}(1:4999);
%! P = welchspec (x, 100, 5, 0.5, 128, "Detrend", "long-mean", "Remainder", "lastsegment");
%! y = x - mean (double (x));
%! Q = welchspec (single (y), 100, 5, 0.5, 128, "Remainder", "lastsegment");
%! assert (max (abs (P - Q)) / max (Q) < 2e-6);

%!test
%! ## Octave's default pwelch (x), as docs/equivalence.md writes it: segments
%! ## of L = 2^nextpow2 (sqrt (2 numel (x))) samples, half overlapping, the
%! ## symmetric Hamming window, 'long-mean'; one-sided for a real signal and
%! ## two-sided (DFT order) for a complex one, with the same frequencies.
%! pkg load signal
%! randn ("seed", 2);
%! x = single (3 + randn (1, 10000) + cos (2*pi*0.1*(0:9999)));
%! for s = {x, x + 1i*single(randn (1, 10000))}
%!   x = s{1};
%!   [R, fr] = pwelch (double (x(:)));
%!   L = 2^nextpow2 (sqrt (2*numel (x)));
%!   range = {"twosided", "onesided"}{1 + isreal (x)};
%!   [P, f] = welchspec (x, L, 0, 0.5, L, "Window", hamming (L), "Detrend", "long-mean", "Range", range);
%!   assert (max (abs (double (P(:)) - R)) / max (R) < 2e-6);
%!   assert (f(:), fr);
%! endfor
