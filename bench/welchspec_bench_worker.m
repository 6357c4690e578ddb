## -*- texinfo -*-
## Octave side of bench/welchspec_endtoend.py: holds one signal and times one
## contender's call on it, reporting the seconds and the call's peak extra
## resident memory (peak resident set during the call above the resident set
## before it, in bytes).
##
##   welchspec_bench_worker ("load", file, class, n)
##   [t, extra] = welchspec_bench_worker ("welchspec", L, overlap, N, out_file)
##   [t, extra] = welchspec_bench_worker ("bound", L, overlap, N)
##   [t, extra] = welchspec_bench_worker ("pwelch", L, overlap, N)
##   t = welchspec_bench_worker ("repeat", rows, cols, L, overlap, N, channels, reps)
##
## "load" reads n samples written by the driver as float32 (interleaved pairs
## for the complex classes) and converts them to "single complex", "double
## complex" or "single real". "welchspec" writes its result to out_file.
## "repeat" times reps calls on a rows x cols single complex noise matrix of
## its own (its columns as signals with channels true, else all its samples
## as one) and gives the seconds of one call.

function [t, extra] = welchspec_bench_worker (what, varargin)
  persistent x
  t = 0;
  extra = 0;
  switch (what)
    case "load"
      [file, cls, n] = varargin{:};
      fid = fopen (file, "r");
      if (strcmp (cls, "single real"))
        x = fread (fid, [1, n], "single=>single");
      else
        v = fread (fid, [2, n], "single=>single");
        x = complex (v(1,:), v(2,:));
        clear v;
        if (strcmp (cls, "double complex"))
          x = double (x);
        endif
      endif
      fclose (fid);
    case "welchspec"
      [L, overlap, N, out_file] = varargin{:};
      reset_peak ();
      rss = resident_bytes ("VmRSS");
      tic; P = welchspec (x, L, 5, overlap, N); t = toc;
      extra = resident_bytes ("VmHWM") - rss;
      fid = fopen (out_file, "w");
      fwrite (fid, P, "single");
      fclose (fid);
    case "bound"
      [L, overlap, N] = varargin{:};
      S = floor ((numel (x) - L) / segment_shift (L, overlap)) + 1;
      reset_peak ();
      rss = resident_bytes ("VmRSS");
      tic; fftbound (N, S); t = toc;
      extra = resident_bytes ("VmHWM") - rss;
    case "repeat"
      [rows, cols, L, overlap, N, channels, reps] = varargin{:};
      X = single (complex (randn (rows, cols), randn (rows, cols)));
      ## Only the calls that need it name the option, which costs the host
      ## some microseconds.
      options = {};
      if (channels)
        options = {"Channels", true};
      endif
      P = welchspec (X, L, 5, overlap, N, options{:});
      tic;
      for i = 1:reps
        P = welchspec (X, L, 5, overlap, N, options{:});
      endfor
      t = toc / reps;
    case "pwelch"
      [L, overlap, N] = varargin{:};
      w = 0.5 - 0.5 * cos (2*pi*(0:L-1)' / L);
      reset_peak ();
      rss = resident_bytes ("VmRSS");
      tic; P = pwelch (x, w, overlap, N, 1, "centerdc", "plot", "none"); t = toc;
      extra = resident_bytes ("VmHWM") - rss;
  endswitch
endfunction

function H = segment_shift (L, overlap)
  H = ceil ((1 - overlap) * L - 1e-9 * L);
endfunction

## Linux: writing 5 to clear_refs resets the peak resident set (VmHWM).
function reset_peak ()
  fid = fopen ("/proc/self/clear_refs", "w");
  fprintf (fid, "5");
  fclose (fid);
endfunction

function b = resident_bytes (field)
  text = fileread ("/proc/self/status");
  b = 1024 * str2double (regexp (text, [field ":\\s*(\\d+)"], "tokens", "once"){1});
endfunction
