## End-to-end tests of the devtrace plug-in in Octave: physical behaviour on
## OFDM signals synthesised here in double precision, and every input rule of
## the gateway and of the estimator. Each %!error block also shows that the
## host survives the error.

%!function [ref, X, w] = ofdm_reference (nfft, cp, nrows, half, seed)
%!  ## Random QPSK on the bins -half..half except zero frequency (guard bins
%!  ## and the zero-frequency bin carry 0); the weights are 1 over that span.
%!  ## The reference: inverse DFT of each symbol's centred bins, preceded by
%!  ## its cyclic prefix, symbols back to back.
%!  rand ("seed", seed);
%!  zero = floor (nfft/2) + 1;
%!  used = [zero-half:zero-1, zero+1:zero+half];
%!  X = zeros (nrows, nfft);
%!  X(:, used) = (sign (rand (nrows, numel (used)) - 0.5)
%!                + 1i*sign (rand (nrows, numel (used)) - 0.5)) / sqrt (2);
%!  w = zeros (1, nfft);
%!  w(zero-half:zero+half) = 1;
%!  ref = [];
%!  for s = 1:nrows
%!    b = ifft (ifftshift (X(s, :)));
%!    c = cp(mod (s-1, numel (cp)) + 1);
%!    ref = [ref, b(end-c+1:end), b];
%!  endfor
%!endfunction

%!function y = bandlimited (s, t)
%!  ## Band-limited interpolation of the sequence s (s(1) at time 0) at the
%!  ## times t, with a Kaiser-windowed sinc of 128 taps.
%!  half = 64;
%!  s = [zeros(1, half), s(:).', zeros(1, half + 1)];
%!  idx = floor (t(:)) + (-half+1:half);
%!  d = t(:) - idx;
%!  k = sinc (d) .* besseli (0, 8 * sqrt (1 - (d / (half + 1)).^2)) / besseli (0, 8);
%!  y = sum (k .* s(idx + half + 1), 2).';
%!endfunction

%!function [amplitude, lag] = fit_sine (p, first, period)
%!  ## Least-squares amplitude and phase lag (rad) of a sine of the given
%!  ## period in entries first..end of p (entry j+1 belongs to sample j).
%!  m = (first-1:numel (p)-1)';
%!  M = [sin(2*pi*m/period), cos(2*pi*m/period), ones(size (m))];
%!  c = M \ p(m+1)';
%!  amplitude = hypot (c(1), c(2));
%!  lag = -atan2 (c(2), c(1));
%!endfunction

%!function check_trace_form (f, p, L, G)
%!  assert (class (f), "double");
%!  assert (size (f), [1, L]);
%!  assert (size (p), [1, L]);
%!  assert (f(1:G), zeros (1, G));
%!  assert (p(1:G), zeros (1, G));
%!  ## Zero mean over entries G+1..L, up to single-precision rounding of the
%!  ## largest entry.
%!  assert (abs (mean (p(G+1:end))) < 8 * eps ("single") * max (1, max (abs (p))));
%!endfunction

## nfft 256, prefixes [20 18], bins -100..100 occupied: c0 = 20 is even, so
## k = 2, the filters have 24 taps and G = 12. Ten evaluated symbols of 276
## and 274 samples give L = 2750. x starts after the first cyclic prefix and
## runs to the end of the reference, past the L + c0 + 2 samples that full
## alignment needs.
%!shared nfft, cp, X, w, ref, x, n, L, G, R, Qf, Qp, f0, p0
%! nfft = 256; cp = [20 18]; L = 2750; G = 12;
%! [ref, X, w] = ofdm_reference (nfft, cp, 11, 100, 1);
%! x = ref(cp(1)+1:end);
%! n = 0:numel (x)-1;
%! R = 1e-2; Qf = 1e-6; Qp = 1e-4;
%! [f0, p0] = devtrace (single (x), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp);

%!test
%! ## The signal measured against its own reference: both traces stay near
%! ## zero. The two filters differ in their truncation of the taper's
%! ## response (2 taps before its origin for the reference, G for the
%! ## measurement), which leaves about 0.011 rad RMS; the bounds allow twice
%! ## the measured RMS and peak.
%! check_trace_form (f0, p0, L, G);
%! assert (sqrt (mean (p0(G+1:end).^2)) < 0.02);
%! assert (max (abs (p0)) < 0.13);
%! assert (max (abs (f0)) < 0.007);

%!test
%! ## A constant rotation by any angle, also next to +-pi where the product's
%! ## phase wraps, leaves both traces as they were: it enters the initial
%! ## phase and the mean. Only the single-precision rounding of the rotated
%! ## samples differs (measured up to 7e-7 rad and 4e-8 rad/sample); the
%! ## bounds sit far above it and far below the effect of a wrap (2 pi).
%! for a = [0.5 2.0 3.1 -3.1 pi]
%!   [f, p] = devtrace (single (x * exp (1i*a)), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp);
%!   check_trace_form (f, p, L, G);
%!   assert (max (abs (p - p0)) < 1e-4, sprintf ("rotation %g", a));
%!   assert (max (abs (f - f0)) < 1e-6, sprintf ("rotation %g", a));
%! endfor

%!test
%! ## A sinusoidal phase modulation of 0.1 rad and a period of 500 samples is
%! ## recovered within 1 % in amplitude (measured 0.101 rad) and with a lag of
%! ## 0.006 rad; the test allows 3 % and 0.05 rad.
%! A = 0.1; P = 500;
%! [f, p] = devtrace (single (x .* exp (1i*A*sin (2*pi*n/P))), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp);
%! check_trace_form (f, p, L, G);
%! [amplitude, lag] = fit_sine (p, G + 101, P);
%! assert (amplitude, A, 0.03 * A);
%! assert (abs (lag) < 0.05);

%!test
%! ## The same modulation of 0.5 rad on top of a rotation of 2.9 rad, so that
%! ## the product's phase crosses pi twice per period.
%! A = 0.5; P = 500;
%! [f, p] = devtrace (single (x .* exp (1i*(2.9 + A*sin (2*pi*n/P)))), X, 10, nfft, cp, 0, 0, w,
%!                    R, Qf, Qp);
%! [amplitude, lag] = fit_sine (p, G + 101, P);
%! assert (amplitude, A, 0.03 * A);
%! assert (abs (lag) < 0.05);

%!test
%! ## A residual frequency offset appears as a constant frequency deviation of
%! ## 2*pi*offset rad/sample and as a phase ramp, also when the ramp turns
%! ## through several multiples of 2*pi (0.001 cycles/sample: 2.75 turns).
%! for offset = [1e-4, 1e-3, -1e-3]
%!   [f, p] = devtrace (single (x .* exp (2i*pi*offset*n)), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp);
%!   check_trace_form (f, p, L, G);
%!   settled = G + 201:L;
%!   assert (mean (f(settled)), 2*pi*offset, 0.01 * 2*pi*abs (offset));
%!   m = settled - 1;
%!   ramp = p(settled) - 2*pi*offset*m;
%!   assert (std (ramp) < 0.03, sprintf ("offset %g", offset));
%! endfor

%!test
%! ## A frequency offset and a sample-rate offset applied to the measured
%! ## signal (a band-limited resampling of the shifted reference at
%! ## 1 - e times its rate) cancel when the call configures them. Not
%! ## configured, the same signal is far off.
%! for c = [0.3, 2e-4; -1.7, -3e-4; 0, 1e-3]'
%!   [offsetBins, e] = deal (c(1), c(2));
%!   shifted = ref .* exp (2i*pi*offsetBins/nfft*(0:numel (ref)-1));
%!   m = 0:2900;
%!   xo = bandlimited (shifted, (m + cp(1)) / (1 - e));
%!   [f, p] = devtrace (single (xo), X, 10, nfft, cp, offsetBins, e, w, R, Qf, Qp);
%!   check_trace_form (f, p, L, G);
%!   assert (sqrt (mean (p(G+1:end).^2)) < 0.03, sprintf ("%g bins, e %g", offsetBins, e));
%!   assert (sqrt (mean (f(G+1:end).^2)) < 0.003, sprintf ("%g bins, e %g", offsetBins, e));
%!   [~, pu] = devtrace (single (xo), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp);
%!   assert (sqrt (mean (pu(G+1:end).^2)) > 0.1);
%! endfor

%!test
%! ## The traces need L + c0 + 2 measured samples: the reference is filtered
%! ## only as far as the measurement reaches, and its aligned sample i, up to
%! ## i = L - G - 1, is filtered sample i + c0 + G + 2. One sample fewer
%! ## changes the last entry only. The other entries agree within rounding:
%! ## the filters' fast form rounds each block of outputs after transforms
%! ## that see the whole block.
%! [f, p] = devtrace (single (x(1:L + cp(1) + 2)), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp);
%! assert (f, f0, 1e-6);
%! assert (p, p0, 1e-5);
%! f = devtrace (single (x(1:L + cp(1) + 1)), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp);
%! assert (f(1:L-1), f0(1:L-1), 1e-6);
%! assert (abs (f(L) - f0(L)) > 1e-3);

%!test
%! ## An odd first prefix: c0 = 9 gives k = 3, 14 taps and G = 7.
%! [refOdd, XOdd, wOdd] = ofdm_reference (64, 9, 6, 20, 2);
%! [f, p] = devtrace (single (refOdd(10:end)), XOdd, 5, 64, 9, 0, 0, wOdd, R, Qf, Qp);
%! check_trace_form (f, p, 5*73, 7);
%! assert (f(8) != 0 && p(8) != 0);

## Input forms of the gateway.
%!test
%! ## x may be double or single, real or complex, any shape; symbols and
%! ## weights double or single, real or complex: all are rounded to single.
%! assert (devtrace (x, X, 10, nfft, cp, 0, 0, w, R, Qf, Qp), f0);
%! [f, p] = devtrace (single (x.'), single (X), 10, nfft, cp, 0, 0, single (w), R, Qf, Qp);
%! assert ({f, p}, {f0, p0});
%! [f, p] = devtrace (single (x), X, 10, nfft, cp, 0, 0, complex (w, 0), R, Qf, Qp);
%! assert ({f, p}, {f0, p0});
%! xr = single (real (x));
%! [f, p] = devtrace (xr, X, 10, nfft, cp, 0, 0, w, R, Qf, Qp);
%! [fc, pc] = devtrace (complex (xr, zeros (size (xr), "single")), X, 10, nfft, cp, 0, 0, w, R,
%!                      Qf, Qp);
%! assert ({f, p}, {fc, pc});
%! Xr = real (X);
%! [f, p] = devtrace (single (x), Xr, 10, nfft, cp, 0, 0, w, R, Qf, Qp);
%! [fc, pc] = devtrace (single (x), complex (Xr, 0), 10, nfft, cp, 0, 0, w, R, Qf, Qp);
%! assert ({f, p}, {fc, pc});

%!test
%! ## Scalars take any real numeric class; numSymbols, nfft and every prefix
%! ## are truncated toward zero; the other scalars pass unchanged.
%! [f, p] = devtrace (single (x), X, int32 (10), uint16 (nfft), int8 (cp), int16 (0), single (0),
%!                    w, single (R), uint8 (0), double (Qp));
%! [fq, pq] = devtrace (single (x), X, 10, nfft, cp, 0, 0, w, double (single (R)), 0, Qp);
%! assert ({f, p}, {fq, pq});
%! assert (devtrace (single (x), X, 10.9, 256.7, [20.9 18.2], 0, 0, w, R, Qf, Qp), f0);
%! ## Eight symbols evaluated when numSymbols is 8.7.
%! assert (numel (devtrace (single (x), X, 8.7, nfft, cp, 0, 0, w, R, Qf, Qp)), 4*276 + 4*274);
%! ## [16.9 -0.5] acts as [16 0]: the second and fourth symbols have no prefix.
%! [r16, X16, w16] = ofdm_reference (64, [16 0], 6, 20, 3);
%! [f, p] = devtrace (single (r16(17:end)), X16, 4, 64, [16.9 -0.5], 0, 0, w16, R, Qf, Qp);
%! [fe, pe] = devtrace (single (r16(17:end)), X16, 4, 64, [16 0], 0, 0, w16, R, Qf, Qp);
%! assert ({f, p}, {fe, pe});
%! assert (numel (f), 80 + 64 + 80 + 64);

%!test
%! ## Fewer than two symbols: both outputs are empty 1 x 0 rows.
%! for c = {{X, 0}, {X(1, :), 10}}
%!   [f, p] = devtrace (single (x), c{1}{1}, c{1}{2}, nfft, cp, 0, 0, w, R, Qf, Qp);
%!   assert (size (f), [1, 0]);
%!   assert (size (p), [1, 0]);
%!   assert (class (p), "double");
%! endfor

%!test
%! ## One output, or none, may be requested.
%! assert (devtrace (single (x), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp), f0);
%! devtrace (single (x), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp);

## Estimator errors, compared with their exact texts; the arguments of each
## case are those of the shared call with one (or two) replaced.
%!function check_errors (base, cases)
%!  for i = 1:rows (cases)
%!    args = base;
%!    args(cases{i, 1}) = cases{i, 2};
%!    try
%!      devtrace (args{:});
%!      error ("no error for case %d: %s", i, cases{i, 3});
%!    catch err
%!      assert (err.message, ["devtrace: " cases{i, 3}]);
%!    end_try_catch
%!  endfor
%!endfunction

%!test
%! ## Inputs that the comparison relies on: each text names the argument as
%! ## the call writes it and says what would be accepted.
%! traces = "are needed for 10 symbols of nfft 256 and cpLengths [20 18]";
%! cp0 = "; it must be at most nfft - 2 = 254 when even and nfft - 3 = 253 when odd";
%! positive = "; it must be > 0 and finite in single precision (1.4e-45 to 3.4e+38)";
%! nonnegative = "; it must be >= 0 and finite in single precision (at most 3.4e+38)";
%! cases = {
%!   8, {w(1:255)}, "binWeights has 255 weights; nfft = 256 are needed, one per DFT bin"
%!   5, {[255 18]}, ["the first entry of cpLengths is 255" cp0]
%!   5, {[256 18]}, ["the first entry of cpLengths is 256" cp0]
%!   9, {0}, ["measNoiseVar is 0" positive]
%!   9, {-1}, ["measNoiseVar is -1" positive]
%!   9, {NaN}, ["measNoiseVar is NaN" positive]
%!   9, {1e-50}, ["measNoiseVar is 1e-50" positive]
%!   10, {-1e-9}, ["freqNoiseVar is -1e-09" nonnegative]
%!   10, {NaN}, ["freqNoiseVar is NaN" nonnegative]
%!   11, {-1}, ["phaseNoiseVar is -1" nonnegative]
%!   11, {Inf}, ["phaseNoiseVar is Inf" nonnegative]
%!   1, {single(x(1:2000))}, ["x has 2000 samples; at least 2738 " traces]
%!   7, {0.9}, ["sampleRateOffset 0.9 leaves 302 samples of the resampled reference; at least 2738 " traces]
%!   [1 2 3 4 5 8], {ones(1, 20, "single"), ones(2, 16), 1, 16, 4, ones(1, 16)}, "x has 20 samples; at least 32 are needed for the initial frequency and phase estimate"
%! };
%! check_errors ({single(x), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp}, cases);

%!test
%! ## Errors of the configuration; the texts of an empty x, of a frequency
%! ## offset that is not a number and of a sample-rate offset of exactly 1
%! ## are those of the classes that meet them.
%! range = "; every cyclic prefix used must lie in [0, nfft] = [0, 256]";
%! cases = {
%!   1, {single([])}, "CInstFreqPhaseEst::GetLengthOfDeviationVector: CInstFreqPhaseEst::Configure not yet called"
%!   2, {X(:, 1:255)}, "symbols has 255 columns; at least nfft = 256 are needed, one per DFT bin"
%!   5, {[20 257]}, ["cpLengths holds 257" range]
%!   5, {[20 -1.5]}, ["cpLengths holds -1" range]
%!   5, {[]}, "cpLengths is empty; at least one cyclic-prefix length is needed for the 11 symbols the reference is built from"
%!   3, {-1}, "numSymbols is -1; it must be 0 or more"
%!   [4 5], {-4, 2}, "cpLengths holds 2; every cyclic prefix used must lie in [0, nfft] = [0, -4]"
%!   7, {1.5}, "sampleRateOffset is 1.5; it must be <= 1"
%!   7, {NaN}, "sampleRateOffset is NaN; it must be <= 1"
%!   7, {-1e12}, "sampleRateOffset is -1e+12; it must be above -709676.3457, so that the 3026 reference samples, resampled by 1 - sampleRateOffset, stay within 2147483647"
%!   7, {1}, "CPolylin::GetEstimateOfNumberOfOutputSamples: Configure not yet called"
%!   6, {NaN}, "CCplxMixer::Init(): Tone init not possible."
%! };
%! check_errors ({single(x), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp}, cases);

## Wrong calls show the call syntax.
%!error <usage: \[freqDev, phaseDev\] = devtrace\(x, symbols, numSymbols, nfft, cpLengths, freqOffsetBins, sampleRateOffset, binWeights, measNoiseVar, freqNoiseVar, phaseNoiseVar\)> devtrace (single (x), X, 10, nfft, cp, 0, 0, w, R, Qf)
%!error <usage: \[freqDev, phaseDev\] = devtrace> devtrace ()
%!error <usage: \[freqDev, phaseDev\] = devtrace> devtrace (single (x), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp, 0)
%!error <usage: \[freqDev, phaseDev\] = devtrace> [a, b, c] = devtrace (single (x), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp)

## Arguments of the wrong class, shape or value name the argument.
%!error <x must be a full single or double array> devtrace (int16 ([1 2 3]), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <x must be a full single or double array> devtrace (true (1, 40), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <x must be a full single or double array> devtrace ("abcd", X, 10, nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <x must be a full single or double array> devtrace ({1}, X, 10, nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <x must be a full single or double array> devtrace (struct ("a", 1), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <x must be a full single or double array> devtrace (sparse ([1 2 3]), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <x must be a full single or double array> devtrace (@sin, X, 10, nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <symbols must be a full single or double array> devtrace (single (x), int8 (real (X)), 10, nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <symbols must be a full single or double array> devtrace (single (x), {X}, 10, nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <symbols must be a full single or double array> devtrace (single (x), sparse (X), 10, nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <numSymbols must be a real numeric scalar> devtrace (single (x), X, [10 10], nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <numSymbols must be a real numeric scalar> devtrace (single (x), X, [], nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <numSymbols must be a real numeric scalar> devtrace (single (x), X, 10 + 1i, nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <numSymbols must be a real numeric scalar> devtrace (single (x), X, "a", nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <numSymbols must be a real numeric scalar> devtrace (single (x), X, true, nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <numSymbols must be a number within the range of a 32-bit integer> devtrace (single (x), X, NaN, nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <numSymbols must be a number within the range of a 32-bit integer> devtrace (single (x), X, 3e9, nfft, cp, 0, 0, w, R, Qf, Qp)
%!error <nfft must be a number within the range of a 32-bit integer> devtrace (single (x), X, 10, -Inf, cp, 0, 0, w, R, Qf, Qp)
%!error <nfft must be a real numeric scalar> devtrace (single (x), X, 10, {256}, cp, 0, 0, w, R, Qf, Qp)
%!error <cpLengths must be a full real numeric array> devtrace (single (x), X, 10, nfft, [20 18] + 1i, 0, 0, w, R, Qf, Qp)
%!error <cpLengths must be a full real numeric array> devtrace (single (x), X, 10, nfft, {20}, 0, 0, w, R, Qf, Qp)
%!error <cpLengths must be a full real numeric array> devtrace (single (x), X, 10, nfft, true, 0, 0, w, R, Qf, Qp)
%!error <cpLengths must be made of numbers within the range of a 32-bit integer> devtrace (single (x), X, 10, nfft, [20 NaN], 0, 0, w, R, Qf, Qp)
%!error <cpLengths must be made of numbers within the range of a 32-bit integer> devtrace (single (x), X, 10, nfft, [20 3e9], 0, 0, w, R, Qf, Qp)
%!error <freqOffsetBins must be a real numeric scalar> devtrace (single (x), X, 10, nfft, cp, 1i, 0, w, R, Qf, Qp)
%!error <sampleRateOffset must be a real numeric scalar> devtrace (single (x), X, 10, nfft, cp, 0, [0 0], w, R, Qf, Qp)
%!error <binWeights must be a full single or double array> devtrace (single (x), X, 10, nfft, cp, 0, 0, int8 (w), R, Qf, Qp)
%!error <binWeights must be a full single or double array> devtrace (single (x), X, 10, nfft, cp, 0, 0, w > 0, R, Qf, Qp)
%!error <measNoiseVar must be a real numeric scalar> devtrace (single (x), X, 10, nfft, cp, 0, 0, w, "R", Qf, Qp)
%!error <freqNoiseVar must be a real numeric scalar> devtrace (single (x), X, 10, nfft, cp, 0, 0, w, R, [Qf Qf], Qp)
%!error <phaseNoiseVar must be a real numeric scalar> devtrace (single (x), X, 10, nfft, cp, 0, 0, w, R, Qf, 1i)

%!test
%! ## The host is still in working order after all of the errors above.
%! [f, p] = devtrace (single (x), X, 10, nfft, cp, 0, 0, w, R, Qf, Qp);
%! assert ({f, p}, {f0, p0});

%!test
%! ## Long output rows are the host's built-in zeros, filled in place. A user
%! ## function that shadows builtin and fails, or gives an array of another
%! ## class or shape, leaves the plug-in to create the rows itself: the
%! ## traces are the same.
%! [lref, lX, lw] = ofdm_reference (64, 16, 1101, 26, 2);
%! largs = {single(lref(17:end)), lX, 1100, 64, 16, 0, 0, lw, R, Qf, Qp};
%! [lf0, lp0] = devtrace (largs{:});
%! assert (numel (lf0) >= 65536);
%! bodies = {"error ('shadowed');", "y = single (zeros (varargin{2:end}));",
%!           "y = zeros (1, 3);", "y = complex (zeros (varargin{2:end}));"};
%! state = warning ("off", "Octave:shadowed-function");
%! for k = 1:numel (bodies)
%!   folder = tempname ();
%!   mkdir (folder);
%!   fid = fopen (fullfile (folder, "builtin.m"), "w");
%!   fprintf (fid, "function y = builtin (varargin)\n  %s\nend\n", bodies{k});
%!   fclose (fid);
%!   addpath (folder);
%!   unwind_protect
%!     [f, p] = devtrace (largs{:});
%!   unwind_protect_cleanup
%!     rmpath (folder);
%!     confirm_recursive_rmdir (false, "local");
%!     rmdir (folder, "s");
%!   end_unwind_protect
%!   assert (isequal ({f, p}, {lf0, lp0}), bodies{k});
%! endfor
%! warning (state);

%!test
%! ## The help file beside the plug-in documents the call.
%! text = evalc ("help devtrace");
%! assert (! isempty (strfind (text, "[freqDev, phaseDev] = devtrace(x, symbols, numSymbols, nfft")));

## The options: the defaults bit for bit when named, both options tracing a
## clean capture at the rounding floor where the defaults leave bursts, and
## their errors in the user's words.
## xt and argst: a capture long enough for several threads (2000 symbols of
## 80 samples) for 'Threads'.
%!shared xc, Xc, wc, args, xt, argst
%! [ref, Xc, wc] = ofdm_reference (64, 16, 41, 26, 3);
%! xc = single (ref(17:end));
%! args = {xc, Xc, 40, 64, 16, 0, 0, wc, 1e-2, 1e-6, 1e-5};
%! [ref, Xt, wt] = ofdm_reference (64, 16, 2001, 26, 5);
%! xt = single (ref(17:end) .* exp (2i*pi*0.01*(0:numel (ref)-17)/64));
%! argst = {Xt, 2000, 64, 16, 0.3, 2e-5, wt, 1e-2, 1e-6, 1e-5};
%!test
%! [f, p] = devtrace (args{:});
%! [fn, pn] = devtrace (args{:}, "filters", "SPECIFIED", "Weighting", "none");
%! assert (isequal (f, fn) && isequal (p, pn));
%! [fo, po] = devtrace (args{:}, "Filters", "matched", "Weighting", "amplitude");
%! assert (sqrt (mean (po(11:end).^2)) < 1e-3);
%! assert (max (abs (po(11:end))) < 1e-2);
%! assert (max (abs (p(11:end))) > 1e-2);
%!error <Filters must be 'specified' or 'matched', not 'x'> devtrace (args{:}, "Filters", "x")
%!error <Weighting must be 'none' or 'amplitude'> devtrace (args{:}, "Weighting", 1)
%!error <unknown option 'Window'; the options are Filters, Weighting, Planning and Threads> devtrace (args{:}, "Window", "hann")
%!error <Weighting needs a value after it> devtrace (args{:}, "Filters", "matched", "Weighting")
%!error <Filters is given twice; each option may appear once> devtrace (args{:}, "Filters", "matched", "filters", "matched")
%!error <argument 14 must be an option name: Filters, Weighting, Planning and Threads> devtrace (args{:}, "Filters", "matched", 3, 4)
%!test
%! try
%!   devtrace (args{:}, "Weighting", "full");
%!   error ("no error");
%! catch err
%!   assert (err.identifier, "devtrace:invalidArgument");
%! end_try_catch

## 'Threads': every count gives one thread's traces bit for bit, with and
## without offsets and with both options; 0 takes one per core. Its errors
## are welchspec's.
%!test
%! for offsets = {{0.3, 2e-5}, {0, 0}}
%!   a = argst;
%!   a([4 5]) = offsets{1};
%!   for options = {{}, {"Filters", "matched", "Weighting", "amplitude"}}
%!     [f1, p1] = devtrace (xt, a{:}, options{1}{:});
%!     for n = [2 3 4 7 0]
%!       [fn, pn] = devtrace (xt, a{:}, options{1}{:}, "Threads", n);
%!       assert (isequal (fn, f1) && isequal (pn, p1), sprintf ("%d threads", n));
%!     endfor
%!   endfor
%! endfor
%!error <Threads must be 0 \(one thread per core\) or a whole number of threads from 1 to 1024, not 2.5> devtrace (xt, argst{:}, "Threads", 2.5)
%!error <Threads must be 0 \(one thread per core\) or a whole number of threads from 1 to 1024, not 1025> devtrace (xt, argst{:}, "threads", 1025)
%!error <Threads must be 0 \(one thread per core\) or a whole number of threads from 1 to 1024, not -1> devtrace (xt, argst{:}, "Threads", -1)
%!error <Threads must be a real numeric scalar> devtrace (xt, argst{:}, "Threads", "all")

## Last in this file: measured plans leave their wisdom in the process.
%!test
%! ## 'Planning', 'measure': plans made by timing give the traces of the
%! ## estimated plans within single-precision rounding, and the same traces
%! ## on later calls of the process (the plans are kept).
%! xs = single (double (xc) .* exp (0.1i * sin (2*pi*(0:numel (xc)-1) / 300)));
%! a = {xs, args{2:end}};
%! [f, p] = devtrace (a{:});
%! [fm, pm] = devtrace (a{:}, "Planning", "measure");
%! assert (pm, p, 1e-5);
%! assert (fm, f, 1e-6);
%! assert (fit_sine (pm, 11, 300), 0.1, 5e-3);
%! [fk, pk] = devtrace (a{:}, "planning", "MEASURE");
%! assert ({fk, pk}, {fm, pm});
%!error <Planning must be 'estimate' or 'measure', not 'patient'> devtrace (args{:}, "Planning", "patient")
