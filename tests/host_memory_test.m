## 1000 calls of each plug-in leave the host's resident memory flat: a call
## that kept any of its buffers would grow it by at least 1000 times the
## smallest of them (the 4 kB result here; the signal copy alone is 800 kB).
## The test runs with a fixed malloc mmap threshold (tests/CMakeLists.txt),
## so that glibc does not move large blocks onto its heap part-way, after a
## first reading (which itself leaves some 460 kB of the host's behind) and
## 500 calls that let the host's own pools settle. Measured growth over the
## 1000 calls then, the same from run to run: welchspec +12 kB, devtrace
## -104 kB; with the separate-complex builds, for which the host makes split
## copies of the complex inputs, +360 kB and +296 kB.

%!function kb = resident_kb ()
%!  status = fileread ("/proc/self/status");
%!  kb = str2double (regexp (status, 'VmRSS:\s*(\d+)', 'tokens'){1}{1});
%!endfunction

%!function growth = resident_growth_kb (call)
%!  resident_kb ();
%!  for i = 1:500
%!    call ();
%!  endfor
%!  before = resident_kb ();
%!  for i = 1:1000
%!    call ();
%!  endfor
%!  growth = resident_kb () - before;
%!  printf ("  %s: %d kB before, %+d kB after 1000 calls\n", func2str (call), before, growth);
%!endfunction

%!function p = spectrum ()
%!  persistent x = single (exp (2i*pi*0.1*(0:99999)));
%!  p = welchspec (x, int32 (1000), int32 (2), 0.5, int32 (1024));
%!endfunction

%!function t = traces ()
%!  persistent args = make_traces_args ();
%!  [f, p] = devtrace (args{:});
%!  t = [f; p];
%!endfunction

%!function args = make_traces_args ()
%!  rand ("seed", 4);
%!  nfft = 256; zero = nfft/2 + 1;
%!  X = zeros (41, nfft);
%!  X(:, zero-100:zero+100) = sign (rand (41, 201) - 0.5) + 1i * sign (rand (41, 201) - 0.5);
%!  w = zeros (1, nfft);
%!  w(zero-100:zero+100) = 1;
%!  x = single (rand (1, 12000) - 0.5 + 1i * (rand (1, 12000) - 0.5));
%!  args = {x, X, 40, nfft, [20 18], 0.3, 1e-4, w, 1e-2, 1e-6, 1e-5};
%!endfunction

%!test
%! assert (resident_growth_kb (@spectrum) < 1024);
%!test
%! assert (resident_growth_kb (@traces) < 1024);
