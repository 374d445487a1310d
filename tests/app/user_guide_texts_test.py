#!/usr/bin/env python3
"""The guide quotes the program's own words: every text that its source marks
:ui:`...` is a string in the program's sources, and shows in the built PDF,
as does the command line's help.

    user_guide_texts_test.py GUIDE.rst GUIDE.pdf HELP.txt SOURCE-FOLDER...
"""
import pathlib
import re
import subprocess
import sys

source, pdf, help_text, *folders = sys.argv[1:]

marked = re.findall(r":ui:`([^`]+)`", pathlib.Path(source).read_text())
literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
strings = []
for folder in folders:
    for path in pathlib.Path(folder).rglob("*"):
        if path.suffix in (".cpp", ".h"):
            strings += [s.replace("\\n", "\n") for s in literal.findall(path.read_text(errors="replace"))]

def squeeze(text):
    return " ".join(text.split())

shown = squeeze(subprocess.run(["pdftotext", "-raw", pdf, "-"], check=True,
                               capture_output=True, text=True).stdout)
failures = []
if not marked:
    failures.append("no text is marked :ui: in " + source)
for text in sorted(set(marked)):
    if not any(text in s for s in strings):
        failures.append(f"not in the program's sources: {text!r}")
    if squeeze(text) not in shown:
        failures.append(f"not in the PDF: {text!r}")
usage = pathlib.Path(help_text).read_text().splitlines()[0]
if squeeze(usage) not in shown:
    failures.append(f"the help's first line is not in the PDF: {usage!r}")

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
print(f"{len(set(marked))} quoted texts checked")
sys.exit(1 if failures else 0)
