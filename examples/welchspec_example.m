function welchspec_example(outDir)
  % Three complex tones in white noise, analysed with three windows. The
  % printed peaks and the plot show how the windows trade resolution against
  % sidelobe leakage: with the rectangular and Hann windows a sidelobe of a
  % strong tone outranks the tone at -60 dB, which the Dolph-Chebyshev window
  % finds.
  randn('seed', 1);
  n = 0:199999;
  tones = [0.1, -0.2173, 0.3011];
  amplitudes = [1, 0.1, 0.001];
  x = 1e-3 * (randn(size(n)) + 1i * randn(size(n))) / sqrt(2);
  for k = 1:numel(tones)
    x = x + amplitudes(k) * exp(2i * pi * tones(k) * n);
  end
  x = single(x);

  L = 2048; N = 4096; overlap = 0.5;
  windows = {0, 'rectangular'; 2, 'Dolph-Chebyshev 80 dB'; 5, 'Hann'};
  printf('welchspec: %d samples, L = %d, N = %d, overlap %.2f\n', numel(x), L, N, overlap);
  printf('injected tones (cycles/sample): %s\n', sprintf('%+.4f ', tones));

  h = headless_figure(1000, 600);
  hold on;
  for i = 1:rows(windows)
    [P, f] = welchspec(x, L, windows{i, 1}, overlap, N);
    printf('  %-22s strongest peaks at %s\n', windows{i, 2}, sprintf('%+.4f ', strongest_peaks(P, f, 3)));
    plot(f, 10 * log10(double(P)), 'displayname', windows{i, 2});
  end
  hold off;
  grid on;
  xlim([-0.5, 0.5]);
  ylim([-80, 40]);
  xlabel('frequency (cycles/sample)');
  ylabel('power (dB)');
  title('welchspec: tones at 0, -20 and -60 dB in white noise at -60 dB');
  legend('location', 'northeast');
  file = fullfile(outDir, 'welchspec_example.png');
  print(h, '-dpngcairo', '-r100', file);
  close(h);
  printf('  plot written to %s\n', file);
end

function peaks = strongest_peaks(P, f, count)
  % Frequencies of the count largest local maxima, strongest first.
  P = double(P);
  isPeak = [false, P(2:end-1) > P(1:end-2) & P(2:end-1) >= P(3:end), false];
  index = find(isPeak);
  [~, order] = sort(P(index), 'descend');
  peaks = f(index(order(1:min(count, numel(order)))));
end
