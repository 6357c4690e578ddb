## End-to-end tests of the welchspec plug-in in Octave: results against a
## double-precision Welch estimate computed here, and every input rule of the
## gateway. Each %!error block also shows that the host survives the error.

%!function w = window_taps (code, L)
%!  ## The taps of each window code before normalisation, in double precision.
%!  n = (0:L-1)';
%!  cosine_sum = @(a) sum (a(:)' .* cos (2*pi*n*(0:numel (a)-1)/L), 2);
%!  switch (code)
%!    case 1
%!      if (L == 1)
%!        w = 1;
%!      else
%!        h = (L-1)/2;
%!        w = exp (-0.5 * ((n-h)*2.5/h).^2);
%!      endif
%!    case 3
%!      w = cosine_sum ([0.209671 -0.407331 0.281225 -0.092669 0.009104]);
%!    case 4
%!      w = cosine_sum ([0.54 -0.46]);
%!    case 5
%!      w = cosine_sum ([0.5 -0.5]);
%!    case 6
%!      w = cosine_sum ([0.35875 -0.48829 0.14128 -0.01168]);
%!    otherwise
%!      w = ones (L, 1);
%!  endswitch
%!endfunction

%!function P = reference_welch (x, L, code, H, N)
%!  ## Mean of |DFT(w .* segment)|^2 / sum(w.^2), centred on zero frequency.
%!  x = double (x(:));
%!  w = window_taps (code, L);
%!  S = floor ((numel (x) - L) / H) + 1;
%!  acc = zeros (N, 1);
%!  for s = 0:S-1
%!    acc += abs (fft (w .* x(s*H + (1:L)), N)).^2;
%!  endfor
%!  P = circshift (acc / (S * sum (w.^2)), floor (N/2)).';
%!endfunction

%!function check_against_reference (x, L, code, overlap, H, N)
%!  P = welchspec (x, L, code, overlap, N);
%!  R = reference_welch (x, L, code, H, N);
%!  assert (class (P), "single");
%!  assert (size (P), [1, N]);
%!  ## Relative to the peak, since sidelobe bins are exact only to that scale.
%!  ## The bound of the scipy comparison: single-precision samples, taps and
%!  ## DFT err by a few eps ("single") times log2 (N) of the peak; the largest
%!  ## deviation seen in these cases is 4.3e-7.
%!  assert (max (abs (double (P) - R)) / max (R) < 2e-6,
%!          sprintf ("code %d, L %d, overlap %g, N %d", code, L, overlap, N));
%!endfunction

%!shared x_complex, x_real
%! randn ("seed", 7);
%! n = 0:4999;
%! x_complex = single (exp (2i*pi*0.123*n) + 0.3 * (randn (size (n)) + 1i*randn (size (n))));
%! x_real = single (cos (2*pi*0.2*n) + 0.3 * randn (size (n)));

%!test
%! ## Every window code with odd and even N, padding and overlaps.
%! for code = [0 1 3 4 5 6]
%!   check_against_reference (x_complex, 64, code, 0.5, 32, 64);
%!   check_against_reference (x_complex, 63, code, 0, 63, 101);
%!   check_against_reference (x_real, 100, code, 0.75, 25, 256);
%! endfor

%!test
%! ## Overlap 0.999 starts a segment at every sample.
%! check_against_reference (x_complex(1:600), 10, 5, 0.999, 1, 16);

%!test
%! ## L = 10 with overlap 0.7 means a shift of 3 samples, not 4.
%! check_against_reference (x_complex, 10, 4, 0.7, 3, 10);

%!test
%! ## Codes outside 0..6 give the rectangular window.
%! P0 = welchspec (x_complex, 32, 0, 0.5, 32);
%! assert (welchspec (x_complex, 32, 7, 0.5, 32), P0);
%! assert (welchspec (x_complex, 32, -1, 0.5, 32), P0);

%!test
%! ## A real signal gives a mirror-symmetric spectrum, that of the complex
%! ## signal with zero imaginary parts bit for bit (the transform reaches
%! ## mirrored bins along different paths, a few eps apart). Its one-sided
%! ## spectrum is the fold of the two-sided one: to rounding where it takes
%! ## the real-input transform (even N from 1000 on). Single (read in place)
%! ## and double (converted) input alike, with and without each segment's
%! ## mean removed, on an offset that dominates the signal.
%! for N = [128, 125, 1000, 1024]
%!   Pc = welchspec (complex (x_real, zeros (size (x_real), "single")), 120, 5, 0.5, N);
%!   c = floor (N/2) + 1;
%!   for x = {x_real, double(x_real)}
%!     P = welchspec (x{1}, 120, 5, 0.5, N);
%!     assert (P, Pc);
%!     assert (P(c+1:end), fliplr (P(2*c-N:c-1)), 1e-6 * max (P));
%!   endfor
%!   for x = {x_real, double(x_real), x_real + 300, double(x_real) + 300}
%!     for d = {"none", "constant"}
%!       T = welchspec (x{1}, 120, 5, 0.5, N, "Range", "twosided", "Detrend", d{1});
%!       F = T(1:c);
%!       F(2:ceil (N/2)) += T(N:-1:c+1);
%!       O = welchspec (x{1}, 120, 5, 0.5, N, "Range", "onesided", "Detrend", d{1});
%!       assert (O, F, 2e-6 * max (F));
%!     endfor
%!   endfor
%! endfor
%! ## Converted segments longer than the block of samples converted at a time.
%! x = double (repmat (x_real, 1, ceil (200000 / numel (x_real))));
%! T = welchspec (x, 70000, 5, 0.5, 70000, "Range", "twosided", "Remainder", "lastsegment");
%! F = T(1:35001);
%! F(2:35000) += T(70000:-1:35002);
%! O = welchspec (x, 70000, 5, 0.5, 70000, "Range", "onesided", "Remainder", "lastsegment");
%! assert (O, F, 2e-6 * max (F));

%!test
%! ## A constant signal with the rectangular window and N = L puts L in the
%! ## zero-frequency bin, also for odd N.
%! for L = [8 5]
%!   P = welchspec (ones (1, 3*L, "single"), L, 0, 0, L);
%!   expected = zeros (1, L); expected(floor (L/2) + 1) = L;
%!   assert (P, single (expected), 1e-5 * L);
%! endfor

%!test
%! ## White noise of power sigma^2 gives sigma^2 in every bin on average.
%! randn ("seed", 3);
%! x = single (2 * (randn (1, 400000) + 1i*randn (1, 400000)) / sqrt (2));
%! P = welchspec (x, 256, 5, 0.5, 256);
%! assert (mean (P), single (4), 0.02);

%!test
%! ## A signal several times longer than the ring streams through it without
%! ## moving segment boundaries.
%! randn ("seed", 5);
%! x = single (randn (1, 350003) + 1i*randn (1, 350003));
%! check_against_reference (x, 1000, 6, 0.3, 700, 1024);

%!test
%! ## Long segments get a ring sized for them: shifts above 10000 samples and
%! ## L + H - 1 above 100000, which a fixed ring refused.
%! randn ("seed", 9);
%! n = 0:2^21 + 999;
%! x = single (exp (2i*pi*0.1*n) + 0.1 * (randn (size (n)) + 1i*randn (size (n))));
%! check_against_reference (x(1:200000), 20002, 0, 0.5, 10001, 20002);
%! check_against_reference (x(1:200000), 65536, 5, 0.5, 32768, 65536);
%! check_against_reference (x, 2^20, 0, 0, 2^20, 2^20);

%!test
%! ## Samples after the last complete segment do not change the result.
%! assert (welchspec (x_complex(1:1000), 100, 5, 0.5, 128),
%!         welchspec (x_complex(1:1049), 100, 5, 0.5, 128));

%!test
%! ## Double signals are converted to single; scalars may be double or any
%! ## integer class.
%! P = welchspec (x_complex, int32 (64), int32 (5), 0.5, int32 (128));
%! assert (welchspec (double (x_complex), 64, 5, 0.5, 128), P);
%! assert (welchspec (x_complex, uint16 (64), int8 (5), single (0.5), 128), P);

%!test
%! ## The second output is the normalised frequency of each bin.
%! for N = [8 9]
%!   [P, f] = welchspec (x_complex, 8, 0, 0, N);
%!   assert (f, ((0:N-1) - floor (N/2)) / N);
%! endfor

## Errors of the estimator, with their exact texts.
%!error <CPWelch::Init\(\) Window length exceeds FFT length> welchspec (x_complex, 65, 0, 0.5, 64)
%!error <CPWelch::Init\(\) Overlap out of range> welchspec (x_complex, 64, 0, 1, 64)
%!error <CPWelch::Init\(\) Overlap out of range> welchspec (x_complex, 64, 0, -0.1, 64)
%!error <CPWelch::Init\(\) Overlap out of range> welchspec (x_complex, 64, 0, NaN, 64)
%!error <CRingBuffer::SetPastSize\(\) PastSize must be .=0> welchspec (x_complex, 0, 0, 0.5, 64)

## Signals that complete no segment, or segments that would stall the ring.
%!error <x has 10 samples, fewer than the segment length L = 11> welchspec (x_complex(1:10), 11, 0, 0, 16)
%!error <x has 0 samples> welchspec (single ([]), 4, 0, 0, 4)
%!error <L = 1200000000 is too long: 2 L \+ H - 1 must fit a 32-bit integer> welchspec (x_complex, 1.2e9, 0, 0, 1.2e9)
## At the limit, 2 L + H - 1 = 3 L - 1 = 2^31 - 3 passes that check and its ring
## of 8-byte samples is refused by the allocation before any request; one
## sample more fails the check.
%!error <^welchspec: bad allocation$> welchspec (x_complex, 715827882, 0, 0, 715827882)
%!error <L = 715827883 is too long> welchspec (x_complex, 715827883, 0, 0, 715827883)

## Wrong calls show the call syntax.
%!error <usage: P = welchspec\(x, L, windowCode, overlap, N\)> welchspec (x_complex, 4, 0, 0)
%!error <usage: P = welchspec> welchspec ()
%!error <usage: P = welchspec> [a, b, c] = welchspec (x_complex, 4, 0, 0, 4)

## Arguments of the wrong class, shape or value name the argument.
%!error <x must be a full single, double or integer array> welchspec (true (1, 4), 4, 0, 0, 4)
%!error <x must be a full single, double or integer array> welchspec ("abcd", 4, 0, 0, 4)
%!error <x must be a full single, double or integer array> welchspec ({1, 2, 3, 4}, 4, 0, 0, 4)
%!error <x must be a full single, double or integer array> welchspec (struct ("a", 1), 4, 0, 0, 4)
%!error <x must be a full single, double or integer array> welchspec (sparse ([1 2 3 4]), 4, 0, 0, 4)
%!error <x must be a full single, double or integer array> welchspec (@sin, 4, 0, 0, 4)
%!error <L must be a whole number> welchspec (x_complex, 4.5, 0, 0, 8)
%!error <L must be a whole number> welchspec (x_complex, NaN, 0, 0, 8)
%!error <L must be a whole number> welchspec (x_complex, 3e9, 0, 0, 8)
%!error <L must be a real numeric scalar> welchspec (x_complex, 4 + 1i, 0, 0, 8)
%!error <L must be a real numeric scalar> welchspec (x_complex, [], 0, 0, 8)
%!error <L must be a real numeric scalar> welchspec (x_complex, [4 4], 0, 0, 8)
%!error <L must be a real numeric scalar> welchspec (x_complex, "4", 0, 0, 8)
%!error <windowCode must be a whole number> welchspec (x_complex, 4, 0.5, 0, 8)
%!error <windowCode must be a real numeric scalar> welchspec (x_complex, 4, true, 0, 8)
%!error <overlap must be a real numeric scalar> welchspec (x_complex, 4, 0, 0.5i, 8)
%!error <overlap must be a real numeric scalar> welchspec (x_complex, 4, 0, [0 0], 8)
%!error <N must be a whole number> welchspec (x_complex, 4, 0, 0, Inf)
%!error <N must be a real numeric scalar> welchspec (x_complex, 4, 0, 0, {8})

%!test
%! ## The host is still in working order after all of the errors above.
%! assert (size (welchspec (x_complex, 16, 5, 0.5, 32)), [1, 32]);

%!test
%! ## The help file beside the plug-in documents the call.
%! text = evalc ("help welchspec");
%! assert (! isempty (strfind (text, "P = welchspec(x, L, windowCode, overlap, N)")));
