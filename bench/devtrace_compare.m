## Largest differences between the outputs that devtrace_realtime saved from
## two builds (e.g. before and after a change), case by case:
##   devtrace_compare (dirA, dirB)
function devtrace_compare (dirA, dirB)
  files = dir (fullfile (dirA, "*.mat"));
  printf ("%-16s %14s %14s\n", "case", "max |dphase|", "max |dfreq|");
  for k = 1:numel (files)
    a = load (fullfile (dirA, files(k).name));
    b = load (fullfile (dirB, files(k).name));
    printf ("%-16s %14.3g %14.3g\n", files(k).name(1:end-4), max (abs (a.p - b.p)),
            max (abs (a.f - b.f)));
  endfor
endfunction
