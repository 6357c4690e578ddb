## The plug-in built with the interleaved-complex API (on the path) and with
## the separate-complex API (in KW_MEX_OTHER_DIR) give identical results for
## every input class, integers included, with and without options.

%!test
%! randn ("seed", 11);
%! n = 0:20000;
%! z = exp (2i*pi*0.05*n) + 0.3 * (randn (size (n)) + 1i*randn (size (n)));
%! inputs = {single(z), z, single(real (z)), real(z), reshape(single (z(1:20000)), 100, 200), ...
%!           complex(int16 (round (1000 * real (z))), int16 (round (1000 * imag (z)))), ...
%!           uint8(round (100 * real (z) + 128))};
%! calls = {{1024, 5, 0.5, 1024}, {100, 2, 0.3, 127}, {4096, 6, 0.75, 8192}, ...
%!          {256, 5, 0.5, 256, "Detrend", "long-mean", "Average", "median"}, ...
%!          {100, 4, 0.5, 101, "Detrend", "linear", "Average", "none", "Range", "twosided"}};
%! results = cell (2, numel (inputs), numel (calls));
%! other = getenv ("KW_MEX_OTHER_DIR");
%! for build = 1:2
%!   if (build == 2)
%!     clear welchspec;
%!     addpath (other);
%!     assert (fileparts (which ("welchspec")), other);
%!   endif
%!   for i = 1:numel (inputs)
%!     for c = 1:numel (calls)
%!       results{build, i, c} = welchspec (inputs{i}, calls{c}{:});
%!     endfor
%!   endfor
%! endfor
%! rmpath (other);
%! clear welchspec;
%! for i = 1:numel (inputs)
%!   for c = 1:numel (calls)
%!     assert (results{1, i, c}, results{2, i, c});
%!   endfor
%! endfor
