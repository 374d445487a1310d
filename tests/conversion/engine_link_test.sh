#!/bin/sh
# The command-line tool is built on the engine alone: its link line names no
# GUI module, artwork or display library, and its binary holds no window code.
#   engine_link_test.sh PATH-TO-orvo-convert PATH-TO-its-link.txt
set -u
tool=$1
link=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for lib in fontconfig freetype png jpeg X11 orvo_gui orvo_juce_gui orvo_resources; do
    grep -qi "$lib" "$link" && fail "the link line names $lib"
done

# Only the libraries the tool itself asks for (libavcodec brings its own).
needed=$(readelf -d "$tool" | grep NEEDED)
for lib in fontconfig freetype png jpeg X11; do
    echo "$needed" | grep -qi "$lib" && fail "the binary needs $lib"
done

symbols=$(nm -C "$tool")
for symbol in "juce::Component::" "juce::LookAndFeel" "juce::Desktop::"; do
    echo "$symbols" | grep -q "$symbol" && fail "the binary holds $symbol"
done

[ "$failures" -eq 0 ] && echo "ok: the engine alone"
[ "$failures" -eq 0 ]
