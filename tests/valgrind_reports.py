#!/usr/bin/python3
"""Counts the reports of one valgrind memcheck XML file and prints those of
the plug-ins in full: a report is theirs when a frame of any of its stacks
lies in a module under the plug-in folder or in a source file of this
repository. Exits 1 when there is any.

Usage: valgrind_reports.py REPORT.xml PLUGIN_FOLDER REPOSITORY
"""
import sys
import xml.etree.ElementTree as ElementTree


def is_ours(error, plugin_folder, repository):
    for frame in error.iter("frame"):
        obj = frame.findtext("obj") or ""
        directory = frame.findtext("dir") or ""
        if obj.startswith(plugin_folder) or directory.startswith(repository):
            return True
    return False


def describe(error):
    what = error.findtext("what") or error.findtext("xwhat/text") or ""
    lines = [f"{error.findtext('kind')}: {what}"]
    for frame in error.iter("frame"):
        lines.append(f"    {frame.findtext('fn') or '?'} ({frame.findtext('obj') or '?'})")
    return "\n".join(lines)


def main():
    report, plugin_folder, repository = sys.argv[1:4]
    errors = ElementTree.parse(report).getroot().findall("error")
    ours = [e for e in errors if is_ours(e, plugin_folder, repository)]
    print(f"  {len(ours)} reports from the plug-ins' code, "
          f"{len(errors) - len(ours)} from Octave and its libraries")
    for error in ours:
        print(describe(error))
    return 1 if ours else 0


if __name__ == "__main__":
    sys.exit(main())
