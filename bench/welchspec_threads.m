## Thread scaling of welchspec: 2^26 single complex samples at (1024, 1024,
## 0.5), 'Threads' 1, 2, 4 and 8 timed in rounds that alternate the counts
## (the median of each count's rounds), and each count's largest deviation
## from one thread's result relative to its peak.
##
##   octave-cli --path build/release/mex bench/welchspec_threads.m [rounds]
args = argv ();
rounds = 5;
if (! isempty (args))
  rounds = str2double (args{1});
endif
randn ("state", 1);
n = 2^26;
x = complex (single (randn (1, n)), single (randn (1, n)));
counts = [1 2 4 8];
times = zeros (rounds, numel (counts));
P1 = welchspec (x, 1024, 5, 0.5, 1024);
deviation = zeros (1, numel (counts));
for r = 1:rounds
  for c = 1:numel (counts)
    tic;
    P = welchspec (x, 1024, 5, 0.5, 1024, "Threads", counts(c));
    times(r, c) = toc;
    deviation(c) = max (deviation(c), max (abs (P - P1)) / max (P1));
  endfor
endfor
t = median (times, 1);
printf ("threads  seconds  speed-up  deviation/peak\n");
for c = 1:numel (counts)
  printf ("%7d  %7.3f  %8.2f  %14.2e\n", counts(c), t(c), t(1) / t(c), deviation(c));
endfor
