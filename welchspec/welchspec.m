% WELCHSPEC  Welch power spectrum of a signal, centred on zero frequency.
%
%   P = welchspec(x, L, windowCode, overlap, N)
%   [P, f] = welchspec(x, L, windowCode, overlap, N)
%   [P, f] = welchspec(x, L, windowCode, overlap, N, Name, Value, ...)
%   [P, f, t] = welchspec(x, L, windowCode, overlap, N, 'Average', 'none', ...)
%   [P, f, Pc] = welchspec(x, L, windowCode, overlap, N, 'Confidence', c, ...)
%   [Pxy, f] = welchspec(x, L, windowCode, overlap, N, 'Cross', y, ...)
%
%   Cuts x into segments of L samples whose starts lie H samples apart,
%   multiplies each segment by a window, pads it with zeros to N samples,
%   takes its DFT and averages the squared magnitudes over the segments.
%
%   Inputs
%     x           signal: single, double or any integer class (int8 ...
%                 uint64, taken as its values), real or complex, any shape
%                 (all elements in storage order). Must hold at least L
%                 samples.
%     L           segment length (= window length) in samples, 1 <= L <= N.
%     windowCode  window applied to each segment:
%                   0  rectangular
%                   1  Gaussian, alpha = 2.5
%                   2  Dolph-Chebyshev, 80 dB sidelobe attenuation
%                   3  flat-top
%                   4  Hamming (periodic)
%                   5  Hann (periodic)
%                   6  Blackman-Harris (periodic)
%                 any other whole number selects the rectangular window.
%     overlap     overlap of consecutive segments as a fraction of L,
%                 0 <= overlap < 1. The segment shift is
%                 H = ceil((1 - overlap) * L). Any L and H work; the
%                 call holds about 2 L + H samples of history besides the
%                 DFT buffers.
%     N           DFT length in samples (N >= L).
%   L, windowCode and N take any real numeric scalar with a whole value.
%
%   Outputs
%     P  1 x N single row (C x N with 'Channels') of linear power (no
%        logarithm, no division by a sample rate unless 'SampleRate' asks
%        for one). Without options, with S = floor((numel(x) - L) / H) + 1
%        segments and the window w scaled so that sum(w.^2) = L,
%          P(j+1) = 1/(S*L) * sum_s |X_s(k)|^2,  k = mod(j + ceil(N/2), N),
%        where X_s is the N-point DFT of the windowed segment s. White noise
%        of power sigma^2 per sample gives sigma^2 in every bin. Samples
%        after the last complete segment are not used.
%        A real x gives the result of complex(x, 0) bit for bit. With
%        'Range', 'onesided' and an even N of at least 1000 it takes the
%        real-input DFT of each segment, where that is the faster one: the
%        fold of the two-sided result to rounding (within 2e-6 of its peak).
%        With 'Range', 'onesided' P has floor(N/2) + 1 columns; with
%        'Average', 'none' one row per segment (S x N', C x S x N' with
%        'Channels').
%     f  1 x N double row: the normalised frequency (j - floor(N/2)) / N of
%        each bin j = 0..N-1, in cycles per sample (in Hz with
%        'SampleRate'). Negative frequencies come first; zero frequency is
%        at P(floor(N/2) + 1). With 'Range', 'twosided' or 'onesided': j / N.
%     t  1 x S double row, only with 'Average', 'none': the centre of each
%        segment, (s*H + L/2) for s = 0..S-1, in samples (in seconds with
%        'SampleRate'), as scipy.signal.spectrogram gives it.
%     Pc only with 'Confidence': 2 x N' single (2 x N' x C with
%        'Channels', page c for column c), the lower bounds in row 1 and the
%        upper bounds in row 2, ordered like P. 'Confidence' needs the
%        'mean' average, which 'Average', 'none' is not, so the third output
%        is t or Pc, never both.
%
%   Options (name-value pairs after N; names and text values in any case,
%   each name at most once, any order; all combine)
%     'Average'        how the segment spectra s are combined into A:
%                        'mean' (default) their mean;
%                        'maxhold', 'minhold' the element-wise maximum or
%                        minimum over the segments;
%                        'exponential' A = s of the first segment, then
%                        A = f*A + (1-f)*s for each further one;
%                        'median' the per-bin median of the S segment
%                        spectra (the mean of the two middle ones for even
%                        S), divided by scipy's median bias
%                        1 + sum_{k=1}^{floor((S-1)/2)} (1/(2k+1) - 1/(2k));
%                        'none' no combination: P holds one row per segment,
%                        each scaled as a one-segment 'mean' result (so the
%                        mean of the rows is the 'mean' result), and the
%                        third output t gives their times: the spectrogram.
%                        With 'Channels', P is C x S x N'.
%                      Max, min, exponential and median results are
%                      divided by the window scale only (L, or sum(w)^2
%                      with 'peak'). 'median' and 'none' keep every
%                      segment's spectrum: S x N singles (4*S*N bytes; 32
%                      MiB for 2^22 samples with L = N = 1024 and overlap
%                      0.5), obtained before the first segment; when they
%                      cannot be had the call fails with an out-of-memory
%                      error.
%                        P = welchspec(x, 256, 5, 0.5, 256, 'Average', 'maxhold');
%                        P = welchspec(x, 256, 5, 0.5, 256, 'Average', 'median');
%                        [S, f, t] = welchspec(x, 256, 5, 0.5, 256, 'Average', 'none');
%                        imagesc(t, f, 10*log10(S.'));   % spectrogram
%     'AverageFactor'  f of 'exponential', 0 <= f < 1 (default 0.9): the
%                      weight of the previous average. Only with
%                      'Average', 'exponential'.
%                        P = welchspec(x, 256, 5, 0.5, 256, 'Average', 'exponential', ...
%                                      'AverageFactor', 0.5);
%     'Normalization'  'noise' (default): as described under P, white noise
%                      of power sigma^2 gives sigma^2 in every bin;
%                      'peak': the window as generated and P divided by
%                      sum(w)^2, so that a complex tone of amplitude a on a
%                      bin centre gives a^2 in that bin.
%                        P = welchspec(x, 1024, 3, 0.5, 1024, 'Normalization', 'peak');
%     'SampleRate'     fs in Hz (finite, > 0): f is then in Hz,
%                      (j - floor(N/2)) / N * fs, and with 'noise' P is a
%                      density per Hz (P divided by fs); with 'peak' P is
%                      unchanged.
%                        [P, f] = welchspec(x, 1024, 5, 0.5, 1024, 'SampleRate', 48000);
%     'Remainder'      'discard' (default): samples after the last complete
%                      segment are not used; 'lastsegment': when there are
%                      such samples, the newest L samples form one more
%                      segment.
%                        P = welchspec(x, 1000, 5, 0, 1024, 'Remainder', 'lastsegment');
%     'Window'         your own window: a real numeric vector of exactly L
%                      finite taps, not all 0, used in place of the window
%                      of windowCode (which must still be a whole number)
%                      and normalised as 'Normalization' says.
%                        P = welchspec(x, 64, 0, 0.5, 128, 'Window', hamming(64));
%     'Attenuation'    sidelobe attenuation in dB of the Dolph-Chebyshev
%                      window (windowCode 2), above 0 and at most 1000
%                      (default 80); other windows ignore it.
%                        P = welchspec(x, 256, 2, 0.5, 256, 'Attenuation', 120);
%     'Alpha'          alpha of the Gaussian window (windowCode 1), finite
%                      and > 0 (default 2.5); other windows ignore it.
%                        P = welchspec(x, 256, 1, 0.5, 256, 'Alpha', 3.5);
%     'Channels'       true (or 1): every column of a 2-D x is a signal of
%                      its own and P is C x N single, row c the spectrum of
%                      column c; false (or 0, the default): all elements
%                      of x in storage order, as above.
%                        X = single(randn(10000, 4));   % four channels
%                        P = welchspec(X, 256, 5, 0.5, 256, 'Channels', true);
%     'Detrend'        what each segment has removed before the window:
%                        'none' (default) nothing;
%                        'constant' its own mean (scipy's default);
%                        'linear' its least-squares line (real and
%                        imaginary parts fitted alike);
%                        'long-mean' the mean of all the samples the
%                        segments use, removed once (Octave pwelch's
%                        default). It takes one more pass over x before
%                        the estimate, to find that mean.
%                      Means, fits and differences are formed in double
%                      precision, so a signal on a large offset keeps its
%                      noise floor. Measured on 2^22 complex samples (L = N
%                      = 1024, overlap 0.5), a call with 'constant' or
%                      'linear' costs about 1.6x one without, 'long-mean'
%                      about 1.5x (its extra pass included).
%                        P = welchspec(x, 256, 5, 0.5, 256, 'Detrend', 'constant');
%                        P = welchspec(x, 256, 5, 0.5, 256, 'Detrend', 'long-mean');
%     'Range'          order and extent of P and f:
%                        'centered' (default) N bins, zero frequency in
%                        the middle, as described under P;
%                        'twosided' N bins in DFT order, zero frequency
%                        first, f = (0:N-1)/N (MATLAB's 'twosided');
%                        'onesided' (real x only) the floor(N/2) + 1 bins
%                        0 ... N/2, each but zero frequency and (even N)
%                        N/2 holding the power of its frequency and of its
%                        negative, f = (0:floor(N/2))/N: scipy's and
%                        MATLAB's one-sided spectrum.
%                        [P, f] = welchspec(real(x), 256, 5, 0.5, 256, 'Range', 'onesided');
%     'Planning'       how the transforms are planned: 'estimate' (default)
%                      plans cheaply, the same way in every process (or
%                      from the FFTW wisdom of KWSIGLIB_WISDOM, see
%                      kwsiglib_wisdom); 'measure' times FFTW's candidates
%                      and keeps the fastest for later calls of the
%                      process. The first call of a length then pays the
%                      planning (0.1 s to 10 s), and the results may differ
%                      in their last bits from those of an estimate-planned
%                      process.
%                        P = welchspec(x, 8192, 5, 0.5, 8192, 'Planning', 'measure');
%     'Cross'          y: a second signal of the classes x takes, of x's
%                      length or not (the shorter is padded with zeros to
%                      the longer, as scipy.signal.csd does); with
%                      'Channels' a 2-D y with as many columns as x, column
%                      by column. P is then the complex single cross
%                      spectral density
%                        Pxy = mean over the segments of conj(X_s) .* Y_s,
%                      scaled, ordered and (one side, for real x and y)
%                      folded as P would be (Pxy(k) + conj(Pxy(N-k))), with
%                      every detrend mode, range, normalisation and sample
%                      rate; 'Cross', x gives P with a zero imaginary part.
%                      'Average', 'median' takes the medians of the real
%                      and imaginary parts apart (scipy's); the holds,
%                      'exponential' and 'none' have no cross spectrum and
%                      are refused. Both signals take the complex DFT.
%                      Measured on 2^22 samples (L = N = 1024, overlap
%                      0.5), a call with 'Cross' costs about 2.6x the
%                      spectrum of x alone for complex signals and 3.3x for
%                      real ones (whose spectrum alone takes the real DFT);
%                      'Confidence' about 1.25x.
%                        Pxy = welchspec(x, 256, 5, 0.5, 256, 'Cross', y);
%     'Output'         what P holds with 'Cross':
%                        'psd' (default) the cross spectrum Pxy;
%                        'transfer' the transfer function Pxy ./ Pxx from x
%                        to y, complex (the H1 estimate: MATLAB tfestimate's
%                        default);
%                        'coherence' the magnitude-squared coherence
%                        |Pxy|.^2 ./ (Pxx .* Pyy), real in [0, 1] (MATLAB
%                        mscohere, scipy.signal.coherence).
%                      One pass over x and y forms the three spectra. A bin
%                      where Pxx is 0 gives NaN or Inf. 'transfer' and
%                      'coherence' need 'Cross'.
%                        [H, f] = welchspec(x, 1024, 5, 0.5, 1024, 'Cross', y, ...
%                                           'Output', 'transfer', 'Range', 'onesided');
%                        plot(f, 20*log10(abs(H)));   % the channel's gain in dB
%                        C = welchspec(x, 1024, 5, 0.5, 1024, 'Cross', y, 'Output', 'coherence');
%     'Confidence'     c, 0 < c < 1: the third output Pc holds the bounds
%                      Octave's pwelch gives for the mean of the K segment
%                      spectra S_k, per bin
%                        P -/+ sqrt(2) * erfinv(c) * s / sqrt(K),
%                      s the spread of the S_k (normalised by K - 1), summed
%                      in double precision; one side adds the bounds' half
%                      widths of k and N - k, like P. It is a normal
%                      approximation (a periodogram is rather exponentially
%                      distributed), useful as a guide. Needs 'Average',
%                      'mean', no 'Cross', and at least 2 segments.
%                        [P, f, Pc] = welchspec(x, 256, 5, 0.5, 256, 'Confidence', 0.95);
%                        plot(f, 10*log10([P; Pc]));
%     'Threads'        n threads share each signal: its segments are split
%                      into n consecutive shares, each estimated on a thread
%                      of its own, and the shares' sums merged in a fixed
%                      order, so that a given n gives the same P on every
%                      run. 1 (default) starts no thread; 0 takes one per
%                      core; a whole number up to 1024 otherwise. Each
%                      share holds at least 64 segments (a shorter signal
%                      takes fewer threads). P is that of one thread within
%                      1e-6 of its peak ('mean', 'exponential'), or bit for
%                      bit ('maxhold', 'minhold', 'median', 'none'). With
%                      'median' or 'none' the shares hold their segments'
%                      spectra until they merge: twice the memory of one
%                      thread. 'Confidence' bounds merge too; 'Cross' takes
%                      one thread (n other than 1 is an error). Every
%                      thread has ended when the call returns.
%                      On 2^26 complex samples at (1024, 1024, 0.5), 8
%                      threads took 0.11 to 0.16 s against 0.56 to 0.62 s
%                      for one (docs/performance.md, "Threads").
%                        P = welchspec(x, 1024, 5, 0.5, 1024, 'Threads', 8);
%   A faulty option is an error with the identifier welchspec:invalidArgument
%   whose text names the option and what it accepts.
%
%   Example
%     n = 0:99999;
%     x = single(exp(2i*pi*0.1*n) + 0.01*(randn(size(n)) + 1i*randn(size(n))));
%     [P, f] = welchspec(x, 1024, 5, 0.5, 2048);
%     plot(f, 10*log10(P)); xlabel('frequency (cycles/sample)'); ylabel('dB');
%
%   Equivalents (docs/equivalence.md gives MATLAB's and the complex cases)
%     scipy.signal.welch(x, fs) of a real x:
%       welchspec(x, 256, 5, 0.5, 256, 'Detrend', 'constant', 'Range', 'onesided', ...
%                 'SampleRate', fs)
%     Octave's pwelch(x) of a real x, with L = 2^nextpow2(sqrt(2*numel(x))):
%       welchspec(x, L, 0, 0.5, L, 'Window', hamming(L), 'Detrend', 'long-mean', ...
%                 'Range', 'onesided')
%
%   See also PWELCH.

%!demo
%! ## A tone at 0.1 cycles/sample and a weaker one at -0.25 in white noise,
%! ## Hann window, half-overlapping segments.
%! n = 0:99999;
%! x = single (exp (2i*pi*0.1*n) + 0.01*exp (-2i*pi*0.25*n) ...
%!             + 0.001 * (randn (size (n)) + 1i*randn (size (n))));
%! [P, f] = welchspec (x, 1024, 5, 0.5, 2048);
%! plot (f, 10*log10 (P));
%! xlabel ('frequency (cycles/sample)'); ylabel ('power (dB)');
%! title ('welchspec: tones at 0.1 and -0.25 cycles/sample');

%!test
%! ## A complex tone on bin k0 of an N-point DFT, rectangular window, N = L:
%! ## all its power, L, in output index floor(N/2) + k0, also for odd N.
%! for c = {8, 0; 8, 3; 8, -4; 9, 0; 9, 4; 9, -4}'
%!   [N, k0] = deal (c{:});
%!   x = single (exp (2i*pi*k0*(0:4*N-1)/N));
%!   P = welchspec (x, N, 0, 0, N);
%!   expected = zeros (1, N);
%!   expected(floor (N/2) + k0 + 1) = N;
%!   assert (P, single (expected), 1e-5 * N);
%! end

%!test
%! ## White noise of power 2 per sample gives 2 in every bin, whatever the
%! ## window (the taps have unit RMS); 0.04 allows about 7 standard errors of
%! ## the mean over some 200 half-overlapping segments and 64 bins.
%! randn ('seed', 5);
%! x = single (randn (1, 6400) + 1i*randn (1, 6400));
%! for code = 0:6
%!   P = welchspec (x, 64, code, 0.5, 64);
%!   assert (abs (mean (P) / 2 - 1) < 0.04, sprintf ('window code %d', code));
%! end
