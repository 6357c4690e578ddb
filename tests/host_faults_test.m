## Injected failures through the host (plug-ins built with KW_FAULT_INJECTION):
## every allocation and every transform set-up of one call of each plug-in
## is made to fail in turn through KW_INJECT_FAULT. Each such call must end
## in the specified error, the session must carry on, and the next call must
## give the fault-free result, bit for bit.

%!function count = sweep_faults (kind, texts, call)
%!  ## Fails point n = 1, 2, ... of the kind until a call passes them all;
%!  ## returns the number of points one call passes.
%!  expected = call ();
%!  unwind_protect
%!    for n = 1:1000
%!      setenv ("KW_INJECT_FAULT", sprintf ("%s %d", kind, n));
%!      try
%!        result = call ();
%!        assert (result, expected);
%!        count = n - 1;
%!        break;
%!      catch err
%!        assert (any (strcmp (err.message, texts)),
%!                "point %d of %s: %s", n, kind, err.message);
%!      end_try_catch
%!      setenv ("KW_INJECT_FAULT", "");
%!      assert (call (), expected);
%!    endfor
%!  unwind_protect_cleanup
%!    unsetenv ("KW_INJECT_FAULT");
%!  end_unwind_protect
%!  assert (count > 0);
%!  printf ("  %s: %d %s points\n", func2str (call), count, kind);
%!endfunction

%!function texts = setup_texts (plugin)
%!  texts = cellfun (@(t) [plugin ": " t], {"CDft::Init(): Ipp error.", ...
%!                   "CDft::CDft(): Ipp error.", "CDft::AllocWorkBuffer(): Ipp error.", ...
%!                   "CFft::Init(): Ipp error.", "CFft::AllocWorkBuffer(): Ipp error."},
%!                   "UniformOutput", false);
%!endfunction

%!function p = spectrum ()
%!  ## Dolph-Chebyshev window (it designs its taps with a transform of its
%!  ## own) over a signal longer than the ring.
%!  rand ("seed", 3);
%!  x = single (rand (1, 150000) - 0.5 + 1i * (rand (1, 150000) - 0.5));
%!  p = welchspec (x, int32 (200), int32 (2), 0.5, int32 (256));
%!endfunction

%!function p = spectra_with_options ()
%!  ## Three double channels, maximum hold, peak scaling and a last segment.
%!  rand ("seed", 5);
%!  X = rand (3000, 3) - 0.5 + 1i * (rand (3000, 3) - 0.5);
%!  p = welchspec (X, 100, 1, 0.25, 128, "Channels", true, "Average", "maxhold",
%!                 "Normalization", "peak", "Remainder", "lastsegment", "Alpha", 3);
%!endfunction

%!function p = median_spectrum ()
%!  ## The kept segment spectra of the median, of an integer signal with its
%!  ## mean taken in a first pass, one-sided.
%!  rand ("seed", 6);
%!  x = int16 (round (1000 * (rand (1, 5000) - 0.5)));
%!  p = welchspec (x, 100, 5, 0.5, 128, "Average", "median", "Detrend", "long-mean",
%!                 "Range", "onesided");
%!endfunction

%!function p = segment_spectra ()
%!  ## Per-segment spectra of two channels with their lines removed.
%!  rand ("seed", 7);
%!  X = rand (2000, 2) - 0.5;
%!  [p, f, t] = welchspec (X, 100, 4, 0.5, 100, "Average", "none", "Detrend", "linear",
%!                         "Channels", true, "Range", "twosided");
%!endfunction

%!function p = threaded_spectrum ()
%!  ## Four threads sharing the Dolph-Chebyshev call above: every share's
%!  ## estimator is set up on the calling thread.
%!  rand ("seed", 3);
%!  x = single (rand (1, 150000) - 0.5 + 1i * (rand (1, 150000) - 0.5));
%!  p = welchspec (x, int32 (200), int32 (2), 0.5, int32 (256), "Threads", 4);
%!endfunction

%!function p = threaded_median ()
%!  ## Three threads keeping their shares' segment spectra for the median.
%!  rand ("seed", 6);
%!  x = int16 (round (1000 * (rand (1, 20000) - 0.5)));
%!  p = welchspec (x, 100, 5, 0.5, 128, "Average", "median", "Threads", 3);
%!endfunction

%!function t = traces ()
%!  rand ("seed", 4);
%!  nfft = 64; zero = nfft/2 + 1;
%!  X = zeros (5, nfft);
%!  X(:, zero-20:zero+20) = sign (rand (5, 41) - 0.5) + 1i * sign (rand (5, 41) - 0.5);
%!  w = zeros (1, nfft);
%!  w(zero-20:zero+20) = 1;
%!  x = single (rand (1, 400) - 0.5 + 1i * (rand (1, 400) - 0.5));
%!  [f, p] = devtrace (x, X, 4, nfft, [16 8], 0.3, 1e-4, w, 1e-2, 1e-6, 1e-5);
%!  t = [f; p];
%!endfunction

%!test
%! sweep_faults ("allocation", {"welchspec: bad allocation"}, @spectrum);
%!test
%! sweep_faults ("transform", setup_texts ("welchspec"), @spectrum);
%!test
%! sweep_faults ("allocation", {"welchspec: bad allocation"}, @spectra_with_options);
%!test
%! sweep_faults ("transform", setup_texts ("welchspec"), @spectra_with_options);
%!test
%! sweep_faults ("allocation", {"welchspec: bad allocation"}, @median_spectrum);
%!test
%! sweep_faults ("allocation", {"welchspec: bad allocation"}, @segment_spectra);
%!test
%! sweep_faults ("allocation", {"welchspec: bad allocation"}, @threaded_spectrum);
%!test
%! sweep_faults ("transform", setup_texts ("welchspec"), @threaded_spectrum);
%!test
%! sweep_faults ("allocation", {"welchspec: bad allocation"}, @threaded_median);
%!test
%! sweep_faults ("allocation", {"devtrace: bad allocation"}, @traces);
%!test
%! sweep_faults ("transform", setup_texts ("devtrace"), @traces);
