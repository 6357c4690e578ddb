function h = headless_figure(widthPixels, heightPixels)
  % An invisible figure that prints to PNG without a display: the gnuplot
  % toolkit, its "discouraged" notice and the missing-Ghostscript notice
  % (PNG needs neither) silenced.
  warning('off', 'Octave:gnuplot-graphics');
  warning('off', 'print:nogs');
  graphics_toolkit('gnuplot');
  h = figure('visible', 'off', 'position', [0, 0, widthPixels, heightPixels]);
end
