## Tests of the signal reader through a test-only module: every input class
## read as single complex samples from any start, and, built with the
## interleaved-complex API, single complex input read in the host's own
## storage. KW_MEX_VARIANT names the build under test.

%!shared interleaved, n, z
%! interleaved = strcmp (getenv ("KW_MEX_VARIANT"), "interleaved");
%! n = 0:999;
%! z = exp (1i*(2*pi*0.0123*n + 0.4)) + 0.25 * (n / 1000);

%!test
%! ## Single and double, real and complex, whole and from an offset.
%! for x = {single(z), z, single(real (z)), real(z), reshape(single (z), 25, 40)}
%!   x = x{1};
%!   for range = [0 1000; 1 998; 333 1; 999 1; 500 0]'
%!     [re, im, in_place] = signalreader_probe (x, range(1), range(2));
%!     expected = single (x(range(1) + (1:range(2))));
%!     assert (re, real (expected)(:).');
%!     assert (im, imag (expected)(:).');
%!     assert (in_place, interleaved && isa (x, "single") && iscomplex (x));
%!   endfor
%! endfor

%!test
%! ## The pointer the reader reads is the caller's own array: a sample written
%! ## through it shows in the caller's variable.
%! x = single (z);
%! if (interleaved)
%!   first = x(1);
%!   signalreader_probe (x, "mark");
%!   assert (x(1), -real (first) + 1i*imag (first));
%!   assert (x(2:end), single (z(2:end)));
%! else
%!   [~, ~, in_place] = signalreader_probe (x, 0, 1);
%!   assert (! in_place);
%! endif

%!test
%! ## Every integer class, real and complex, from any start: each value
%! ## rounded once to single precision (2^24 + 1 and the extremes of 64 bits
%! ## included).
%! classes = {"int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64"};
%! for c = 1:numel (classes)
%!   v = [intmin(classes{c}), intmax(classes{c}), 0, 1, 100, 127];
%!   if (any (strcmp (classes{c}, {"int32", "uint32", "int64", "uint64"})))
%!     v(end + 1) = 2^24 + 1;
%!   endif
%!   v = cast (v, classes{c});
%!   for x = {v, complex(v, fliplr (v))}
%!     x = x{1};
%!     for range = [0 numel(v); 1 3]'
%!       [re, im, ~] = signalreader_probe (x, range(1), range(2));
%!       expected = x(range(1) + (1:range(2)));
%!       assert (re, single (real (expected)));
%!       assert (im, single (imag (expected)));
%!     endfor
%!   endfor
%! endfor

%!error <x must be a full single, double or integer array> signalreader_probe (true (1, 4), 0, 1)
%!error <x must be a full single, double or integer array> signalreader_probe (sparse ([1 2]), 0, 1)
