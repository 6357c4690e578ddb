% DEVTRACE  Instantaneous frequency and phase deviation of a measured
%           OFDM-like signal against the ideal reference built from its symbols.
%
%   [freqDev, phaseDev] = devtrace(x, symbols, numSymbols, nfft, cpLengths, ...
%       freqOffsetBins, sampleRateOffset, binWeights, measNoiseVar, ...
%       freqNoiseVar, phaseNoiseVar)
%   [freqDev, phaseDev] = devtrace(..., 'Filters', 'matched', ...
%       'Weighting', 'amplitude', 'Threads', n)
%
%   Builds the reference signal from the frequency-domain symbols (each one
%   inverse-transformed, scaled by 1/nfft, and preceded by its cyclic
%   prefix), shifts it by freqOffsetBins and resamples it by
%   sampleRateOffset, band-limits reference and measurement with filters
%   tapered (Hann) over the occupied bins, and tracks the phase of
%   conj(reference) .* measurement with a two-state Kalman filter (phase and
%   phase increment per sample), started from a non-data-aided estimate over
%   the first 32 compared samples.
%
%   Inputs (c0 below is cpLengths(1), the first cyclic prefix)
%     x                 measured complex baseband signal: single or double,
%                       real or complex, any shape (storage order); converted
%                       to single. x(1) is the sample that follows the first
%                       cyclic prefix of the reference, i.e. the first sample
%                       of the DFT part of symbol 1.
%     symbols           frequency-domain symbols, one row per symbol, one
%                       column per DFT bin in centred order (zero frequency in
%                       column floor(nfft/2) + 1); at least nfft columns (the
%                       first nfft are used). single or double, real or
%                       complex; rounded to single.
%     numSymbols        number of symbols to evaluate (>= 0). The reference is
%                       built from count = min(numSymbols + 1, rows(symbols))
%                       symbols; the last one only feeds the filters.
%     nfft              DFT length in samples (>= 1).
%     cpLengths         cyclic-prefix lengths in samples, used per symbol in
%                       turn (symbol s gets cpLengths(mod(s, numel) + 1)); each
%                       between 0 and nfft, and c0 + 2 (even c0) or c0 + 3
%                       (odd c0) at most nfft.
%     freqOffsetBins    frequency offset of the reference in DFT bins (one bin
%                       is 1/nfft cycles per sample).
%     sampleRateOffset  relative sample-rate offset e (<= 1, not 1): the
%                       reference is resampled to 1 - e times its rate, so
%                       that its sample j lies at time j / (1 - e) of the
%                       ideal signal. Use it when the measured signal was
%                       sampled at 1 - e times the nominal rate. The
%                       resampled reference must stay below 2^31 samples.
%     binWeights        complex weight per DFT bin, centred order, exactly
%                       nfft of them; single or double, real or complex. The
%                       span from the first to the last non-zero weight is the
%                       analysis band; zero weights inside it (a null at zero
%                       frequency, say) make the two filters differ and add
%                       noise to the traces, so give the band weight 1
%                       throughout and leave nulls to the symbols.
%     measNoiseVar      measurement noise variance of the tracking filter,
%                       rad^2 (> 0).
%     freqNoiseVar      process noise variance of the frequency state,
%                       (rad/sample)^2 (>= 0).
%     phaseNoiseVar     process noise variance of the phase state, rad^2
%                       (>= 0).
%   numSymbols and nfft take any real numeric scalar and are truncated toward
%   zero (8.7 acts as 8), as is every element of cpLengths ([16.9 -0.5] acts
%   as [16 0]); the other scalars take any real numeric scalar. An input
%   the call cannot use is an error whose text names it as written above
%   and says what would be accepted.
%
%   Options (name-value pairs after the eleven inputs; names and values in
%   any case, each name once; without them the results are those of the
%   defaults bit for bit)
%     'Filters'    'specified' (default): the reference filter starts 2
%                  samples before its origin and the measurement filter,
%                  without the bin weights, G samples before it, so that
%                  even a perfect signal differs from its reference after
%                  filtering. 'matched': both are the reference filter's
%                  response from G samples before its origin, one filter
%                  with one alignment, so that a measurement equal to its
%                  reference times a constant gives a constant phase (and
%                  zero weights inside the band no longer add noise). Its
%                  reference is read G - 2 samples further on: every entry
%                  is fully aligned when x and the resampled reference hold
%                  L + c0 + G samples (see below).
%     'Weighting'  'none' (default): the tracker trusts every sample's
%                  phase alike. 'amplitude': sample k of the product p is
%                  measured with variance measNoiseVar * m / abs(p(k))^2, m
%                  the mean of abs(p).^2, so that measNoiseVar keeps its
%                  meaning on average and a sample whose product vanishes
%                  (its phase mostly rounding and noise) carries little or
%                  no information; the initial estimate weights alike.
%     'Planning'   how the transforms are planned: 'estimate' (default)
%                  plans cheaply, the same way in every process (or from
%                  the FFTW wisdom of KWSIGLIB_WISDOM, see kwsiglib_wisdom);
%                  'measure' times FFTW's candidates and keeps the fastest
%                  for later calls of the process. The first call of an
%                  nfft then pays the planning (tens of milliseconds to
%                  seconds), and the results may differ in their last bits
%                  from those of an estimate-planned process.
%     'Threads'    n: the threads the call computes on, 1 (default: no
%                  thread is started), 0 (one per core) or a whole number
%                  up to 1024. Synthesis, mixer, resampler, both filters
%                  and the phase measurement run in blocks that depend on
%                  the data alone, the tracker in one pass beside them, so
%                  every n gives the results of one thread bit for bit.
%                  A reference shorter than 2 x 65536 samples takes one
%                  thread; each further 65536 samples allow one more. All
%                  threads have ended when the call returns.
%   Use 'matched' and 'amplitude' to measure transmitters better than about
%   0.02 rad: on a clean OFDM signal (nfft 256, 200 occupied bins) the
%   defaults leave an RMS of 0.01-0.03 rad with bursts of 0.2-0.5 rad where
%   the product nearly vanishes; both bring it to about 1e-7 rad, and at
%   30 dB SNR to 0.3-0.4 times the defaults'. Amplitude weighting costs
%   about 1.15 times the default's time per sample (its gains change from
%   sample to sample).
%
%   Outputs, two 1 x L double rows, L = the summed lengths (cyclic prefix +
%   nfft) of the first count - 1 symbols (0 when count < 2):
%     freqDev   instantaneous frequency deviation of x from the reference,
%               rad/sample (2*pi*f for a residual offset of f cycles/sample);
%               not mean-corrected.
%     phaseDev  phase deviation of x from the reference, rad, continuous
%               (unwrapped across +-pi), with its mean over entries G+1..L
%               removed.
%   Entry m + 1 belongs to measured sample x(m + 1). The first G entries of
%   both outputs are 0: G = (c0 + k + 2) / 2 with k = 2 for even c0 and 3 for
%   odd c0 is the half-length of the band-limiting filters, and the
%   comparison starts G samples in. x must hold at least L - G samples (and
%   the reference, after resampling, as many), and at least 32. Every entry
%   is computed from fully aligned samples when both hold L + c0 + 2 samples
%   or more; when n of them are fewer, the last L + c0 + 2 - n entries are
%   not (and, counted in the mean, shift the rest of phaseDev).
%
%   Example
%     nfft = 256; cp = [20 18]; used = [29:128, 130:229];   % zero frequency at 129
%     X = zeros(11, nfft);
%     X(:, used) = (sign(randn(11, 200)) + 1i*sign(randn(11, 200))) / sqrt(2);
%     ref = [];
%     for s = 1:11
%       b = ifft(ifftshift(X(s, :))); c = cp(mod(s-1, 2) + 1);
%       ref = [ref, b(end-c+1:end), b];
%     end
%     x = ref(cp(1)+1:end);
%     x = x .* exp(0.1i * sin(2*pi*(0:numel(x)-1) / 500));
%     w = zeros(1, nfft); w(29:229) = 1;                    % the band, 1 throughout
%     [f, p] = devtrace(x, X, 10, nfft, cp, 0, 0, w, 1e-2, 1e-6, 1e-4);
%     plot(p);   % a sine of 0.1 rad amplitude and 500 samples period
%
%   See also ANGLE, UNWRAP.

%!function [x, X, w] = measured_ofdm (amplitude, period)
%!  ## Ten QPSK symbols of 256 bins (-100..100 occupied, zero frequency
%!  ## empty), prefixes [20 18], and one more to feed the filters; the
%!  ## measurement starts after the first prefix and carries a sinusoidal
%!  ## phase modulation of the given amplitude (rad) and period (samples).
%!  rand ('seed', 2);
%!  nfft = 256; cp = [20 18]; zero = nfft/2 + 1;
%!  used = [zero-100:zero-1, zero+1:zero+100];
%!  X = zeros (11, nfft);
%!  X(:, used) = (sign (rand (11, 200) - 0.5) + 1i*sign (rand (11, 200) - 0.5)) / sqrt (2);
%!  w = zeros (1, nfft);
%!  w(zero-100:zero+100) = 1;
%!  ref = [];
%!  for s = 1:11
%!    b = ifft (ifftshift (X(s, :)));
%!    c = cp(mod (s-1, 2) + 1);
%!    ref = [ref, b(end-c+1:end), b];
%!  end
%!  x = ref(cp(1)+1:end);
%!  x = single (x .* exp (1i * amplitude * sin (2*pi*(0:numel (x)-1) / period)));
%!endfunction

%!demo
%! ## An OFDM signal measured with a phase modulation of 0.1 rad and 500
%! ## samples period: the phase trace shows the sine.
%! nfft = 256; cp = [20 18]; used = [29:128, 130:229];   % zero frequency at 129
%! X = zeros (11, nfft);
%! X(:, used) = (sign (randn (11, 200)) + 1i*sign (randn (11, 200))) / sqrt (2);
%! ref = [];
%! for s = 1:11
%!   b = ifft (ifftshift (X(s, :))); c = cp(mod (s-1, 2) + 1);
%!   ref = [ref, b(end-c+1:end), b];
%! end
%! x = ref(cp(1)+1:end);
%! x = x .* exp (0.1i * sin (2*pi*(0:numel (x)-1) / 500));
%! w = zeros (1, nfft); w(29:229) = 1;                    % the band, 1 throughout
%! [f, p] = devtrace (x, X, 10, nfft, cp, 0, 0, w, 1e-2, 1e-6, 1e-4);
%! subplot (2, 1, 1); plot (p); ylabel ('phase deviation (rad)');
%! title ('devtrace: sinusoidal phase modulation of 0.1 rad');
%! subplot (2, 1, 2); plot (f); ylabel ('frequency deviation (rad/sample)');
%! xlabel ('sample');

%!test
%! ## The injected modulation is recovered: after the filter has settled,
%! ## the phase trace fits a sine of the injected period with an amplitude
%! ## within 5 % of 0.1 rad, and the frequency trace is its derivative,
%! ## amplitude 0.1 * 2 pi / 500 rad/sample.
%! period = 500;
%! [x, X, w] = measured_ofdm (0.1, period);
%! [f, p] = devtrace (x, X, 10, 256, [20 18], 0, 0, w, 1e-2, 1e-6, 1e-4);
%! assert (size (f), [1, 2750]);
%! assert (size (p), [1, 2750]);
%! m = (212:2749)';
%! M = [sin(2*pi*m/period), cos(2*pi*m/period), ones(size (m))];
%! c = M \ p(m+1)';
%! assert (hypot (c(1), c(2)), 0.1, 0.005);
%! d = M \ f(m+1)';
%! assert (hypot (d(1), d(2)), 0.1 * 2*pi / period, 0.1 * 0.1 * 2*pi / period);
