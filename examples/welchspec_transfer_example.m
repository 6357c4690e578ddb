function welchspec_transfer_example(outDir)
  % A device measured from a capture pair: x, the noise fed to its input,
  % and y, its output (a resonant second-order low-pass filter) with
  % receiver noise at -40 dB. 'Cross' with 'Output', 'transfer' estimates
  % the device's frequency response from the pair, 'coherence' says where
  % the estimate can be trusted; both are printed beside the true response
  % and plotted.
  randn('seed', 2);
  n = 2^18;
  x = randn(1, n);
  [b, a] = resonant_lowpass(0.1, 0.9);
  y = filter(b, a, x) + 0.01 * randn(1, n);
  x = single(x); y = single(y);

  L = 1024; N = 1024; overlap = 0.5;
  [H, f] = welchspec(x, L, 5, overlap, N, 'Cross', y, 'Output', 'transfer', 'Range', 'onesided');
  C = welchspec(x, L, 5, overlap, N, 'Cross', y, 'Output', 'coherence', 'Range', 'onesided');
  z = exp(-2i * pi * f);
  truth = polyval(fliplr(b), z) ./ polyval(fliplr(a), z);
  printf('welchspec transfer: %d samples, L = %d, N = %d, overlap %.2f\n', n, L, N, overlap);
  % Near the zeros at half the sample rate the output sinks into the noise.
  band = abs(truth) > 0.1;
  printf('  largest gain error %.3g dB where the gain is above -20 dB (f < %.2f), median coherence %.4f\n', ...
         max(abs(20 * log10(abs(double(H(band))) ./ abs(truth(band))))), max(f(band)), median(C));

  h = headless_figure(1000, 700);
  subplot(3, 1, 1);
  plot(f, 20 * log10(abs(double(H))), 'displayname', 'estimate', ...
       f, 20 * log10(abs(truth)), '--', 'displayname', 'true response');
  grid on; ylabel('gain (dB)'); legend('location', 'northeast');
  title('welchspec: transfer function of a resonant low-pass from its input and output');
  subplot(3, 1, 2);
  plot(f, unwrap(angle(double(H))) * 180 / pi, f, unwrap(angle(truth)) * 180 / pi, '--');
  grid on; ylabel('phase (degrees)');
  subplot(3, 1, 3);
  plot(f, C);
  grid on; ylim([0, 1.05]); ylabel('coherence'); xlabel('frequency (cycles/sample)');
  file = fullfile(outDir, 'welchspec_transfer_example.png');
  print(h, '-dpngcairo', '-r100', file);
  close(h);
  printf('  plot written to %s\n', file);
end

function [b, a] = resonant_lowpass(cutoff, radius)
  % Two poles at radius * exp(+/- 2i pi cutoff), two zeros at -1, unit gain
  % at zero frequency.
  a = [1, -2 * radius * cos(2 * pi * cutoff), radius^2];
  b = [1, 2, 1] * sum(a) / 4;
end
