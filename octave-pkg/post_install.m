function post_install (desc)
  % Run by pkg install once the files are in place: copies the help files
  % beside the compiled functions, where help() looks for the text of a
  % MEX function.
  mex = dir (fullfile (desc.archprefix, '*', 'welchspec.mex'));
  if (numel (mex) != 1)
    error ('kwsiglib: post_install: no single welchspec.mex under %s', desc.archprefix);
  end
  for name = {'welchspec.m', 'devtrace.m', 'kwsiglib_wisdom.m'}
    [ok, message] = copyfile (fullfile (desc.dir, name{1}), mex.folder);
    if (! ok)
      error ('kwsiglib: post_install: %s', message);
    end
  end
end
