## End-to-end tests of the name-value options of the welchspec plug-in in
## Octave: each option against a double-precision computation here (the
## spectrum of every segment, then their mean, maximum, minimum or
## exponential recursion), 'Channels' against one call per column, and every
## invalid option with its exact text.

%!function w = taps (code, L, parameter)
%!  ## The window of a code before normalisation, in double precision.
%!  n = (0:L-1)';
%!  switch (code)
%!    case 1
%!      ## Gaussian of alpha = parameter.
%!      h = (L-1)/2;
%!      w = exp (-0.5 * ((n-h)*parameter/h).^2);
%!    case 2
%!      ## Dolph-Chebyshev of parameter dB, by its closed form: the DFT of the
%!      ## Chebyshev polynomial of degree L-1 sampled at x0 cos(pi k / L),
%!      ## centred and scaled to a peak of 1 (equal to scipy's chebwin within
%!      ## 1e-14 for L up to 101).
%!      r = 10^(parameter/20);
%!      x0 = cosh (acosh (r) / (L-1));
%!      k = 0:L-1;
%!      W = real (cosh ((L-1) * acosh (complex (x0 * cos (pi*k/L)))));
%!      w = real (exp (2i*pi*(n - (L-1)/2)*k/L) * W.');
%!      w = w / max (w);
%!    case 5
%!      w = 0.5 - 0.5*cos (2*pi*n/L);
%!    otherwise
%!      w = ones (L, 1);
%!  endswitch
%!endfunction

%!function R = reference (x, w, H, N, average, factor, normalization, lastsegment)
%!  ## The Welch spectrum of the single-precision samples of x with the taps
%!  ## w, segment shift H and DFT length N, combined and scaled as the
%!  ## options say, centred on zero frequency.
%!  x = double (single (x(:)));
%!  L = numel (w);
%!  starts = (0:floor ((numel (x) - L) / H)) * H;
%!  if (lastsegment && starts(end) + L < numel (x))
%!    starts(end+1) = numel (x) - L;
%!  endif
%!  S = zeros (numel (starts), N);
%!  for s = 1:numel (starts)
%!    S(s, :) = abs (fft (w(:) .* x(starts(s) + (1:L)), N)).^2;
%!  endfor
%!  switch (average)
%!    case "mean"
%!      A = mean (S, 1);
%!    case "maxhold"
%!      A = max (S, [], 1);
%!    case "minhold"
%!      A = min (S, [], 1);
%!    case "exponential"
%!      A = S(1, :);
%!      for s = 2:rows (S)
%!        A = factor * A + (1 - factor) * S(s, :);
%!      endfor
%!  endswitch
%!  if (strcmp (normalization, "peak"))
%!    A /= sum (w)^2;
%!  else
%!    A /= sum (w.^2);
%!  endif
%!  R = circshift (A, floor (N/2));
%!endfunction

%!function check (P, R, what)
%!  assert (class (P), "single");
%!  assert (size (P), size (R));
%!  ## Relative to the peak, as in the plain tests: single-precision samples,
%!  ## taps and DFT err by a few eps ("single") times log2 (N) of it.
%!  assert (max (abs (double (P) - R)) / max (R) < 2e-6, what);
%!endfunction

%!shared x_complex, x_real, x_classes
%! randn ("seed", 11);
%! n = 0:2999;
%! x_complex = single (exp (2i*pi*0.123*n) + 0.3 * (randn (size (n)) + 1i*randn (size (n))));
%! x_real = single (cos (2*pi*0.2*n) + 0.3 * randn (size (n)));
%! ## Every input class the plug-in reads, with the samples of the two above.
%! x_classes = {x_complex, x_real, double(x_complex), double(x_real)};

%!test
%! ## Every averaging mode, with odd and even N, padding, overlaps and every
%! ## input class.
%! w = taps (5, 64);
%! for c = 1:numel (x_classes)
%!   x = x_classes{c};
%!   for average = {"mean", "maxhold", "minhold", "exponential"}
%!     a = average{1};
%!     check (welchspec (x, 64, 5, 0.5, 64, "Average", a), reference (x, w, 32, 64, a, 0.9, "noise", false),
%!            sprintf ("%s, class %d", a, c));
%!     check (welchspec (x, 64, 5, 0.25, 101, "Average", a), reference (x, w, 48, 101, a, 0.9, "noise", false),
%!            sprintf ("%s, class %d, N 101", a, c));
%!   endfor
%! endfor

%!test
%! ## The exponential weight f of the previous average, 0 included (the
%! ## newest segment alone).
%! w = taps (5, 100);
%! for f = [0 0.3 0.99]
%!   P = welchspec (x_complex, 100, 5, 0.5, 128, "Average", "exponential", "AverageFactor", f);
%!   check (P, reference (x_complex, w, 50, 128, "exponential", f, "noise", false), sprintf ("f %g", f));
%! endfor
%! last = welchspec (x_complex(end-99:end), 100, 5, 0.5, 128);
%! P = welchspec (x_complex(1:3000), 100, 5, 0.5, 128, "Average", "exponential", "AverageFactor", 0);
%! assert (P, last, 1e-6 * max (last));

%!test
%! ## 'lastsegment' adds the newest L samples as one more segment when
%! ## samples follow the last complete one (3000 = 92 * 32 + 56), and
%! ## nothing when none do (2976 = 91 * 32 + 64).
%! w = taps (5, 64);
%! for average = {"mean", "maxhold", "minhold", "exponential"}
%!   a = average{1};
%!   P = welchspec (x_complex, 64, 5, 0.5, 64, "Average", a, "Remainder", "lastsegment");
%!   check (P, reference (x_complex, w, 32, 64, a, 0.9, "noise", true), a);
%!   assert (any (P != welchspec (x_complex, 64, 5, 0.5, 64, "Average", a)));
%! endfor
%! assert (welchspec (x_complex(1:2976), 64, 5, 0.5, 64, "Remainder", "lastsegment"),
%!         welchspec (x_complex(1:2976), 64, 5, 0.5, 64));
%! assert (welchspec (x_complex, 64, 5, 0.5, 64, "Remainder", "discard"),
%!         welchspec (x_complex, 64, 5, 0.5, 64));

%!test
%! ## 'peak': a complex tone of amplitude a on a bin centre gives a^2 in that
%! ## bin, whatever the window and the padding; the whole spectrum as
%! ## computed here.
%! a = 0.7; L = 64; n = 0:4095;
%! for code = [0 1 2 5]
%!   for N = [64 256]
%!     k = 10 * N / 64;
%!     x = single (a * exp (2i*pi*k*n/N));
%!     P = welchspec (x, L, code, 0.5, N, "Normalization", "peak");
%!     assert (P(floor (N/2) + 1 + k), single (a^2), 2e-6 * a^2);
%!     parameter = [0 2.5 80 0 0 0](code + 1);
%!     check (P, reference (x, taps (code, L, parameter), 32, N, "mean", 0, "peak", false),
%!            sprintf ("code %d, N %d", code, N));
%!   endfor
%! endfor
%! assert (welchspec (x_complex, 64, 5, 0.5, 64, "Normalization", "noise"),
%!         welchspec (x_complex, 64, 5, 0.5, 64));

%!test
%! ## 'SampleRate' gives f in Hz; with noise normalisation P becomes a
%! ## density per Hz, with peak normalisation it stays as it was.
%! fs = 48000; N = 101;
%! [P, f] = welchspec (x_complex, 64, 5, 0.5, N);
%! [Pd, fd] = welchspec (x_complex, 64, 5, 0.5, N, "SampleRate", fs);
%! assert (fd, ((0:N-1) - floor (N/2)) / N * fs);
%! assert (f, ((0:N-1) - floor (N/2)) / N);
%! check (Pd, reference (x_complex, taps (5, 64), 32, N, "mean", 0, "noise", false) / fs, "density");
%! Pp = welchspec (x_complex, 64, 5, 0.5, N, "Normalization", "peak");
%! assert (welchspec (x_complex, 64, 5, 0.5, N, "Normalization", "peak", "SampleRate", fs), Pp);
%! ## White noise of power sigma^2 has the density sigma^2 / fs.
%! randn ("seed", 3);
%! noise = single (2 * (randn (1, 200000) + 1i*randn (1, 200000)) / sqrt (2));
%! assert (mean (welchspec (noise, 256, 5, 0.5, 256, "SampleRate", fs)), single (4 / fs), 0.02 * 4 / fs);

%!test
%! ## 'Window' replaces the window of the code (which still must be a whole
%! ## number), as a row or column of any real numeric class, normalised as
%! ## 'Normalization' says.
%! w = 1 + cos (2*pi*(0:49)'/50) .^ 3 + 0.1 * (0:49)';
%! for normalization = {"noise", "peak"}
%!   R = reference (x_complex, w, 25, 64, "mean", 0, normalization{1}, false);
%!   check (welchspec (x_complex, 50, 3, 0.5, 64, "Window", w, "Normalization", normalization{1}), R,
%!          normalization{1});
%!   check (welchspec (x_complex, 50, 9, 0.5, 64, "Window", single (w'), "Normalization", normalization{1}), R,
%!          normalization{1});
%! endfor
%! k = int16 ([1 3 5 3 1]);
%! check (welchspec (x_real, 5, 0, 0, 8, "Window", k), reference (x_real, double (k), 5, 8, "mean", 0, "noise", false),
%!        "int16");
%! assert (welchspec (x_complex, 64, 2, 0.5, 64, "Window", ones (1, 64)), welchspec (x_complex, 64, 0, 0.5, 64));

%!test
%! ## 'Attenuation' sets the Dolph-Chebyshev sidelobes (code 2); other codes
%! ## ignore it. The spectra against the closed-form window.
%! for A = [40 60 100 140 1000]
%!   for L = [63 64]
%!     P = welchspec (x_complex, L, 2, 0, 128, "Attenuation", A);
%!     check (P, reference (x_complex, taps (2, L, A), L, 128, "mean", 0, "noise", false),
%!            sprintf ("%g dB, L %d", A, L));
%!   endfor
%! endfor
%! assert (welchspec (x_complex, 64, 2, 0.5, 64, "Attenuation", 80), welchspec (x_complex, 64, 2, 0.5, 64));
%! assert (welchspec (x_complex, 64, 5, 0.5, 64, "Attenuation", 30), welchspec (x_complex, 64, 5, 0.5, 64));

%!test
%! ## 'Alpha' sets the Gaussian window (code 1); other codes ignore it.
%! for alpha = [0.5 1 3.5 8]
%!   for L = [63 64]
%!     P = welchspec (x_complex, L, 1, 0.5, 128, "Alpha", alpha);
%!     check (P, reference (x_complex, taps (1, L, alpha), ceil (L/2), 128, "mean", 0, "noise", false),
%!            sprintf ("alpha %g, L %d", alpha, L));
%!   endfor
%! endfor
%! assert (welchspec (x_complex, 64, 1, 0.5, 64, "Alpha", 2.5), welchspec (x_complex, 64, 1, 0.5, 64));
%! assert (welchspec (x_complex, 64, 5, 0.5, 64, "Alpha", 9), welchspec (x_complex, 64, 5, 0.5, 64));

%!test
%! ## 'Channels': one row per column of x, each the spectrum of that column
%! ## alone, for every input class and with the other options; false keeps
%! ## all elements in storage order.
%! options = {"Average", "maxhold", "Remainder", "lastsegment", "Normalization", "peak", ...
%!            "SampleRate", 1000, "Window", taps(5, 60)};
%! for c = 1:numel (x_classes)
%!   X = reshape (x_classes{c}(1:2997), 999, 3);
%!   P = welchspec (X, 60, 0, 0.5, 64, "Channels", true, options{:});
%!   assert (class (P), "single");
%!   assert (size (P), [3, 64]);
%!   for column = 1:3
%!     assert (P(column, :), welchspec (X(:, column), 60, 0, 0.5, 64, options{:}));
%!   endfor
%!   assert (welchspec (X, 60, 0, 0.5, 64, "Channels", false), welchspec (X(:), 60, 0, 0.5, 64));
%! endfor
%! ## Columns longer than the block in which converted samples stream.
%! randn ("seed", 5);
%! X = randn (70001, 2);
%! P = welchspec (X, 1000, 5, 0.3, 1024, "Channels", true);
%! assert (P(2, :), welchspec (X(:, 2), 1000, 5, 0.3, 1024));
%! assert (welchspec (transpose (x_complex), 64, 5, 0.5, 64, "Channels", 1), welchspec (x_complex, 64, 5, 0.5, 64));
%! assert (size (welchspec (zeros (64, 0, "single"), 64, 5, 0.5, 80, "Channels", true)), [0, 80]);

%!test
%! ## All options at once, names and values in any case and order, against
%! ## the computation here, for every input class.
%! w = taps (1, 40, 1.5);
%! for c = 1:numel (x_classes)
%!   x = x_classes{c};
%!   [P, f] = welchspec (x, 40, 1, 0.3, 50, "remainder", "LastSegment", "ALPHA", 1.5,
%!                       "SampleRate", 2000, "Average", "Exponential", "averagefactor", 0.7,
%!                       "normalization", "PEAK", "Channels", false, "Attenuation", 50);
%!   check (P, reference (x, w, 28, 50, "exponential", 0.7, "peak", true), sprintf ("class %d", c));
%!   assert (f, ((0:49) - 25) / 50 * 2000);
%! endfor

%!test
%! ## Integer signals, real and complex, are taken as their values: the
%! ## result of the same values in double, with every new option.
%! randn ("seed", 3);
%! v = round (300 * randn (1, 3000));
%! options = {"Detrend", "linear", "Average", "median"};
%! for c = {"int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64"}
%!   x = cast (v, c{1});
%!   assert (welchspec (x, 128, 5, 0.5, 128, options{:}),
%!           welchspec (double (x), 128, 5, 0.5, 128, options{:}));
%!   z = complex (x, fliplr (x));
%!   assert (welchspec (z, 100, 4, 0.3, 101, "Range", "twosided"),
%!           welchspec (complex (double (x), double (fliplr (x))), 100, 4, 0.3, 101, "Range", "twosided"));
%! endfor

%!test
%! ## 'Planning', 'measure': plans made by timing give the spectrum of the
%! ## estimated plans within single-precision rounding, the same on every
%! ## call of the process (the plan is kept); a length no call has planned
%! ## yet is planned by measurement in the call itself.
%! randn ("seed", 5);
%! x = single (randn (1, 20000) + 1i * randn (1, 20000));
%! for N = [1000 1024]
%!   P = welchspec (x, N, 5, 0.5, N);
%!   M = welchspec (x, N, 5, 0.5, N, "Planning", "measure");
%!   assert (max (abs (M - P)) <= 2e-6 * max (P));
%!   assert (welchspec (x, N, 5, 0.5, N, "planning", "MEASURE"), M);
%! endfor

%!test
%! ## 'Average', 'none': one row per segment, the last one of 'lastsegment'
%! ## included; their mean is the 'mean' result, t the segment centres; with
%! ## 'Channels' a C x S x N' array whose planes are the channels' rows.
%! randn ("seed", 4);
%! x = randn (1, 1030);
%! [P, f, t] = welchspec (x, 100, 5, 0.5, 128, "Average", "none", "Remainder", "lastsegment", ...
%!                        "SampleRate", 10, "Range", "onesided");
%! assert (size (P), [20, 65]);
%! assert (t, ([(0:18) * 50, 930] + 50) / 10);
%! assert (f, (0:64) / 128 * 10);
%! M = welchspec (x, 100, 5, 0.5, 128, "Remainder", "lastsegment", "SampleRate", 10, "Range", "onesided");
%! assert (max (abs (mean (P, 1) - M)) / max (M) < 1e-6);
%! X = [x; fliplr(x)].';
%! C = welchspec (X, 100, 5, 0.5, 128, "Average", "none", "Channels", true);
%! assert (size (C), [2, 19, 128]);
%! assert (squeeze (C(2, :, :)), welchspec (fliplr (x), 100, 5, 0.5, 128, "Average", "none"));
%! assert (size (welchspec (X(1:100, :), 100, 5, 0.5, 128, "Average", "none", "Channels", true)), [2, 1, 128]);

%!test
%! ## Unit noise on an offset of 1e4 in single precision: each detrend mode
%! ## removes the offset in double precision and keeps the noise floor of the
%! ## noise alone in every bin; without detrending the offset dominates.
%! randn ("seed", 6);
%! noise = randn (1, 40000);
%! for mode = {"constant", "linear", "long-mean"}
%!   P = welchspec (single (1e4 + noise), 256, 5, 0.5, 256, "Detrend", mode{1});
%!   Q = welchspec (single (noise), 256, 5, 0.5, 256, "Detrend", mode{1});
%!   assert (max (abs (P ./ Q - 1)) < 0.02, mode{1});
%! endfor
%! P = welchspec (single (1e4 + noise), 256, 5, 0.5, 256);
%! assert (P(129) > 1e6);

%!test
%! ## The segment spectra of 'median' and 'none' are obtained before the
%! ## first segment; more than can be had is an out-of-memory error.
%! x = zeros (1, 2^24, "single");
%! for average = {"median", "none"}
%!   try
%!     welchspec (x, 1, 0, 0, 128, "Average", average{1});
%!     error ("no error for %s", average{1});
%!   catch err
%!     assert (err.identifier, "welchspec:outOfMemory");
%!   end_try_catch
%! endfor

%!test
%! ## Every invalid option is refused with the identifier
%! ## welchspec:invalidArgument and a text that names it and says what it
%! ## accepts.
%! names = "Average, AverageFactor, Normalization, SampleRate, Remainder, Window, Attenuation, Alpha, Channels, Detrend, Range, Cross, Output, Confidence, Planning and Threads";
%! averages = "Average must be 'mean', 'maxhold', 'minhold', 'exponential', 'median' or 'none'";
%! factor = "AverageFactor must be a number f, 0 <= f < 1, not ";
%! rate = "SampleRate must be a finite number of Hz above 0, not ";
%! window = "Window must be a real numeric vector of L finite taps";
%! attenuation = "Attenuation must be a number of dB above 0 and at most 1000, not ";
%! flag = "Channels must be true or false (logical, or 0 or 1)";
%! threads = "Threads must be 0 (one thread per core) or a whole number of threads from 1 to 1024, not ";
%! exponential = {"Average", "exponential"};
%! cases = {
%!   {"Foo", 1}, ["unknown option 'Foo'; the options are " names]
%!   {"Average", "mean", "Bar", 2}, ["unknown option 'Bar'; the options are " names]
%!   {5, 4}, ["argument 6 must be an option name: " names]
%!   {"Average", "mean", {"Window"}, 1}, ["argument 8 must be an option name: " names]
%!   {["Average" char(0) "xyz"], "mean"}, ["unknown option 'Average\\0xyz'; the options are " names]
%!   {repmat("b", 1, 2^20), 1}, ["unknown option '" repmat("b", 1, 60) "\xe2\x80\xa6'; the options are " names]
%!   {"Average", repmat("a", 1, 2^24)}, [averages ", not '" repmat("a", 1, 60) "\xe2\x80\xa6'"]
%!   {"Average", ["mean" char(0)]}, [averages ", not 'mean\\0'"]
%!   {"Average"}, "Average needs a value after it"
%!   {"Average", "mean", "Window"}, "Window needs a value after it"
%!   {"Average", "mean", "average", "maxhold"}, "Average is given twice; each option may appear once"
%!   {"Threads", -1}, [threads "-1"]
%!   {"Threads", 2.5}, [threads "2.5"]
%!   {"Threads", 1025}, [threads "1025"]
%!   {"Threads", NaN}, [threads "NaN"]
%!   {"Cross", ones(1, 64, "single"), "Threads", 2}, "Threads must be 1 with Cross: cross spectra are estimated on one thread"
%!   {"Average", "mode"}, [averages ", not 'mode'"]
%!   {"Average", 3}, averages
%!   {"Average", ["mean"; "mean"]}, averages
%!   {"AverageFactor", 0.5}, "AverageFactor is the weight of exponential averaging; it needs 'Average', 'exponential'"
%!   {"Average", "maxhold", "AverageFactor", 0.5}, "AverageFactor is the weight of exponential averaging; it needs 'Average', 'exponential'"
%!   {exponential{:}, "AverageFactor", 1}, [factor "1"]
%!   {exponential{:}, "AverageFactor", -0.1}, [factor "-0.1"]
%!   {exponential{:}, "AverageFactor", NaN}, [factor "NaN"]
%!   {exponential{:}, "AverageFactor", [0.5 0.5]}, "AverageFactor must be a real numeric scalar"
%!   {"Normalization", "power"}, "Normalization must be 'noise' or 'peak', not 'power'"
%!   {"SampleRate", 0}, [rate "0"]
%!   {"SampleRate", -1000}, [rate "-1000"]
%!   {"SampleRate", Inf}, [rate "Inf"]
%!   {"SampleRate", "fast"}, "SampleRate must be a real numeric scalar"
%!   {"Remainder", "keep"}, "Remainder must be 'discard' or 'lastsegment', not 'keep'"
%!   {"Window", ones(1, 63)}, "Window must have L = 64 taps, not 63"
%!   {"Window", ones(8, 8)}, window
%!   {"Window", []}, window
%!   {"Window", complex(ones(1, 64))}, window
%!   {"Window", true(1, 64)}, window
%!   {"Window", "abcd"}, window
%!   {"Window", [ones(1, 63) NaN]}, [window " (in single precision)"]
%!   {"Window", [ones(1, 63) 1e39]}, [window " (in single precision)"]
%!   {"Window", zeros(1, 64)}, "Window taps must not all be 0 (in single precision)"
%!   {"Window", 1e-50 * ones(1, 64)}, "Window taps must not all be 0 (in single precision)"
%!   {"Window", [ones(1, 32) -ones(1, 32)], "Normalization", "peak"}, "Window taps sum to 0, and 'Normalization', 'peak' divides by their squared sum"
%!   {"Attenuation", 0}, [attenuation "0"]
%!   {"Attenuation", 1000.5}, [attenuation "1000.5"]
%!   {"Attenuation", NaN}, [attenuation "NaN"]
%!   {"Alpha", 0}, "Alpha must be a finite number above 0, not 0"
%!   {"Alpha", Inf}, "Alpha must be a finite number above 0, not Inf"
%!   {"Channels", 2}, flag
%!   {"Channels", "yes"}, flag
%!   {"Channels", [true true]}, flag
%!   {"Detrend", "quadratic"}, "Detrend must be 'none', 'constant', 'linear' or 'long-mean', not 'quadratic'"
%!   {"Detrend", true}, "Detrend must be 'none', 'constant', 'linear' or 'long-mean'"
%!   {"Range", "half"}, "Range must be 'centered', 'twosided' or 'onesided', not 'half'"
%!   {"Planning", "patient"}, "Planning must be 'estimate' or 'measure', not 'patient'"
%!   {"Planning", 1}, "Planning must be 'estimate' or 'measure'"
%!   {"Range", "onesided"}, "Range 'onesided' needs a real signal; x is complex (use 'centered' or 'twosided')"
%!   {"Window", [-1.71764696, 1.71764696, -1.42199347e-18, zeros(1, 21), -4.7449789e-19, zeros(1, 39)], "Normalization", "peak"}, "Window taps sum to 0, and 'Normalization', 'peak' divides by their squared sum"
%! };
%! for i = 1:rows (cases)
%!   try
%!     welchspec (x_complex, 64, 5, 0.5, 64, cases{i, 1}{:});
%!     error ("no error for case %d: %s", i, cases{i, 2});
%!   catch err
%!     assert (err.identifier, "welchspec:invalidArgument");
%!     assert (err.message, ["welchspec: " cases{i, 2}]);
%!   end_try_catch
%! endfor

## Options whose faults depend on the positional arguments or the outputs.
%!error <P, f, t. = welchspec\(x, L, windowCode, overlap, N, 'Average', 'none', ...\)> [P, f, t] = welchspec (ones (1, 8, "single"), 4, 0, 0, 4)
%!error <x must have fewer than 2\^31 rows and columns> welchspec (zeros (3e9, 0, "single"), 64, 5, 0.5, 80, "Channels", true)
%!error <Alpha leaves no tap of the Gaussian window of L = 4 taps above 0 in single precision; it must be smaller> welchspec (single (ones (1, 8)), 4, 1, 0, 4, "Alpha", 1000)
%!error <x must be a 2-D array, one column per signal, when Channels is true> welchspec (ones (8, 2, 2, "single"), 4, 0, 0, 4, "Channels", true)
%!error <each column of x has 1 sample, fewer than the segment length L = 4: no segment is complete> welchspec (ones (1, 8, "single"), 4, 0, 0, 4, "Channels", true)
%!error <windowCode must be a whole number> welchspec (ones (1, 8, "single"), 4, 0.5, 0, 4, "Window", ones (1, 4))

%!test
%! ## The help text lists every option with an example.
%! text = evalc ("help welchspec");
%! for name = {"'Average'", "'AverageFactor'", "'Normalization'", "'SampleRate'", "'Remainder'", ...
%!             "'Window'", "'Attenuation'", "'Alpha'", "'Channels'", "'Detrend'", "'Range'", ...
%!             "'Threads'", "'median'", "'none'", "'long-mean'", "'onesided'", "'twosided'"}
%!   assert (! isempty (strfind (text, name{1})), name{1});
%! endfor

%!test
%! ## 'Threads' splits each signal at segment boundaries and merges the
%! ## shares: every count gives one thread's result within 1e-6 of its peak,
%! ## the holds, the median and 'none' bit for bit, and the same count the
%! ## same result on every run. Signals in place and converted, one and
%! ## several channels, every averaging and detrend mode and the remainder.
%! randn ("state", 7);
%! x = single (randn (1, 40000) + 1i * randn (1, 40000)) + 0.3;
%! calls = {
%!   {x, 256, 5, 0.5, 256}, false
%!   {double(x), 200, 2, 0.25, 256, "Remainder", "lastsegment"}, false
%!   {real(x), 64, 5, 0.5, 1024, "Range", "onesided", "Detrend", "linear"}, false
%!   {double(real(x)), 200, 5, 0.6, 1024, "Range", "onesided", "Detrend", "constant", "Remainder", "lastsegment"}, false
%!   {x, 128, 5, 0.5, 128, "Average", "exponential", "Detrend", "long-mean"}, false
%!   {x, 128, 0, 0.5, 128, "Average", "maxhold"}, true
%!   {x, 100, 3, 0.5, 128, "Average", "minhold", "Remainder", "lastsegment"}, true
%!   {x, 64, 5, 0.5, 64, "Average", "median", "Detrend", "constant"}, true
%!   {reshape(x, 8000, 5), 64, 6, 0.5, 64, "Average", "none", "Channels", true}, true
%!   {int16(1000 * real(reshape(x, 20000, 2))), 64, 5, 0.75, 64, "Channels", true}, false
%! };
%! for c = 1:rows (calls)
%!   args = calls{c, 1};
%!   [P1, f1] = welchspec (args{:});
%!   for n = [2 3 7 0 64]
%!     [Pn, fn] = welchspec (args{:}, "Threads", n);
%!     assert (fn, f1);
%!     assert (size (Pn), size (P1));
%!     if (calls{c, 2})
%!       assert (isequal (Pn, P1), sprintf ("call %d, %d threads", c, n));
%!     else
%!       assert (max (abs (Pn(:) - P1(:))) / max (abs (P1(:))) < 1e-6, sprintf ("call %d, %d threads", c, n));
%!     endif
%!     assert (isequal (welchspec (args{:}, "Threads", n), Pn), sprintf ("call %d, %d threads again", c, n));
%!   endfor
%!   assert (isequal (welchspec (args{:}, "Threads", 1), P1));
%! endfor

%!test
%! ## A signal of fewer than 128 segments takes one thread whatever the count,
%! ## and per-segment spectra keep their times under threads.
%! x = single (randn (1, 40000));
%! assert (isequal (welchspec (x(1:8000), 128, 5, 0.5, 128, "Threads", 8), welchspec (x(1:8000), 128, 5, 0.5, 128)));
%! [P1, f1, t1] = welchspec (x, 128, 5, 0.5, 128, "Average", "none");
%! [P9, f9, t9] = welchspec (x, 128, 5, 0.5, 128, "Average", "none", "Threads", 9);
%! assert (isequal (P9, P1));
%! assert (t9, t1);

%!test
%! ## The confidence bounds of shares merged from their double sums.
%! randn ("state", 8);
%! x = single (randn (1, 40000));
%! [P1, f1, B1] = welchspec (x, 64, 5, 0.5, 64, "Confidence", 0.95);
%! [P4, f4, B4] = welchspec (x, 64, 5, 0.5, 64, "Confidence", 0.95, "Threads", 4);
%! assert (size (B4), size (B1));
%! assert (max (abs (P4(:) - P1(:))) / max (P1(:)) < 1e-6);
%! assert (max (abs (B4(:) - B1(:))) / max (abs (B1(:))) < 1e-6);
