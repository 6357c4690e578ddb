function run_examples(outDir)
  % Runs the examples of every plug-in that is built and on the path; each
  % example prints its findings and writes its plot into outDir.
  plugins = {'welchspec', 'devtrace', 'devtrace'};
  examples = {'welchspec_example', 'devtrace_example', 'devtrace_options_example'};
  for i = 1:numel(plugins)
    if exist(plugins{i}) == 3
      feval(examples{i}, outDir);
    else
      printf('%s is not built yet; its example is skipped.\n', plugins{i});
    end
  end
end
