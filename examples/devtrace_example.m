function devtrace_example(outDir)
  % An OFDM signal of random QPSK symbols, measured with a known sinusoidal
  % phase modulation and a small residual frequency offset: devtrace
  % recovers both from its two traces, and the plot shows them.
  rand('seed', 1);
  nfft = 256; cp = [20 18]; numSymbols = 20; half = 100;
  zero = floor(nfft / 2) + 1;                        % zero frequency, centred order
  used = [zero-half:zero-1, zero+1:zero+half];        % guard bins and zero frequency empty
  X = zeros(numSymbols + 1, nfft);
  X(:, used) = (sign(rand(rows(X), numel(used)) - 0.5) ...
                + 1i * sign(rand(rows(X), numel(used)) - 0.5)) / sqrt(2);
  w = zeros(1, nfft); w(zero-half:zero+half) = 1;     % the analysis band

  ref = [];
  for s = 1:rows(X)
    b = ifft(ifftshift(X(s, :)));
    c = cp(mod(s - 1, numel(cp)) + 1);
    ref = [ref, b(end-c+1:end), b];
  end

  % The measured copy starts after the first cyclic prefix.
  amplitude = 0.2; period = 700; offset = 2e-4;      % rad, samples, cycles/sample
  x = ref(cp(1)+1:end);
  n = 0:numel(x) - 1;
  x = single(x .* exp(1i * (amplitude * sin(2*pi*n/period) + 2*pi*offset*n)));

  [freqDev, phaseDev] = devtrace(x, X, numSymbols, nfft, cp, 0, 0, w, 1e-2, 1e-6, 1e-4);

  % G = 12 leading zeros for c0 = 20; the first 200 entries let the filter settle.
  L = numel(phaseDev); G = 12; settled = G + 201:L;
  m = (settled - 1)';
  M = [sin(2*pi*m/period), cos(2*pi*m/period), m, ones(size(m))];
  c = M \ phaseDev(settled)';
  printf('devtrace: %d samples, DFT length %d, prefixes [%s], %d symbols: L = %d\n', ...
         numel(x), nfft, num2str(cp), numSymbols, L);
  printf('  phase modulation amplitude: injected %.4f rad, recovered %.4f rad\n', ...
         amplitude, hypot(c(1), c(2)));
  % The frequency trace carries the modulation's derivative on top of 2 pi offset.
  d = [cos(2*pi*m/period), sin(2*pi*m/period), ones(size(m))] \ freqDev(settled)';
  printf('  frequency offset:           injected %.3e cycles/sample, recovered %.3e (freqDev / 2 pi), %.3e (phase slope / 2 pi)\n', ...
         offset, d(3) / (2*pi), c(3) / (2*pi));

  h = headless_figure(900, 600);
  k = G:L-1;                                          % entries after the leading zeros
  subplot(2, 1, 1);
  injected = amplitude * sin(2*pi*(0:L-1)/period) + 2*pi*offset*(0:L-1);
  plot(k, phaseDev(k+1), k, injected(k+1) - mean(injected(k+1)));
  grid on; ylabel('phase (rad)');
  legend('phaseDev', 'injected (mean removed)', 'location', 'northwest');
  title('devtrace: sinusoidal phase modulation and residual frequency offset');
  subplot(2, 1, 2);
  plot(k, freqDev(k+1), [G L-1], 2*pi*offset*[1 1]);
  grid on; xlabel('sample'); ylabel('frequency (rad/sample)');
  legend('freqDev', '2 pi offset', 'location', 'southeast');
  file = fullfile(outDir, 'devtrace_example.png');
  print(h, '-dpngcairo', '-r100', file);
  close(h);
  printf('  plot written to %s\n', file);
end
