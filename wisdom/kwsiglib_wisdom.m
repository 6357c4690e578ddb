% KWSIGLIB_WISDOM  Plan the plug-ins' transforms once and keep the plans as FFTW wisdom.
%
%   kwsiglib_wisdom (file)
%   kwsiglib_wisdom (file, lengths)
%   kwsiglib_wisdom (file, lengths, 'patient')
%
%   Plans, with FFTW_MEASURE ('patient': FFTW_PATIENT), every transform that
%   welchspec and devtrace make for each DFT length in lengths (default, or
%   for []: the powers of two from 64 to 65536 and 1000), in single and
%   double precision, and writes the wisdom of this process to file,
%   replacing it whole. Planning takes a few seconds for the default lengths
%   (FFTW_PATIENT several times that).
%
%   Then set the environment variable KWSIGLIB_WISDOM to the file before the
%   plug-ins' first call in a process (e.g. setenv ('KWSIGLIB_WISDOM',
%   file) in startup.m, or export it in the shell): every transform of a
%   planned length then runs with the measured plan, typically 1.3 to 1.9
%   times faster than the default estimated one, at no planning cost, and
%   two processes that read the same file give bit-identical results. Other
%   lengths keep the default plans. Results with wisdom may differ in the
%   last bits from those without. A missing or unusable file is passed over.
%   The wisdom holds for the machine and the FFTW release it was made with.
%
%   The same from a shell: scripts/wisdom FILE [N ...] in the source tree.
%
%   Example:
%     kwsiglib_wisdom ('~/.kwsiglib_wisdom', [1024 4096 8192]);
%     setenv ('KWSIGLIB_WISDOM', '~/.kwsiglib_wisdom');  % before the first call
%
%   See also welchspec, devtrace.
