function run_examples(outDir)
  % Runs the example of every plug-in that is built and on the path; each
  % example prints its findings and writes its plot into outDir.
  plugins = {'welchspec', {'welchspec_example', 'welchspec_transfer_example'};
             'devtrace', {'devtrace_example'}};
  for i = 1:rows(plugins)
    if exist(plugins{i, 1}) == 3
      cellfun(@(example) feval(example, outDir), plugins{i, 2});
    else
      printf('%s is not built yet; its examples are skipped.\n', plugins{i, 1});
    end
  end
end
