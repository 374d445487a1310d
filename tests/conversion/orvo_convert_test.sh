#!/bin/sh
# Runs the orvo-convert binary the way a user would: usage errors, a folder
# searched recursively, failures that do not stop the batch, existing outputs,
# the dry run, the terminal prompt and progress bar, and Ctrl+C.
#   orvo_convert_test.sh PATH-TO-orvo-convert
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
. "$(cd "$(dirname "$0")" && pwd)/shell_test_lib.sh"
size_is() { [ "$(stat -c %s "$1" 2>/dev/null)" = "$2" ]; }

mkdir -p in/deeper out
sox -n -r 48000 -b 16 -c 2 in/Kick01.wav synth 1 sine 60 gain -6
sox -n -r 22050 -b 16 -c 1 in/deeper/snare.aiff synth 0.5 noise gain -12
echo "not audio" > in/notes.wav
echo "ignored" > in/readme.txt

# Usage errors: status 2 and one line on standard error.
for args in "--bogus in" "in" "-o missing in" "-o in/readme.txt in" "-o out" "-o" "--overwrite --skip-existing -o out in"; do
    # shellcheck disable=SC2086
    "$tool" $args >/dev/null 2>err; status=$?
    check "usage error for '$args'" status_is 2
    # (Debug builds of the framework print their version first.)
    check "one line for '$args'" [ "$(grep -cv '^JUCE v' err)" -eq 1 ]
done
"$tool" --help >help; status=$?
check "--help" status_is 0
check "--help text" grep -q -- "--skip-existing" help

# A dry run lists the queue and writes nothing.
"$tool" --dry-run -o out in >list; status=$?
check "dry run status" status_is 0
check "dry run lines" [ "$(wc -l < list)" -eq 3 ]
check "dry run line" grep -q "^$work/in/Kick01.wav	Kick01.wav	new$" list
check "dry run writes nothing" [ -z "$(ls out)" ]

# The batch: the unreadable file is reported and the others still converted.
"$tool" -o out in >log 2>err; status=$?
check "failure status" status_is 1
check "converted 48 kHz" size_is out/Kick01.wav $((44 + 44100 * 4))
check "converted 22.05 kHz from a subfolder" size_is out/snare.wav $((44 + 22050 * 2))
check "report of the unreadable file" grep -q "^Error: $work/in/notes.wav$" err
check "second line of the report" grep -q "^can not be opened$" err
check "nothing for the unreadable file" [ ! -e out/notes.wav ]

# Existing outputs: kept without a terminal, kept or replaced by the options.
echo old > out/snare.wav
"$tool" -o out in/deeper </dev/null >log 2>err; status=$?
check "skip without a terminal" status_is 0
check "kept without a terminal" [ "$(cat out/snare.wav)" = old ]
"$tool" --skip-existing -o out in/deeper >/dev/null 2>&1; status=$?
check "kept by --skip-existing" [ "$(cat out/snare.wav)" = old ]
"$tool" --overwrite -o out in/deeper >/dev/null 2>&1; status=$?
check "--overwrite status" status_is 0
check "replaced by --overwrite" size_is out/snare.wav $((44 + 22050 * 2))

# A folder in the way of an output is a write error.
mkdir -p in2 out2/Kick01.wav
cp in/Kick01.wav in2/
"$tool" --overwrite -o out2 in2 >/dev/null 2>err; status=$?
check "write error status" status_is 1
check "write error report, with the system's reason" grep -q "^Error writing to: $work/out2/Kick01.wav (Is a directory)$" err

# On a terminal: the prompt (overwrite all) and the progress bar.
echo old > out/snare.wav
echo old > out/Kick01.wav
printf 'a\n' | script -qec "'$tool' -o out in/Kick01.wav in/deeper" /dev/null >tty 2>&1
check "prompt shown" grep -q "exists. \[o\]verwrite" tty
check "progress bar shown" grep -q "100.0%" tty
check "overwrite all, first" size_is out/Kick01.wav $((44 + 44100 * 4))
check "overwrite all, second" size_is out/snare.wav $((44 + 22050 * 2))

# Ctrl+C stops through the converter's abort: no partial file is left.
sox -n -r 48000 -b 16 -c 2 long.wav synth 600 sine 440 gain -6
mkdir -p in3 out3 && mv long.wav in3/
signal_while_reading INT long.wav "$tool" -o out3 in3
check "interrupted status" status_is 130
check "no partial file" [ -z "$(ls out3)" ]

# Converting files into their own folder: no input is ever written over, each
# refused entry is reported, and the batch goes on. The folder itself given
# as the output folder is refused before anything is converted: its outputs
# would be read back as inputs.
mkdir -p own
sox -n -r 48000 -b 16 -c 1 own/Kick.wav synth 0.3 sine 60
sox -n -r 44100 -b 16 -c 1 "own/Snare 1.wav" synth 0.2 noise
sox -n -r 22050 -b 16 -c 1 own/Snare1.wav synth 0.2 noise
cp -r own own.before
"$tool" --overwrite -o own own >log 2>err; status=$?
check "own folder given: usage error" status_is 2
check "own folder given: said why" grep -q "^Error: $work/own is the output folder: the batch would read its own outputs; nothing converted$" err
check "own folder given: nothing written" diff -r own own.before
"$tool" --overwrite -o own own/Kick.wav "own/Snare 1.wav" own/Snare1.wav >log 2>err; status=$?
check "own folder: failure status" status_is 1
for f in Kick.wav "Snare 1.wav" Snare1.wav; do
    check "own folder: $f as before" cmp -s "own.before/$f" "own/$f"
done
check "own folder: the refusal reported" grep -q "^Error: $work/own/Kick.wav$" err
check "own folder: the refusal's reason" grep -q "^is an input of this batch and would be overwritten$" err
check "own folder: the others converted beside the inputs" [ "$(ls -A own | wc -l)" -eq 5 ]

# A full file system under an existing older output: the old output stays byte
# for byte and no temporary file is left. A small tmpfs where it can be
# mounted, a file-size limit otherwise.
mkdir -p full
echo "an older output" > full.old
# (Where a small tmpfs can be mounted, the room check refuses a batch that
# does not fit before it starts; the write then fails for want of inodes. A
# file-size limit otherwise.)
if mount -t tmpfs -o size=64k orvo-full full 2>/dev/null; then
    mounted=1
    head -c 40000 /dev/zero > full/filler
    cp full.old full/Kick01.wav
    "$tool" --overwrite -o full in/Kick01.wav >/dev/null 2>err; status=$?
    check "full disk: refused first" grep -q "^Error: not enough room in $work/full$" err
    check "full disk: needed and free" grep -q "^[0-9.]* KiB needed, [0-9.]* KiB free$" err
    check "full disk: refused status" status_is 1
    check "full disk: refused, the old output unchanged" cmp -s full.old full/Kick01.wav
    umount full
    mount -t tmpfs -o size=1m,nr_inodes=2 orvo-full full
    cp full.old full/Kick01.wav
    "$tool" --overwrite -o full in/Kick01.wav >/dev/null 2>err; status=$?
    check "full disk: the system's reason" grep -q "^Error writing to: $work/full/Kick01.wav (No space left on device)$" err
else
    mounted=0
    cp full.old full/Kick01.wav
    (ulimit -f 100; "$tool" --overwrite -o full in/Kick01.wav >/dev/null 2>err); status=$?
    check "full disk: the system's reason" grep -q "^Error writing to: $work/full/Kick01.wav (File too large)$" err
fi
check "full disk: failure status" status_is 1
check "full disk: the old output unchanged" cmp -s full.old full/Kick01.wav
check "full disk: no stray file" [ "$(ls -A full | wc -l)" -eq 1 ]
[ "$mounted" -eq 1 ] && umount full

# A temporary file that a killed run left behind is cleared by the next batch
# into that folder; one of a live process is not.
mkdir -p stale
echo partial > stale/.Kick01.wav.orvo-999999999-1.part
echo live > "stale/.x.wav.orvo-$$-1.part"
"$tool" -o stale in/Kick01.wav >/dev/null 2>&1
check "stale temporary file removed" [ ! -e stale/.Kick01.wav.orvo-999999999-1.part ]
check "live temporary file kept" [ -e "stale/.x.wav.orvo-$$-1.part" ]

# Runs a command in a memory cgroup of its own with a limit in MiB; status 125
# when no cgroup can be made here.
run_in_memory_limit() {  # MiB, command...
    mib=$1; shift
    v1=$(sed -n 's/^[0-9]*:memory://p' /proc/self/cgroup)
    v2=$(sed -n 's/^0:://p' /proc/self/cgroup)
    if [ -n "$v1" ] && [ -d "/sys/fs/cgroup/memory$v1" ]; then
        group="/sys/fs/cgroup/memory$v1/orvo-test-$$"; limit=memory.limit_in_bytes
    elif [ -f /sys/fs/cgroup/cgroup.controllers ]; then
        group="/sys/fs/cgroup$v2/orvo-test-$$"; limit=memory.max
    else
        return 125
    fi
    mkdir "$group" 2>/dev/null || return 125
    if ! echo $((mib * 1024 * 1024)) > "$group/$limit" 2>/dev/null; then rmdir "$group"; return 125; fi
    sh -c 'echo $$ > "$1/cgroup.procs" && shift && exec "$@"' sh "$group" "$@"; code=$?
    rmdir "$group" 2>/dev/null
    return $code
}

# Memory: a long file converts in bounded memory, and an input whose blocks
# cannot fit fails in order instead of the process being killed. (Not under
# AddressSanitizer, which reserves memory and address space of its own.)
if ! nm "$tool" 2>/dev/null | grep -q "__asan_init\|__tsan_init"; then
    mkdir -p mem memout
    sox -n -r 48000 -b 24 -c 2 mem/long.wav synth 600 sine 440 gain -6
    run_in_memory_limit 160 "$tool" -o memout mem/long.wav >/dev/null 2>err; status=$?
    if [ "$status" -eq 125 ]; then
        echo "note: no memory cgroup can be made here; the 160 MiB run is left out" >&2
    else
        check "160 MiB: converted, not killed" status_is 0
        check "160 MiB: whole output" size_is memout/long.wav $((44 + 600 * 44100 * 4))
    fi
    # One second of audio claimed at 1 Hz: each input block becomes 722 million frames.
    sox -n -r 8000 -b 16 -c 1 mem/slow.wav synth 2.5 sine 440
    python3 - mem/slow.wav <<'PY'
import struct, sys
with open(sys.argv[1], "r+b") as f:
    f.seek(24); f.write(struct.pack("<II", 1, 2))
PY
    (ulimit -v 1048576; "$tool" -o memout mem/slow.wav >/dev/null 2>err); status=$?
    check "blocks beyond the memory: failure status, not killed" status_is 1
    check "blocks beyond the memory: reported" grep -q "^Converted sample size too large$" err
    check "blocks beyond the memory: no output" [ ! -e memout/slow.wav ]
fi

# Several files at once: the same bytes, the same report, the same names map,
# in queue order, as one at a time.
mkdir -p many
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
    sox -n -r $((8000 * (i % 6 + 1))) -b 16 -c $((i % 3 + 1)) "many/Tom $i.wav" synth 0.$((i % 9 + 1)) sine $((100 * i)) gain -3
done
echo "not audio" > "many/Tom 5b.wav"
mkdir -p jobs1 jobs2
"$tool" --jobs 1 --names-map map1.csv -o jobs1 many >report1 2>err1; status1=$?
"$tool" --jobs 2 --names-map map2.csv -o jobs2 many >report2 2>err2; status2=$?
check "jobs: same status" [ "$status1" -eq 1 ] && [ "$status2" -eq 1 ]
check "jobs: same outputs" diff -r jobs1 jobs2
check "jobs: every file converted" [ "$(ls jobs1 | wc -l)" -eq 12 ]
check "jobs: same report" [ "$(sed s/jobs2/jobs1/g report2)" = "$(cat report1)" ]
check "jobs: same errors" [ "$(sed s/jobs2/jobs1/g err2)" = "$(cat err1)" ]
check "jobs: same names map" cmp -s map1.csv map2.csv
check "names map: a line per input and a heading" [ "$(wc -l < map1.csv)" -eq 14 ]
check "names map: a failure with its reason" grep -q "^$work/many/Tom 5b.wav,.*,failed,Error: $work/many/Tom 5b.wav can not be opened,Tom5b.wav$" map1.csv
"$tool" --quiet --overwrite -o jobs1 many >quiet.out 2>quiet.err; status=$?
check "quiet: nothing on standard output" [ ! -s quiet.out ]
check "quiet: the failure still reported" grep -q "can not be opened" quiet.err
for bad in "--jobs 0" "--jobs x" "-j"; do
    # shellcheck disable=SC2086
    "$tool" $bad -o out in >/dev/null 2>&1; status=$?
    check "usage error for '$bad'" status_is 2
done

# High quality: a 44.1 kHz 16-bit input passes through unchanged; a float
# input beyond full scale is clipped and the count reported.
mkdir -p hq hqout
sox -n -r 44100 -b 16 -c 2 hq/pass.wav synth 1.3 sine 440 sine 1200 gain -3
sox -n -r 48000 -e floating-point -b 32 -c 1 hq/loud.wav synth 0.5 sine 1000 gain +3 2>/dev/null
"$tool" --quality high -o hqout hq >hq.log 2>&1; status=$?
check "high quality: status" status_is 0
check "high quality: bit-exact passthrough" [ "$(tail -c +45 hq/pass.wav | md5sum)" = "$(tail -c +45 hqout/pass.wav | md5sum)" ]
check "high quality: 44.1 kHz output" size_is hqout/loud.wav $((44 + 22050 * 2))
check "high quality: overs counted" grep -q "loud.wav (.* samples clipped)$" hq.log
"$tool" --quality best -o hqout hq >/dev/null 2>&1; status=$?
check "usage error for --quality best" status_is 2

# A kit whose names collide within 8 characters keeps every file.
mkdir -p kit kitout
sox -n -r 44100 -b 16 -c 1 kit.wav synth 0.05 sine 300
for i in 01 02 03 04 05 06 07 08 09 10 11 12; do
    cp kit.wav "kit/Hihat Closed $i.wav"; cp kit.wav "kit/Hihat Open $i.wav"
done
for n in "Kick RR1" "Kick RR2" "Kick RR3" "Snare 1" "Snare1" "SNARE1" "Vintage Drum Machine Soft" "Vintage Drum Machine Hard" "+++"; do
    cp kit.wav "kit/$n.wav"
done
inputs=$(ls kit | wc -l)
"$tool" --overwrite --names-map kit.csv -o kitout kit >/dev/null 2>err; status=$?
check "kit: status" status_is 0
check "kit: one output per input" [ "$(ls kitout | wc -l)" -eq "$inputs" ]
check "kit: names map lists each" [ "$(grep -c ',converted,' kit.csv)" -eq "$inputs" ]
check "kit: names unique ignoring case" [ "$(cut -d, -f2 kit.csv | tail -n +2 | tr A-Z a-z | sort -u | wc -l)" -eq "$inputs" ]
check "kit: names of at most 8 characters" [ -z "$(ls kitout | sed 's/\.wav$//' | awk 'length > 8')" ]

# Shaping for the player: usage errors convert nothing; the report and the
# names map say what was done to each file.
mkdir -p shape shapeout
sox -n -r 48000 -b 16 -c 2 shape/same.wav synth 0.3 sine 200 gain -20 pad 0.5 0.5
sox -n -r 48000 -b 16 -c 2 shape/wide.wav synth 0.3 sine 200 sine 300 gain -20
sox -n -r 48000 -b 16 -c 2 shape/quiet.wav synth 0.3 sine 200 gain -100
for bad in "--normalize 0.5" "--normalize=+1" "--trim 3" "--mono stereo" "--mono" "--mono-threshold 0" "--normalize loud"; do
    # shellcheck disable=SC2086
    "$tool" -o shapeout $bad shape >/dev/null 2>err; status=$?
    check "usage error for '$bad'" status_is 2
    check "nothing converted for '$bad'" [ -z "$(ls shapeout)" ]
done
"$tool" -o shapeout --mono auto --normalize -0.3 --trim -60 --names-map shape.csv shape >log 2>err; status=$?
check "shaped: status" status_is 0
check "shaped: made mono and trimmed" grep -q "same.wav -> $work/shapeout/same.wav (made mono, +[0-9.]* dB, trimmed 21830 + 21168 frames)$" log
check "shaped: kept stereo" grep -q "wide.wav (+[0-9.]* dB)$" log
check "shaped: silent file warned" grep -q "quiet.wav -> .*(silent throughout.*)$" log
check "shaped: map columns" grep -q "^input,output,outcome,reason,path,mono,gain_db,trimmed_start,trimmed_end$" shape.csv
check "shaped: map of the mono file" grep -q "^$work/shape/same.wav,same.wav,converted,,same.wav,yes,[0-9.]*,21830,21168$" shape.csv
check "shaped: map of the silent file" grep -q "^$work/shape/quiet.wav,quiet.wav,converted,silent throughout,quiet.wav,no,[0-9.]*,0,0$" shape.csv
check "shaped: mono output" [ "$(soxi -c shapeout/same.wav)" -eq 1 ]
check "shaped: silent file kept whole" [ "$(soxi -s shapeout/quiet.wav)" -eq 13230 ]
"$tool" -o shapeout --overwrite --mono left --names-map left.csv shape/wide.wav >/dev/null 2>&1; status=$?
check "left: status" status_is 0
check "left: only the mono column filled" grep -q "^$work/shape/wide.wav,wide.wav,converted,,wide.wav,yes,,,$" left.csv

# Names in other scripts spelled in ASCII on request, and as they are without it.
mkdir -p scripts scriptsout
for n in "Café Grün" "キック01" "🥁crash" "🥁"; do
    cp kit.wav "scripts/$n.wav"
done
"$tool" --ascii-names --overwrite -o scriptsout scripts >/dev/null 2>err; status=$?
check "ascii names: status" status_is 0
check "ascii names: transliterated" [ "$(ls scriptsout | LC_ALL=C sort | tr '\n' ' ')" = "CafeGrun.wav Sample.wav crash.wav kikku01.wav " ]
"$tool" --dry-run -o scriptsout scripts >list; status=$?
check "ascii names: off by default" [ "$(cut -f2 list | LC_ALL=C sort | tr '\n' ' ')" = "CaféGrün.wav キック01.wav 🥁.wav 🥁crash.wav " ]

finish
