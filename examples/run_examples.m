function run_examples(outDir)
  % Runs the example of every plug-in that is built and on the path; each
  % example prints its findings and writes its plot into outDir.
  examples = {'welchspec', @welchspec_example; 'devtrace', @devtrace_example};
  for i = 1:rows(examples)
    if exist(examples{i, 1}) == 3
      examples{i, 2}(outDir);
    else
      printf('%s is not built yet; its example is skipped.\n', examples{i, 1});
    end
  end
end
