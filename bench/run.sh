#!/bin/sh
# Benchmark (not a test): orvo-convert beside ffmpeg and sox doing the same
# job, every figure printed in one run, as ratios with the goals beside them.
#   - speed: a 10-minute 48 kHz 24-bit stereo input as WAV, FLAC and MP3;
#     --quality high beside sox's very high quality with dither; 200
#     one-second files with --jobs 1 and --jobs 2;
#   - memory: the peak for the 10-minute WAV, and for a 1-minute and a
#     60-minute one, which should be the same;
#   - shaping: the 200 files with --mono auto --normalize -0.3 --trim -60
#     beside the plain batch, and its peak for 1 and 60 minutes;
#   - quality of both modes (and of ffmpeg and sox) on tones placed on
#     transform bins: the level of 20 kHz from 96 kHz, what a 30 kHz tone from
#     96 kHz leaves behind, SINAD at 1 and 10 kHz from 48 and 96 kHz.
#   ORVO_CONVERT    the binary (default: build/release/bin/orvo-convert, built if missing)
#   ORVO_BENCH_DIR  scratch folder for inputs and outputs (default: a temporary one)
#   ORVO_BENCH_RUNS runs of each timed conversion, the fastest counted (default 3)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${ORVO_CONVERT:-$root/build/release/bin/orvo-convert}
python=/usr/bin/python3

if [ ! -x "$tool" ]; then
    cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$root/build/release" -j"$(nproc)" --target orvo-convert >/dev/null
fi

work=${ORVO_BENCH_DIR:-$(mktemp -d)}
mkdir -p "$work/in" "$work/samples" "$work/out" "$work/tones"
cd "$work"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
runs=${ORVO_BENCH_RUNS:-3}

echo "Making the reference inputs in $work ..." >&2
[ -f in/long.wav ] || sox -n -r 48000 -b 24 -c 2 in/long.wav synth 600 sine 100-8000 sine 5000-300 gain -6
[ -f in/long.flac ] || sox in/long.wav in/long.flac
[ -f in/long.mp3 ] || ff -i in/long.wav -c:a libmp3lame -b:a 192k in/long.mp3
[ -f in/minute.wav ] || sox -n -r 48000 -b 24 -c 2 in/minute.wav synth 60 sine 440 gain -6
[ -f in/hour.wav ] || sox -n -r 48000 -b 24 -c 2 in/hour.wav synth 3600 sine 440 gain -6
if [ "$(ls samples | wc -l)" -ne 200 ]; then
    i=0
    while [ $i -lt 200 ]; do
        sox -n -r 48000 -b 24 -c 2 "samples/s$i.wav" synth 1 sine $((200 + i * 10)) gain -6
        i=$((i + 1))
    done
fi

# "wall-seconds peak-KiB" of one run.
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1
    cat "$work/time.txt"
}

# The fastest of $runs runs and the largest peak, so that other work on the
# machine weighs less.
measure_best() {
    i=0
    while [ $i -lt "$runs" ]; do
        rm -rf out && mkdir out
        measure "$@"
        i=$((i + 1))
    done | awk 'NR == 1 || $1 < w { w = $1 } $2 > m { m = $2 } END { print w, m }'
}

wall() { echo "$1" | cut -d' ' -f1; }
peak() { echo "$1" | awk '{ printf "%.1f", $2 / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

row() {  # case, tool, "wall peak"
    printf "%-22s %-26s %8.2f s %9s MiB\n" "$1" "$2" "$(wall "$3")" "$(peak "$3")"
}

echo
echo "== Speed and memory (fastest of $runs)"
printf "%-22s %-26s %10s %13s\n" "input" "tool" "wall" "peak"
goals=""
for input in long.wav long.flac long.mp3; do
    orvo=$(measure_best "$tool" -q -o out "in/$input")
    ffres=$(measure_best ffmpeg -nostdin -y -i "in/$input" -ar 44100 -c:a pcm_s16le out/ffmpeg.wav)
    soxres=$(measure_best sox "in/$input" -r 44100 -b 16 out/sox.wav)
    row "10 min $input" "orvo-convert" "$orvo"
    row "10 min $input" "ffmpeg" "$ffres"
    row "10 min $input" "sox" "$soxres"
    goals="$goals$(printf '%-40s %6s   (goal <= 0.80, aim 0.50)' "$input: orvo / ffmpeg time" "$(ratio "$(wall "$orvo")" "$(wall "$ffres")")")
"
    [ "$input" = long.wav ] && wavPeak=$(peak "$orvo")
done

high=$(measure_best "$tool" -q --quality high -o out in/long.wav)
soxv=$(measure_best sox in/long.wav -b 16 out/sox.wav rate -v 44100 dither)
row "10 min long.wav" "orvo-convert --quality high" "$high"
row "10 min long.wav" "sox rate -v dither" "$soxv"
goals="$goals$(printf '%-40s %6s   (goal <= 1.00)' "high quality: orvo / sox -v time" "$(ratio "$(wall "$high")" "$(wall "$soxv")")")
"

jobs1=$(measure_best "$tool" -q --jobs 1 -o out samples)
jobs2=$(measure_best "$tool" -q --jobs 2 -o out samples)
ffeach=$(measure sh -c 'for f in samples/*.wav; do ffmpeg -nostdin -loglevel error -y -i "$f" -ar 44100 -c:a pcm_s16le "out/ff-$(basename "$f")"; done')
row "200 x 1 s" "orvo-convert --jobs 1" "$jobs1"
row "200 x 1 s" "orvo-convert --jobs 2" "$jobs2"
row "200 x 1 s" "ffmpeg, one per file" "$ffeach"
goals="$goals$(printf '%-40s %6s   (goal >= 1.70)' "200 files: --jobs 1 / --jobs 2 time" "$(ratio "$(wall "$jobs1")" "$(wall "$jobs2")")")
"

minute=$(measure_best "$tool" -q -o out in/minute.wav)
hour=$(measure "$tool" -q -o out in/hour.wav)
row "1 min 48k 24-bit" "orvo-convert" "$minute"
row "60 min 48k 24-bit" "orvo-convert" "$hour"

shaping="--mono auto --normalize -0.3 --trim -60"
# shellcheck disable=SC2086
shaped=$(measure_best "$tool" -q --jobs 1 $shaping -o out samples)
# shellcheck disable=SC2086
shapedMinute=$(measure_best "$tool" -q $shaping -o out in/minute.wav)
# shellcheck disable=SC2086
shapedHour=$(measure "$tool" -q $shaping -o out in/hour.wav)
row "200 x 1 s" "--jobs 1 + shaping" "$shaped"
row "1 min 48k 24-bit" "orvo-convert + shaping" "$shapedMinute"
row "60 min 48k 24-bit" "orvo-convert + shaping" "$shapedHour"
goals="$goals$(printf '%-40s %6s   (goal <= 1.30)' "200 files: shaping / plain time" "$(ratio "$(wall "$shaped")" "$(wall "$jobs1")")")
$(printf '%-40s %6s   (goal <= 1.00)' "shaping: peak memory 60 min / 1 min" "$(ratio "$(peak "$shapedHour")" "$(peak "$shapedMinute")")")
"
goals="$goals$(printf '%-40s %6s   (goal <= 64 MiB)' "10 min WAV: peak memory MiB" "$wavPeak")
$(printf '%-40s %6s   (goal <= 1.00)' "peak memory: 60 min / 1 min" "$(ratio "$(peak "$hour")" "$(peak "$minute")")")
"

echo
echo "== Quality (tones of -1 dBFS, 16-bit output)"
amp=0.891251   # -1 dBFS
tone() {  # rate frequency -> file
    f="tones/t$1-$2.wav"
    # The rate before -n: the tone is made at that rate, not made at 48 kHz and resampled.
    [ -f "$f" ] || sox -r "$1" -n -e floating-point -b 32 -c 1 "$f" synth 2 sine "$2" gain -1
    echo "$f"
}
convert_with() {  # way input output
    rm -rf one && mkdir one
    case "$1" in
        device) "$tool" -q -o one "$2" && mv one/*.wav "$3" ;;
        high) "$tool" -q --quality high -o one "$2" && mv one/*.wav "$3" ;;
        ffmpeg) ff -i "$2" -ar 44100 -c:a pcm_s16le "$3" ;;
        sox) sox "$2" -b 16 "$3" rate -v 44100 dither ;;
    esac
}
printf "%-14s %-32s %10s %10s %14s\n" "tool" "case" "level dB" "SINAD dB" "other dBFS"
for way in device high ffmpeg sox; do
    for c in "96000 20000" "96000 30000" "48000 1000" "48000 10000" "96000 1000" "96000 10000"; do
        set -- $c
        rm -rf out && mkdir out
        convert_with "$way" "$(tone "$1" "$2")" out/q.wav
        result=$($python "$root/bench/quality.py" out/q.wav "$2" "$amp")
        set -- $1 $2 $result
        printf "%-14s %-32s %10s %10s %14s\n" "$way" "$2 Hz from $1 Hz" "$3" "$4" "$5"
        if [ "$way" = high ]; then
            case "$1-$2" in
                96000-20000) goals="$goals$(printf '%-40s %6s   (goal within 0.10 dB)' "high: 20 kHz from 96 kHz, level dB" "$3")
" ;;
                96000-30000) goals="$goals$(printf '%-40s %6s   (goal <= -95 dBFS)' "high: 30 kHz from 96 kHz, strongest bin" "$5")
" ;;
                *) goals="$goals$(printf '%-40s %6s   (goal >= 87 dB)' "high: SINAD $2 Hz from $1 Hz" "$4")
" ;;
            esac
        fi
    done
done

echo
echo "== Goals"
printf '%s' "$goals"
