## devtrace end to end through the host on the LTE-like and WLAN-like
## signals, with and without frequency and sample-rate offsets: prints the
## time per call (median of the repetitions), ns/sample, the real-time factor
## at the signal's sampling rate and the peak extra resident memory of a call
## (the outputs included) as a multiple of the bytes of x as single complex
## (8 per sample), for the first call of the process and for a repeated one,
## and the page faults of a repeated call (median over the timed calls: fresh
## memory the call touches, in 4 KiB or 2 MiB pages).
##   devtrace_realtime (reps, signals, saveDir, header, other)
## reps: timed calls per case (default 7); signals: a cell array of "LTE",
## "WLAN" and "LTE-1400" (140 or 1400 symbols; default all three); saveDir:
## when given, the outputs of each case are saved there as <case>.mat, for
## comparisons between builds (devtrace_compare); header: print the column
## names (default true); other: the name of another build of the plug-in
## (e.g. devtrace_old, a copy of an earlier devtrace.mex on the path), timed
## call by call in turn with devtrace, whose time per call and speed-up are
## then added to each row. The first-call figure means something only for the
## first case of a fresh process (devtrace_realtime.sh runs one per signal).
function devtrace_realtime (reps = 7, signals = {"LTE", "WLAN", "LTE-1400"}, saveDir = "",
                            header = true, other = "")
  lte = struct ("name", "LTE", "nfft", 2048, "cp", [160 144 144 144 144 144 144],
                "bins", 1200, "symbols", 140, "rate", 30.72e6);
  wlan = struct ("name", "WLAN", "nfft", 64, "cp", 16, "bins", 52,
                 "symbols", 2000, "rate", 20e6);
  all = {lte, wlan, setfield(setfield (lte, "symbols", 1400), "name", "LTE-1400")};
  names = cellfun (@(c) c.name, all, "UniformOutput", false);
  cases = all(ismember (names, signals));
  if (header)
    printf ("%-9s %-8s %9s %10s %10s %10s %10s %10s %8s", "signal", "offsets", "samples",
            "ms/call", "ns/sample", "realtime", "mem first", "mem again", "faults");
    if (! isempty (other))
      printf (" %12s %8s", [other " ms"], "speed-up");
    endif
    printf ("\n");
  endif
  for c = 1:numel (cases)
    s = cases{c};
    [ref, X, w] = make_signal (s);
    for offsets = {[0 0], [0.3 2e-5]}
      o = offsets{1};
      xo = measured_signal (ref, s.cp(1), s.nfft, o(1), o(2));
      args = {X, s.symbols, s.nfft, s.cp, o(1), o(2), w, 1e-2, 1e-6, 1e-5};
      first = peak_extra (xo, args) / (8 * numel (xo));
      repeated = peak_extra (xo, args) / (8 * numel (xo));
      t = zeros (1, reps);
      tOther = zeros (1, reps);
      faults = zeros (1, reps);
      for r = 1:reps
        ## The two builds take turns at going first, so that neither always
        ## runs on the memory the other has just freed.
        if (! isempty (other) && mod (r, 2) == 0)
          tic; [fo, po] = feval (other, xo, args{:}); tOther(r) = toc;
        endif
        before = minor_faults ();
        tic; [f, p] = devtrace (xo, args{:}); t(r) = toc;
        faults(r) = minor_faults () - before;
        if (! isempty (other) && mod (r, 2) == 1)
          tic; [fo, po] = feval (other, xo, args{:}); tOther(r) = toc;
        endif
      endfor
      L = numel (f);
      tm = median (t);
      label = ifelse_str (any (o), "on", "off");
      printf ("%-9s %-8s %9d %10.2f %10.1f %9.2fx %9.2fx %9.2fx %8d", s.name, label, L,
              1e3 * tm, 1e9 * tm / L, L / s.rate / tm, first, repeated, median (faults));
      if (! isempty (other))
        printf (" %12.2f %7.2fx", 1e3 * median (tOther), median (tOther ./ t));
      endif
      printf ("\n");
      if (! isempty (saveDir))
        save ("-binary", fullfile (saveDir, sprintf ("%s-%s.mat", s.name, label)), "f", "p");
      endif
    endfor
  endfor
endfunction

function [ref, X, w] = make_signal (s)
  ## QPSK on bins -bins/2..bins/2 around zero frequency, zero frequency
  ## unused, and every symbol evaluated plus one.
  rand ("seed", 1);
  zero = floor (s.nfft/2) + 1;
  half = s.bins / 2;
  used = [zero-half:zero-1, zero+1:zero+half];
  rows = s.symbols + 1;
  X = zeros (rows, s.nfft);
  X(:, used) = (sign (rand (rows, numel (used)) - 0.5)
                + 1i*sign (rand (rows, numel (used)) - 0.5)) / sqrt (2);
  w = zeros (1, s.nfft);
  w(used) = 1;
  cp = s.cp(mod (0:rows-1, numel (s.cp)) + 1);
  blocks = ifft (ifftshift (X, 2), [], 2);
  ref = cell (1, rows);
  for k = 1:rows
    ref{k} = blocks(k, [end-cp(k)+1:end, 1:end]);
  endfor
  ref = [ref{:}];
endfunction

## The measured signal carries the offsets the call is configured with: the
## reference shifted by freqOffset bins and sampled at the times (m + c0) /
## (1 - rateOffset), m = 0, 1, ... (spline interpolation), so that the
## traces stay near zero.
function x = measured_signal (ref, c0, nfft, freqOffset, rateOffset)
  n = 0:numel (ref)-1;
  shifted = ref .* exp (2i*pi*freqOffset/nfft*n);
  if (rateOffset == 0)
    x = single (shifted(c0+1:end));
  else
    t = ((0:numel (ref)-c0-1) + c0) / (1 - rateOffset);
    t = t(t <= n(end));
    x = single (interp1 (n, shifted, t, "spline"));
  endif
endfunction

## Peak resident memory of one call above the resident memory before it, in
## bytes; the outputs are held until the peak is read.
function bytes = peak_extra (x, args)
  fid = fopen ("/proc/self/clear_refs", "w");
  fprintf (fid, "5");
  fclose (fid);
  before = status_kb ("VmRSS");
  [f, p] = devtrace (x, args{:});
  bytes = 1024 * (status_kb ("VmHWM") - before);
endfunction

## Minor page faults of this process so far (field 10 of /proc/self/stat).
function n = minor_faults ()
  text = fileread ("/proc/self/stat");
  fields = strsplit (text(find (text == ")", 1, "last")+2:end), " ");
  n = str2double (fields{8});
endfunction

function kb = status_kb (field)
  text = fileread ("/proc/self/status");
  kb = str2double (regexp (text, [field ":\\s*(\\d+)"], "tokens", "once"){1});
endfunction

function s = ifelse_str (c, a, b)
  if (c) s = a; else s = b; endif
endfunction
