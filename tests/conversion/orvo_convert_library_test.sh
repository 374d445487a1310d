#!/bin/sh
# orvo-convert on a library of folders put on a card again and again: kept
# folders, names that stay through the names map, only what changed with
# --update, the room check, and the inputs it refuses before converting.
#   orvo_convert_library_test.sh PATH-TO-orvo-convert
set -u
tool=$1
work=$(mktemp -d)
trap 'for m in small ro; do umount "$work/$m" 2>/dev/null; done; rm -rf "$work"' EXIT
cd "$work"
. "$(cd "$(dirname "$0")" && pwd)/shell_test_lib.sh"
lacks() { ! grep -q "$@"; }
unchanged() { ls -lR --time-style=full-iso card > card.now; cmp -s card.before card.now; }

# Each input's output path in a names map, as "input<TAB>path" lines, sorted.
paths_of() {
    python3 - "$1" <<'PY'
import csv, sys
for row in sorted(csv.DictReader(open(sys.argv[1], newline=""), strict=True), key=lambda r: r["input"]):
    print(row["input"] + "\t" + row["path"])
PY
}

# Kits whose file names collide across folders and within 8 characters,
# folder names that collide within 8 characters and only in case, and a name
# that a spreadsheet would take for a formula.
sox -n -r 22050 -b 16 -c 1 one.wav synth 0.01 sine 440
for f in "Acoustic Kit/Kick.wav" "Acoustic Kit/Snare 1.wav" "Acoustic Kit/Snare1.wav" "Acoustic Kit/Room/Kick.wav" \
         "Electronic Kit/Kick.wav" "Electronic Kit/Hihat Closed 01.wav" "Electronic Kit/Hihat Closed 02.wav" \
         "Vintage Drum Machine Soft/Kick.wav" "Vintage Drum Machine Hard/Kick.wav" "Toms/Tom.wav" "toms/Tom.wav" \
         "FX/-rise.wav"; do
    mkdir -p "lib/$(dirname "$f")"
    cp one.wav "lib/$f"
done
mkdir card

"$tool" --keep-folders --names-map map.csv -o card lib >report 2>err; status=$?
check "library: status" status_is 0
check "library: one output per input" [ "$(find card -name '*.wav' | wc -l)" -eq 12 ]
check "library: the dropped folder on top" [ -d card/lib ]
check "library: plain names kept in their own folders" \
    [ -f card/lib/Acoustic/Kick.wav ] && [ -f card/lib/Electron/Kick.wav ] && [ -f card/lib/Acoustic/Room/Kick.wav ]
check "library: names of at most 8 characters" \
    [ -z "$(find card -mindepth 1 | sed 's|^card/||; s|\.wav$||' | tr / '\n' | awk 'length > 8')" ]
check "library: folders unique ignoring case" [ -z "$(find card -type d | tr a-z A-Z | sort | uniq -d)" ]
check "library: four folders for four kits" [ "$(find card/lib -mindepth 1 -maxdepth 1 -type d -name '*' | wc -l)" -eq 7 ]
check "names map: heading" [ "$(head -n 1 map.csv)" = "input,output,outcome,reason,path" ]
check "names map: the output's path" grep -qx "$work/lib/Acoustic Kit/Room/Kick.wav,Kick.wav,converted,,lib/Acoustic/Room/Kick.wav" map.csv
check "names map: a formula-like name kept as text" grep -qx "$work/lib/FX/-rise.wav,\"'-rise.wav\",converted,,lib/FX/-rise.wav" map.csv
check "names map: no temporary file left" [ -z "$(ls -A | grep '\.part$')" ]

# A file added whose plain name collides with one given before, one removed,
# one touched: only the new and the touched are converted, and no name given
# before changes.
paths_of map.csv > paths1
hour_ago=$(($(date +%s) - 3600)); two_hours_ago=$((hour_ago - 3600))
find lib -type f -exec touch -d "@$two_hours_ago" {} +
find card -type f -exec touch -d "@$hour_ago" {} +
sox one.wav "lib/Electronic Kit/Kick.flac"
rm "lib/Toms/Tom.wav"
touch "lib/Acoustic Kit/Snare1.wav"
"$tool" --keep-folders --names-map map.csv --update -o card lib >report2 2>err2; status=$?
check "update: status" status_is 0
check "update: the new and the touched converted" [ "$(grep -c '^Converted' report2)" -eq 2 ]
check "update: the touched one among them" grep -q "^Converted $work/lib/Acoustic Kit/Snare1.wav -> " report2
check "update: the rest up to date" [ "$(grep -c '^Up to date' report2)" -eq 10 ]
check "update: counted apart" grep -qx "2 converted, 10 up to date, 0 skipped, 0 failed" err2
paths_of map.csv > paths2
check "update: every name given before stays" [ -z "$(grep -v 'lib/Toms/Tom.wav' paths1 | grep -vxFf paths2)" ]
check "update: the new file beside them" grep -q "Kick.flac	lib/Electron/" paths2
check "update: the new file named around them" lacks "Kick.flac	lib/Electron/Kick.wav" paths2
check "update: the removed input left the map" lacks "/lib/Toms/Tom.wav" map.csv
check "update: up to date in the map" [ "$(grep -c ',up to date,' map.csv)" -eq 10 ]

"$tool" --keep-folders --names-map map.csv --update --dry-run -o card lib >list; status=$?
check "dry run: every output up to date" [ "$(grep -c '	up to date$' list)" -eq 12 ]
check "dry run: paths below the output folder" grep -q "^$work/lib/Acoustic Kit/Room/Kick.wav	lib/Acoustic/Room/Kick.wav	up to date$" list

# An output that the map says was made from another input (gone now) is
# converted again, however new it is.
sox one.wav lib/FX/-rise.aiff
touch -d "@$two_hours_ago" lib/FX/-rise.aiff
rm lib/FX/-rise.wav
"$tool" --keep-folders --names-map map.csv --update -o card lib >report3 2>err3; status=$?
check "another input: converted again" grep -q "^Converted $work/lib/FX/-rise.aiff -> $work/card/lib/FX/-rise.wav$" report3
check "another input: nothing else" grep -qx "1 converted, 11 up to date, 0 skipped, 0 failed" err3

# An interrupted run leaves the map as it was.
mkdir -p lib/Long
sox -n -r 48000 -b 16 -c 2 lib/Long/long.wav synth 600 sine 440 gain -6
cp map.csv map.before
signal_while_reading INT long.wav "$tool" --keep-folders --names-map map.csv --update -o card lib
check "interrupted: status" status_is 130
check "interrupted: the map as it was" cmp -s map.before map.csv
check "interrupted: no temporary map left" [ -z "$(ls -A | grep '\.part$')" ]
rm -r lib/Long

# Two inputs that the map gives one output: the later gets a new name, said.
python3 - map.csv <<'PY'
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="")))
soft = next(r for r in rows if r[0].endswith("Soft/Kick.wav"))
hard = next(r for r in rows if r[0].endswith("Hard/Kick.wav"))
hard[4] = soft[4]
with open(sys.argv[1], "w", newline="") as f:
    csv.writer(f, lineterminator="\n").writerows(rows)
PY
"$tool" --keep-folders --names-map map.csv --update -o card lib >report4 2>err4; status=$?
check "one output twice: status" status_is 0
check "one output twice: said" grep -q "gives .* to $work/lib/Vintage Drum Machine Soft/Kick.wav, which line [0-9]* gives to $work/lib/Vintage Drum Machine Hard/Kick.wav: $work/lib/Vintage Drum Machine Soft/Kick.wav gets a new name$" err4
check "one output twice: two outputs" [ "$(paths_of map.csv | grep -c 'Vintage Drum Machine .*/Kick.wav')" -eq 2 ] \
    && [ "$(paths_of map.csv | grep 'Vintage Drum Machine .*/Kick.wav' | cut -f2 | sort -u | wc -l)" -eq 2 ]

# Refused before anything is converted: a names map that is not ours or is
# damaged, a map that the batch reads or writes, a dropped folder that holds
# or is inside the output folder.
ls -lR --time-style=full-iso card > card.before
cp map.csv good.csv
printf '%s\n' "$work/lib/x.wav,X.wav,converted,,\"X.wav" >> map.csv
"$tool" --keep-folders --names-map map.csv --update -o card lib >/dev/null 2>err; status=$?
check "damaged map: usage error" status_is 2
check "damaged map: its line" grep -q "^orvo-convert: the names map $work/map.csv is refused, line $(wc -l < map.csv): a quoted field is not closed; nothing converted$" err
check "damaged map: nothing converted" unchanged
check "damaged map: kept as it was" [ "$(tail -n 1 map.csv)" = "$work/lib/x.wav,X.wav,converted,,\"X.wav" ]
printf 'name,size\nKick.wav,12\n' > foreign.csv
for args in "--names-map foreign.csv -o card lib" "--names-map card -o card lib" "--names-map lib/FX/-rise.aiff -o card lib" \
            "-o card/lib card/lib" "-o lib/Toms lib" "-o card card"; do
    # shellcheck disable=SC2086
    "$tool" --keep-folders $args >/dev/null 2>err; status=$?
    check "refused: $args" status_is 2
    check "refused: $args, nothing converted" unchanged
done
"$tool" --names-map foreign.csv -o card lib >/dev/null 2>err
check "foreign map: said" grep -q "line 1: not a names map" err
"$tool" --names-map card -o card lib >/dev/null 2>err
check "map a folder: said" grep -q "^orvo-convert: the names map $work/card is a folder; nothing converted$" err
"$tool" --names-map lib/FX/-rise.aiff -o card lib >/dev/null 2>err
check "map an input: said" grep -q "is an input of the batch; nothing converted$" err
"$tool" -o lib/Toms lib >/dev/null 2>err
check "output folder inside the dropped folder: said" grep -q "^Error: $work/lib holds the output folder $work/lib/Toms: the batch would read its own outputs; nothing converted$" err

# A folder that exists in the output folder in another case is not written beside.
mkdir -p card2/LIB
"$tool" --keep-folders -o card2 lib >/dev/null 2>err; status=$?
check "folder in another case: failure status" status_is 1
check "folder in another case: said" grep -q "^would be the same name on the card as $work/card2/LIB, which differs only in case$" err
check "folder in another case: nothing beside it" [ "$(ls card2)" = LIB ] && [ -z "$(ls card2/LIB)" ]

# A small file system: the room check refuses the batch before its first file;
# a read-only one is refused as such.
mkdir -p small ro
if mount -t tmpfs -o size=48k orvo-small small 2>/dev/null; then
    "$tool" --keep-folders -o small lib >/dev/null 2>err; status=$?
    check "no room: failure status" status_is 1
    check "no room: said with the folder" grep -q "^Error: not enough room in $work/small$" err
    check "no room: needed and free" grep -q "^[0-9.]* KiB needed, 48.0 KiB free$" err
    check "no room: nothing written" [ -z "$(ls -A small)" ]
    mount -t tmpfs -o size=1m,ro orvo-ro ro
    "$tool" -o ro lib >/dev/null 2>err; status=$?
    check "read-only: failure status" status_is 1
    check "read-only: said" grep -q "^Error: $work/ro$" err && grep -q "^is on a read-only file system$" err
fi

finish
