## End-to-end tests of kwsiglib_wisdom in Octave: the file it writes holds
## wisdom of both precisions, which a second host process imports through
## KWSIGLIB_WISDOM, giving welchspec there the same spectrum as a third; and
## its input errors.

%!test
%! file = [tempname() '.wisdom'];
%! unwind_protect
%!   kwsiglib_wisdom (file, [64 100]);
%!   text = fileread (file);
%!   assert (! isempty (strfind (text, 'fftwf_wisdom')));
%!   assert (! isempty (strfind (text, ' fftw_wisdom')));
%!   kwsiglib_wisdom (file, 128, 'patient');
%!   assert (numel (fileread (file)) > numel (text));
%! unwind_protect_cleanup
%!   unlink (file);
%! end_unwind_protect

%!test
%! ## Two fresh hosts with the same wisdom agree bit for bit.
%! file = [tempname() '.wisdom'];
%! here = fileparts (which ('kwsiglib_wisdom'));
%! out = {[tempname() '.bin'], [tempname() '.bin']};
%! unwind_protect
%!   kwsiglib_wisdom (file, 256);
%!   for i = 1:2
%!     code = sprintf (["addpath ('%s'); randn ('seed', 3); x = single (randn (1, 4096) + 1i * randn (1, 4096));" ...
%!                      " P = welchspec (x, 256, 5, 0.5, 256); f = fopen ('%s', 'w'); fwrite (f, P, 'single'); fclose (f);"], ...
%!                     here, out{i});
%!     [status, ~] = system (sprintf ("KWSIGLIB_WISDOM='%s' octave-cli --no-gui --norc --quiet --eval \"%s\" 2>/dev/null", ...
%!                                    file, code));
%!   endfor
%!   f1 = fopen (out{1}); a = fread (f1, Inf, 'uint32'); fclose (f1);
%!   f2 = fopen (out{2}); b = fread (f2, Inf, 'uint32'); fclose (f2);
%!   assert (numel (a), 256);
%!   assert (isequal (a, b));
%! unwind_protect_cleanup
%!   unlink (file);
%!   cellfun (@(p) exist (p, 'file') && unlink (p), out);
%! end_unwind_protect

%!error <file must be a non-empty character row> kwsiglib_wisdom (42)
%!error <file must be a non-empty character row> kwsiglib_wisdom ('')
%!error <the third argument must be 'patient'> kwsiglib_wisdom ([tempname() '.w'], 64, 'patent')
%!error <CWisdomWriter::Plan: length 0 outside 1 ... 67108864> kwsiglib_wisdom ([tempname() '.w'], [64 0])
%!error <CWisdomWriter::Write: cannot write /nonexistent/w: No such file or directory> kwsiglib_wisdom ('/nonexistent/w', 64)
%!error <usage: kwsiglib_wisdom> kwsiglib_wisdom ()
