## -*- texinfo -*-
## Octave side of the reproducibility step of bench/wisdom_compare.sh: both
## plug-ins on fixed signals, as one fresh process computes them, saved to
## file for comparing processes with the same wisdom, and with and without
## wisdom.
##
##   wisdom_reproducible ("run", file)
##   wisdom_reproducible ("compare", file_a, file_b)
##
## "run" computes welchspec's end-to-end benchmark cases, (1024, 1024, 0.5)
## and (4096, 8192, 0.75) on 2^24 single complex noise samples with the Hann
## window, and devtrace on an LTE-like capture (nfft 2048, prefixes 160 and
## 6 x 144, 1200 occupied bins, 140 symbols, a small phase modulation), and
## saves the results to file. "compare" prints, for each result of two such
## files, whether they are identical bit for bit and their largest
## difference: relative to the spectrum's peak for the spectra, in the
## trace's units (rad/sample, rad) for the traces.

function wisdom_reproducible (what, varargin)
  switch (what)
    case "run"
      run_both (varargin{1});
    case "compare"
      compare (varargin{:});
    otherwise
      error ("wisdom_reproducible: unknown step %s", what);
  endswitch
endfunction

function run_both (file)
  randn ("seed", 1);
  rand ("seed", 1);
  x = single (complex (randn (1, 2^24), randn (1, 2^24)));
  P1024 = welchspec (x, 1024, 5, 0.5, 1024);
  P8192 = welchspec (x, 4096, 5, 0.75, 8192);
  clear x;
  [y, X, w, cp] = lte_capture ();
  [freqDev, phaseDev] = devtrace (y, X, 140, 2048, cp, 0, 0, w, 1e-2, 1e-8, 1e-6);
  save ("-binary", file, "P1024", "P8192", "freqDev", "phaseDev");
endfunction

function [y, X, w, cp] = lte_capture ()
  nfft = 2048;
  cp = [160, 144, 144, 144, 144, 144, 144];
  zero = nfft / 2 + 1;
  used = [zero-600:zero-1, zero+1:zero+600];
  X = zeros (141, nfft);
  X(:, used) = (sign (rand (141, 1200) - 0.5) + 1i * sign (rand (141, 1200) - 0.5)) / sqrt (2);
  w = zeros (1, nfft);
  w(zero-600:zero+600) = 1;
  parts = cell (1, 141);
  for s = 1:141
    b = ifft (ifftshift (X(s, :)));
    c = cp(mod (s - 1, numel (cp)) + 1);
    parts{s} = [b(end-c+1:end), b];
  endfor
  ref = [parts{:}];
  y = single (ref(cp(1)+1:end) .* exp (0.05i * sin (2 * pi * (0:numel (ref)-cp(1)-1) / 3000)));
endfunction

function compare (file_a, file_b)
  a = load (file_a);
  b = load (file_b);
  for name = {"P1024", "P8192", "freqDev", "phaseDev"}
    u = a.(name{1});
    v = b.(name{1});
    difference = max (abs (u(:) - v(:)));
    if (name{1}(1) == "P")
      difference /= max (u(:));
    endif
    verdict = {"differs", "bit-identical"}{isequal (u, v) + 1};
    printf ("  %-9s %s, largest difference %.2g\n", name{1}, verdict, difference);
  endfor
endfunction
