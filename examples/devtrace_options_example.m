function devtrace_options_example(outDir)
  % The measurement floor of devtrace on an OFDM signal without any
  % impairment (nfft 256, prefix 20, 200 occupied QPSK bins, 50 symbols),
  % clean and with additive noise at 30 dB SNR, traced with the default
  % filters and trust and with 'Filters', 'matched' and 'Weighting',
  % 'amplitude'. The plot shows the four phase traces; the table their RMS
  % and largest magnitude.
  rand('seed', 4); randn('seed', 4);
  nfft = 256; cp = 20; numSymbols = 50; half = 100;
  zero = floor(nfft / 2) + 1;
  used = [zero-half:zero-1, zero+1:zero+half];
  X = zeros(numSymbols + 1, nfft);
  X(:, used) = (sign(rand(rows(X), numel(used)) - 0.5) ...
                + 1i * sign(rand(rows(X), numel(used)) - 0.5)) / sqrt(2);
  w = zeros(1, nfft); w(zero-half:zero+half) = 1;
  blocks = ifft(ifftshift(X, 2), [], 2);
  ref = reshape([blocks(:, end-cp+1:end), blocks].', 1, []);
  clean = ref(cp+1:end);
  noise = sqrt(mean(abs(clean).^2) / 10^(30/10) / 2) * (randn(size(clean)) + 1i * randn(size(clean)));
  captures = {single(clean), single(clean + noise)};
  captureNames = {'clean', '30 dB SNR'};
  options = {{}, {'Filters', 'matched', 'Weighting', 'amplitude'}};
  optionNames = {'specified filters, equal trust (defaults)', 'matched filters, amplitude weighting'};
  G = 12;
  h = headless_figure(900, 700);
  printf('devtrace measurement floor (phaseDev over entries %d..end):\n', G + 1);
  for c = 1:2
    traces = cell(1, 2);
    for o = 1:2
      [~, p] = devtrace(captures{c}, X, numSymbols, nfft, cp, 0, 0, w, 1e-2, 1e-6, 1e-5, options{o}{:});
      traces{o} = p(G+1:end);
      printf('  %-10s %-42s RMS %.3g rad, max %.3g rad\n', captureNames{c}, optionNames{o}, ...
             sqrt(mean(traces{o}.^2)), max(abs(traces{o})));
    end
    k = G:G+numel(traces{1})-1;
    subplot(2, 1, c);
    plot(k, traces{1}, k, traces{2});
    grid on; ylabel('phaseDev (rad)');
    title(sprintf('devtrace on an unimpaired OFDM capture, %s', captureNames{c}));
    legend(optionNames, 'location', 'northeast');
  end
  xlabel('sample');
  file = fullfile(outDir, 'devtrace_options_example.png');
  print(h, '-dpngcairo', '-r100', file);
  close(h);
  printf('  plot written to %s\n', file);
end
