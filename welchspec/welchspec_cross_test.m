## welchspec's cross spectra, transfer function, coherence and confidence
## bounds: against Octave's pwelch (signal package) and closed forms.

%!test
%! ## 'Confidence' against pwelch's Pxx_ci, pwelch (x, w, overlap, N, 1, conf,
%! ## range, "none"): centred, two-sided and (real x) one-sided, with a
%! ## sample rate; Pc is 2 x N', lower row first. The third output is Pc.
%! pkg load signal
%! randn ("seed", 31);
%! signals = {single(randn (1, 4000) + 1i*randn (1, 4000)), single(randn (1, 4001))};
%! for c = {100, 128, 0.5, 0.95; 33, 51, 0.3, 0.8}'
%!   [L, N, overlap, conf] = deal (c{:});
%!   w = hann (L, "periodic");
%!   for s = 1:numel (signals)
%!     x = signals{s};
%!     ranges = {"centered", "shift"; "twosided", "twosided"};
%!     if (isreal (x))
%!       ranges(end+1, :) = {"onesided", "onesided"};
%!     endif
%!     for r = 1:rows (ranges)
%!       [P, f, Pc] = welchspec (x, L, 5, overlap, N, "Confidence", conf, "Range", ranges{r, 1},
%!                               "SampleRate", 1000);
%!       [R, Rc] = pwelch (double (x(:)), w, overlap, N, 1000, conf, ranges{r, 2}, "none");
%!       assert (size (Pc), [2, numel(P)]);
%!       assert (class (Pc), "single");
%!       peak = max (R);
%!       assert (max (abs (double (P) - R.')) / peak < 2e-6);
%!       assert (max (abs (double (Pc) - Rc.'), [], 2) / peak < 2e-6,
%!               sprintf ("L %d, signal %d, range %s", L, s, ranges{r, 1}));
%!     endfor
%!   endfor
%! endfor

%!test
%! ## 'Cross' against pwelch's cross spectrum, pwelch (x, y, ..., "cross")
%! ## (conj(X) Y, as welchspec), with long-mean detrending (pwelch's
%! ## default), real signals on one side and complex ones centred.
%! pkg load signal
%! randn ("seed", 32);
%! n = 3000;
%! x = single(2 + randn (1, n)); y = single(filter ([1 -0.5 0.25], 1, double (x)) + randn (1, n));
%! w = hann (64, "periodic");
%! P = welchspec (x, 64, 5, 0.5, 64, "Cross", y, "Range", "onesided", "Detrend", "long-mean");
%! R = pwelch (double (x(:)), double (y(:)), w, 0.5, 64, 1, "onesided", "long-mean", "cross");
%! assert (iscomplex (P) && isa (P, "single"));
%! assert (max (abs (double (P) - R.')) / max (abs (R)) < 2e-6);
%! xc = single(complex (randn (1, n), randn (1, n))); yc = xc .* single(exp (0.3i)) + 0.1 * single(randn (1, n));
%! P = welchspec (xc, 64, 5, 0.5, 64, "Cross", yc);
%! R = pwelch (double (xc(:)), double (yc(:)), w, 0.5, 64, 1, "shift", "none", "cross");
%! assert (max (abs (double (P) - R.')) / max (abs (R)) < 2e-6);

%!test
%! ## A known FIR channel is recovered by 'transfer': y = h * x, noiseless;
%! ## the H1 estimate Pxy / Pxx is the channel's frequency response H(f),
%! ## within the window's leakage of the short filter's memory. The coherence
%! ## of a noiseless channel is 1, of independent noise small (about 1/K for
%! ## K segments).
%! randn ("seed", 33);
%! x = single(randn (1, 2^16));
%! h = [0.5, 1, -0.4, 0.2, 0.1];
%! y = single(filter (h, 1, double (x)));
%! [H, f] = welchspec (x, 1024, 5, 0.5, 1024, "Cross", y, "Output", "transfer", "Range", "onesided");
%! expected = polyval (fliplr (h), exp (-2i*pi*f));
%! assert (iscomplex (H) && isequal (size (H), [1, 513]));
%! assert (max (abs (double (H) - expected)) < 1e-2 * max (abs (expected)));
%! C = welchspec (x, 1024, 5, 0.5, 1024, "Cross", y, "Output", "coherence", "Range", "onesided");
%! assert (isreal (C) && isa (C, "single"));
%! assert (min (C) > 0.999 && max (C) <= 1 + 1e-5);
%! z = single(randn (1, 2^16));
%! C = welchspec (x, 1024, 5, 0.5, 1024, "Cross", z, "Output", "coherence", "Range", "onesided");
%! K = 127;
%! assert (mean (C) < 2 / K && max (C) < 12 / K);

%!test
%! ## 'Cross', x is P (complex with zero imaginary part), bit for bit where
%! ## both take the complex transform and to rounding where P of a real
%! ## signal takes the real one (N >= 1000); y of another class and length
%! ## is taken like x, the shorter padded with zeros.
%! randn ("seed", 34);
%! x = single(randn (1, 3000) + 1i*randn (1, 3000));
%! P = welchspec (x, 100, 5, 0.5, 128);
%! Pxx = welchspec (x, 100, 5, 0.5, 128, "Cross", x);
%! assert (real (Pxx), P);
%! assert (imag (Pxx), zeros (size (P), "single"));
%! xr = single(randn (1, 5000));
%! P = welchspec (xr, 1024, 5, 0.5, 1024, "Range", "onesided");
%! Pxx = welchspec (xr, 1024, 5, 0.5, 1024, "Range", "onesided", "Cross", xr);
%! assert (max (abs (real (Pxx) - P)) / max (P) < 2e-6);
%! assert (all (imag (Pxx) == 0));
%! y16 = int16(round (1000 * randn (1, 2000)));
%! padded = [double(y16), zeros(1, 1000)];
%! assert (welchspec (xr(1:3000), 100, 5, 0.5, 128, "Cross", y16),
%!         welchspec (xr(1:3000), 100, 5, 0.5, 128, "Cross", padded));
%! assert (welchspec (y16, 100, 5, 0.5, 128, "Cross", xr(1:3000)),
%!         welchspec (padded, 100, 5, 0.5, 128, "Cross", xr(1:3000)));

%!test
%! ## Shapes with 'Channels': P is C x N' (complex for psd and transfer), Pc
%! ## 2 x N' x C; each column is the call on that column alone.
%! randn ("seed", 35);
%! x = single(randn (500, 3)); y = single(randn (400, 3));
%! P = welchspec (x, 64, 5, 0.5, 64, "Cross", y, "Channels", true);
%! assert (size (P), [3, 64]);
%! for c = 1:3
%!   assert (P(c, :), welchspec (x(:, c), 64, 5, 0.5, 64, "Cross", y(:, c)));
%! endfor
%! [P, f, Pc] = welchspec (x, 64, 5, 0.5, 64, "Confidence", 0.9, "Channels", true);
%! assert (size (Pc), [2, 64, 3]);
%! [~, ~, Pc2] = welchspec (x(:, 2), 64, 5, 0.5, 64, "Confidence", 0.9);
%! assert (Pc(:, :, 2), Pc2);
%! C = welchspec (x, 64, 5, 0.5, 64, "Cross", y, "Channels", true, "Output", "coherence", ...
%!                "Average", "median");
%! assert (size (C), [3, 64]);
%! assert (isreal (C));

%!test
%! ## Every fault of the new options, with its identifier and text.
%! x = single(randn (1, 1000));
%! id = "welchspec:invalidArgument";
%! cases = {
%!   {"Output", "transfer"}, "Output 'transfer' needs Cross, the second signal y: welchspec(x, ..., 'Cross', y, 'Output', ...)"
%!   {"Output", "coherence"}, "Output 'coherence' needs Cross, the second signal y: welchspec(x, ..., 'Cross', y, 'Output', ...)"
%!   {"Output", "csd"}, "Output must be 'psd', 'transfer' or 'coherence', not 'csd'"
%!   {"Cross", "y"}, "Cross must be y, the second signal: a full numeric array"
%!   {"Cross", {x}}, "Cross must be y, the second signal: a full numeric array"
%!   {"Cross", sparse(double(x))}, "Cross must be y, the second signal: a full numeric array"
%!   {"Cross", true(1, 1000)}, "Cross must be y, the second signal: a full numeric array"
%!   {"Cross", x, "Average", "maxhold"}, "Cross needs 'Average', 'mean' or 'median'; the other averages give no cross spectrum"
%!   {"Cross", x, "Average", "exponential"}, "Cross needs 'Average', 'mean' or 'median'; the other averages give no cross spectrum"
%!   {"Cross", x, "Average", "none"}, "Cross needs 'Average', 'mean' or 'median'; the other averages give no cross spectrum"
%!   {"Cross", complex(x), "Range", "onesided"}, "Range 'onesided' needs real signals; y (the value of Cross) is complex (use 'centered' or 'twosided')"
%!   {"Cross", x, "Channels", true}, "y (the value of Cross) must be a 2-D array with as many columns as x (1), one per signal, when Channels is true"
%!   {"Confidence", 1}, "Confidence must be a level c, 0 < c < 1, not 1"
%!   {"Confidence", 0}, "Confidence must be a level c, 0 < c < 1, not 0"
%!   {"Confidence", NaN}, "Confidence must be a level c, 0 < c < 1, not NaN"
%!   {"Confidence", "high"}, "Confidence must be a real numeric scalar"
%!   {"Confidence", 0.9, "Average", "median"}, "Confidence needs 'Average', 'mean': the bounds are those of a mean of segment spectra"
%!   {"Confidence", 0.9, "Average", "none"}, "Confidence needs 'Average', 'mean': the bounds are those of a mean of segment spectra"
%!   {"Confidence", 0.9, "Cross", x}, "Confidence gives bounds of the power spectrum of x alone; it cannot be combined with Cross"
%! };
%! for i = 1:rows (cases)
%!   try
%!     welchspec (x(:), 100, 5, 0.5, 128, cases{i, 1}{:});
%!     error ("no error for case %d", i);
%!   catch err
%!     assert (err.identifier, id, sprintf ("case %d", i));
%!     assert (err.message, ["welchspec: " cases{i, 2}], sprintf ("case %d", i));
%!   end_try_catch
%! endfor
%! try
%!   [P, f, Pc] = welchspec (x(1:150), 100, 5, 0, 128, "Confidence", 0.9);
%!   error ("no error for one segment");
%! catch err
%!   assert (err.message, "welchspec: Confidence needs 2 segments or more; x gives 1 (a longer signal, a shorter L or more overlap give more)");
%! end_try_catch
%! try
%!   welchspec (x(1:10), 64, 5, 0.5, 64, "Cross", x(1:20));
%!   error ("no error for short signals");
%! catch err
%!   assert (err.message, "welchspec: x and y (the longer of them) have 20 samples, fewer than the segment length L = 64: no segment is complete");
%! end_try_catch
%! ## A third output is the segment times of 'Average', 'none' or the bounds
%! ## of 'Confidence'; without either it is a usage error.
%! try
%!   [P, f, t] = welchspec (x, 100, 5, 0.5, 128, "Cross", x);
%!   error ("no error for three outputs");
%! catch err
%!   assert (err.identifier, "welchspec:usage");
%! end_try_catch
