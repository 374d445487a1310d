#!/bin/sh
# orvo-convert given names and paths as an attacker or an unlucky user would
# give them: a pipe behind an audio name, names holding terminal escapes and
# line breaks, a missing input beside a good one, a path past the system's
# limit, and signals while the batch runs.
#   orvo_convert_hostile_test.sh PATH-TO-orvo-convert
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
. "$(cd "$(dirname "$0")" && pwd)/shell_test_lib.sh"
has_no_control_bytes() { ! LC_ALL=C grep -q "$(printf '[\001-\010\013-\037\177]')" "$1"; }

mkdir -p in out
sox -n -r 48000 -b 16 -c 1 in/good.wav synth 0.2 sine 440

# A pipe behind an audio name is refused from what was opened, at once: no
# writer ever comes, and the command must not wait for one.
mkfifo in/pipe.wav
timeout 120 "$tool" --overwrite -o out in/good.wav in/pipe.wav >log 2>err; status=$?
check "pipe: refused, not waited for" status_is 1
check "pipe: reported with its reason" grep -q "pipe.wav" err
check "pipe: the reason" grep -q "not a regular file" err
check "pipe: the good file converted" [ -f out/good.wav ]

# Names that hold escape sequences and line breaks are printed escaped: one
# report line per file, and no byte that a terminal would act on.
esc=$(printf 'bell\033]0;pwned\007')
nl=$(printf 'two\nlines')
cr=$(printf 'fake\rConverted')
tab=$(printf 'tab\tbed')
mkdir -p names
for n in "$esc" "$nl" "$cr" "$tab"; do cp in/good.wav "names/$n.wav"; done
"$tool" --overwrite -o out names >log 2>err; status=$?
check "escapes: status" status_is 0
check "escapes: no control bytes on standard output" has_no_control_bytes log
check "escapes: no control bytes on standard error" has_no_control_bytes err
check "escapes: one line per file" [ "$(wc -l < log)" -eq 4 ]
check "escapes: an escape shown as \\e" grep -qF 'bell\e]0;pwned\x07.wav' log
check "escapes: a newline shown as \\n" grep -qF 'two\nlines.wav' log
"$tool" --dry-run -o out names >list 2>err; status=$?
check "dry run: one record per input" [ "$(wc -l < list)" -eq 4 ]
check "dry run: three fields per record" [ "$(awk -F'\t' 'NF != 3' list | wc -l)" -eq 0 ]
check "dry run: a tab shown as \\t" grep -qF 'tab\tbed.wav' list

# A missing input beside a good one: reported by name, failed, in the map, status 1.
"$tool" --overwrite --names-map map.csv -o out in/good.wav in/missing.wav >log 2>err; status=$?
check "missing: status 1" status_is 1
check "missing: reported by name" grep -q "missing.wav does not exist" err
check "missing: counted as failed" grep -q "1 converted, 0 skipped, 1 failed" err
check "missing: in the names map" grep -q "missing.wav,,failed,does not exist" map.csv
check "missing: the good file converted" grep -q "good.wav,good.wav,converted" map.csv

# A file deeper than the system's path limit: reported, failed, status 1.
mkdir deep
long=$(printf '%0200d' 0)
(
    cd deep || exit 1
    i=0
    while [ $i -lt 22 ]; do mkdir "$long" && cd "$long" || exit 1; i=$((i + 1)); done
    cp "$work/in/good.wav" deep.wav
)
"$tool" --overwrite -o out deep >log 2>err; status=$?
check "too deep: status 1" status_is 1
check "too deep: reported with the system's reason" grep -q "File name too long" err
check "too deep: counted as failed" grep -q "0 converted, 0 skipped, 1 failed" err

# A folder that cannot be entered (only without root's rights, which enter any).
if [ "$(id -u)" -ne 0 ]; then
    mkdir -p locked && cp in/good.wav locked/ && chmod 000 locked
    "$tool" --overwrite -o out locked >log 2>err; status=$?
    chmod 700 locked
    check "locked folder: status 1" status_is 1
    check "locked folder: reported" grep -q "locked cannot be searched" err
fi

# SIGTERM ends the command with its documented status, as SIGINT does.
sox -n -r 48000 -b 16 -c 2 in2.wav synth 600 sine 440 gain -6
mkdir -p in2 out2 && mv in2.wav in2/long.wav
signal_while_reading TERM long.wav "$tool" -o out2 in2
check "SIGTERM: interrupted status" status_is 130
check "SIGTERM: no output, no temporary file" [ -z "$(ls -A out2)" ]

finish
