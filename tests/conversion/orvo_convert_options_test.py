#!/usr/bin/env python3
"""orvo-convert's options are written once, in its parser: its help, its
manual page and the README's command-line section must list the same long
options, and each option the help shows must really be taken.

    orvo_convert_options_test.py ORVO-CONVERT MANUAL-PAGE README
"""
import pathlib
import re
import subprocess
import sys

tool, manual, readme = sys.argv[1:]
option = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")

help_text = subprocess.run([tool, "--help"], check=True, capture_output=True, text=True).stdout
version = subprocess.run([tool, "--version"], check=True, capture_output=True, text=True).stdout

# The page's source writes a dash as "\-".
page = re.sub(r"\\f[BIRP]", "", pathlib.Path(manual).read_text()).replace("\\-", "-")
text = pathlib.Path(readme).read_text()
section = text[text.index("## From the command line"):]
section = section[:section.index("\n## ", 3)]

in_help = set(option.findall(help_text))
failures = []
if not {"--help", "--version", "--output-dir"} <= in_help:
    failures.append(f"the help misses basic options: {sorted(in_help)}")
for name, found in (("manual page", set(option.findall(page))), ("README", set(option.findall(section)))):
    for missing in sorted(in_help - found):
        failures.append(f"{missing} is in the help but not in the {name}")
    for extra in sorted(found - in_help):
        failures.append(f"{extra} is in the {name} but not in the help")

if not re.fullmatch(r"orvo-convert \d+\.\d+\.\d+\n", version):
    failures.append(f"--version printed {version!r}")
if version.split()[1] not in page:
    failures.append("the manual page does not carry the program's version")

# Every option the help names is known to the parser (an unknown one is a
# usage error, status 2, that names it).
for name in sorted(in_help - {"--help", "--version"}):
    run = subprocess.run([tool, name], capture_output=True, text=True)
    if "not expected" in run.stderr or "unknown" in run.stderr.lower():
        failures.append(f"{name} is in the help but the parser refuses it: {run.stderr.strip()}")

for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
print(f"{len(in_help)} options checked")
sys.exit(1 if failures else 0)
