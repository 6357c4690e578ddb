## Many captures at once: welchspec and devtrace spread over 4 processes with
## parcellfun (Octave's parallel package) give results identical, bit for
## bit, to a plain loop in this process. Each capture differs (tone, noise,
## phase modulation), so a mixed-up or dropped result shows.

%!function [x, X, w] = ofdm_capture (k)
%!  ## Capture k: random QPSK on the bins -100..100 except zero frequency,
%!  ## nfft 256, prefixes [20 18], eleven symbols; the measurement starts
%!  ## after the first prefix and carries a phase modulation of k/50 rad.
%!  rand ("seed", k);
%!  nfft = 256; cp = [20 18]; zero = nfft/2 + 1;
%!  used = [zero-100:zero-1, zero+1:zero+100];
%!  X = zeros (11, nfft);
%!  X(:, used) = (sign (rand (11, 200) - 0.5) + 1i*sign (rand (11, 200) - 0.5)) / sqrt (2);
%!  w = zeros (1, nfft);
%!  w(zero-100:zero+100) = 1;
%!  ref = [];
%!  for s = 1:11
%!    b = ifft (ifftshift (X(s, :)));
%!    c = cp(mod (s-1, 2) + 1);
%!    ref = [ref, b(end-c+1:end), b];
%!  endfor
%!  x = ref(cp(1)+1:end);
%!  x = single (x .* exp (1i * (k/50) * sin (2*pi*(0:numel (x)-1) / 400)));
%!endfunction

%!test
%! pkg load parallel
%! count = 8;
%! signals = cell (1, count);
%! randn ("seed", 3);
%! for k = 1:count
%!   n = 0:29999;
%!   signals{k} = single (exp (2i*pi*(k/20 - 0.2)*n) + 0.1 * (randn (size (n)) + 1i*randn (size (n))));
%! endfor
%! spectrum = @(x) welchspec (x, 1024, 2, 0.5, 2048);
%! results = parcellfun (4, spectrum, signals, "UniformOutput", false, "VerboseLevel", 0);
%! for k = 1:count
%!   assert (isequal (results{k}, spectrum (signals{k})), sprintf ("welchspec, capture %d", k));
%! endfor
%! ## Different captures give different spectra.
%! assert (! isequal (results{1}, results{2}));

%!test
%! pkg load parallel
%! count = 8;
%! [x, X, w] = arrayfun (@ofdm_capture, 1:count, "UniformOutput", false);
%! traces = @(x, X, w) devtrace (x, X, 10, 256, [20 18], 0, 0, w, 1e-2, 1e-6, 1e-4);
%! [f, p] = parcellfun (4, traces, x, X, w, "UniformOutput", false, "VerboseLevel", 0);
%! for k = 1:count
%!   [f0, p0] = traces (x{k}, X{k}, w{k});
%!   assert (isequal (f{k}, f0) && isequal (p{k}, p0), sprintf ("devtrace, capture %d", k));
%! endfor
%! assert (! isequal (p{1}, p{2}));
