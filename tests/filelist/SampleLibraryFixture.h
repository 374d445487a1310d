/*
 * Builds a fixed, deterministic list of folders, each holding a path and the file names it
 * contains, for the allocation test to name folder by folder and then all together as one flat
 * list. make() starts every folder with the add helper and fills it, mostly through the series
 * helper, which appends numbered names. The groups cover the usual collision patterns: series,
 * round robins, note and velocity grids, shared long prefixes, and names repeated across folders.
 * The test expects more than 300 names, and counters on no more than one name in a hundred when
 * named by folder.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The file names (without extension) of a sample library as people keep
    them: kits, instruments sampled note by note, effects, prompts and loops,
    one folder each, with the usual series, round robins, velocity layers,
    words that differ after a long shared prefix, and the same names again
    in other folders. Several hundred names, the same on every run. */
struct SampleLibraryFixture
{
    // One folder of the library. Its names are allocated together as one request list, so only
    // names inside the same folder compete with each other.
    struct Folder
    {
        juce::String path;
        juce::StringArray names;
    };

    // Returns a new vector on each call. The folder order and the name order inside each folder
    // are fixed, so every run sees the same input.
    static std::vector<Folder> make()
    {
        std::vector<Folder> folders;

        // Appends one name per number from first to last, padded with leading zeros to at least
        // the given number of digits. For example, prefix "Kick ", 1 to 3 and 2 digits give "Kick
        // 01", "Kick 02" and "Kick 03". Padding never shortens a longer number: with 1 digit, 12
        // stays "12".
        const auto series = [] (juce::StringArray& names, const juce::String& prefix, int first, int last, int digits,
                                const juce::String& suffix = {})
        {
            for (int i = first; i <= last; ++i)
                names.add (prefix + juce::String (i).paddedLeft ('0', digits) + suffix);
        };

        // Returns a reference into the vector's last element. The next push_back may reallocate
        // and leave that reference dangling. So each block below finishes with its own n before
        // the next block calls add again.
        const auto add = [&folders] (const juce::String& path) -> juce::StringArray&
        {
            folders.push_back ({ path, {} });
            return folders.back().names;
        };

        {
            auto& n = add ("Drums/Acoustic Kit");
            // The eight kicks and three sub kicks share the stem "Kick", so plain names alike at
            // the start must be told apart by the word "Sub".
            series (n, "Kick ", 1, 8, 2);
            series (n, "Kick Sub ", 1, 3, 2);
            series (n, "Snare Center ", 1, 6, 2);
            series (n, "Snare Edge ", 1, 4, 2);
            series (n, "Snare Rim ", 1, 3, 2);
            // "Snare Rim" and "Snare Rimshot" shorten to the same start. The allocation test
            // expects such stems to be told apart by the word that differs.
            series (n, "Snare Rimshot ", 1, 3, 2);
            series (n, "Hihat Closed ", 1, 10, 2);
            series (n, "Hihat Open ", 1, 5, 2);
            series (n, "Hihat Pedal ", 1, 3, 2);
            series (n, "Hihat Half Open ", 1, 2, 2);
            series (n, "Tom Hi ", 1, 3, 2);
            series (n, "Tom Mid ", 1, 3, 2);
            series (n, "Tom Low ", 1, 3, 2);
            series (n, "Tom Floor ", 1, 2, 2);
            n.addArray ({ "Snare Flam", "Snare Roll", "Crash 16in", "Crash 18in", "Crash 18in Choke", "Ride Bell",
                          "Ride Bow", "Ride Edge", "China 18in", "Splash 10in" });
        }
        {
            auto& n = add ("Drums/808");
            // Each name gets the prefix "808 ", so every plain name in this folder starts alike.
            for (auto* s : { "Kick Long", "Kick Short", "Kick Punchy", "Kick Distorted", "Snare", "Snare Tight", "Clap",
                             "Clap Reverse", "Cowbell", "Hat Closed", "Hat Open", "Tom High", "Tom Mid", "Tom Low",
                             "Conga High", "Conga Mid", "Conga Low", "Rimshot", "Cymbal", "Maracas", "Claves" })
                n.add (juce::String ("808 ") + s);
        }
        {
            auto& n = add ("Drums/Electronic");
            series (n, "ElecKick_Hard_", 1, 4, 2);
            series (n, "ElecKick_Soft_", 1, 4, 2);
            series (n, "ElecSnare_Tight_", 1, 3, 2);
            series (n, "ElecSnare_Wide_", 1, 3, 2);
            series (n, "ElecHat_Closed_", 1, 4, 2);
            series (n, "ElecHat_Open_", 1, 2, 2);
            series (n, "ElecClap_", 1, 3, 2);
            n.addArray ({ "ElecPerc_Blip", "ElecPerc_Zap", "ElecPerc_Click", "ElecPerc_Click_Long" });
        }
        {
            auto& n = add ("Drums/Round Robin");
            // The number follows "RR" with no space, for example "Kick Deep RR1". The prefixes
            // agree in "Kick" or "Snare" and differ only in the next word.
            for (auto* s : { "Kick Deep RR", "Kick Tight RR", "Snare Ghost RR", "Snare Accent RR" })
                series (n, s, 1, 4, 1);
        }
        {
            auto& n = add ("Instruments/Piano");
            // There are 6 octaves, 4 notes and 3 layers, which gives 72 names such as
            // "Piano_D#3_mf". A sharp and its note must stay together for names to differ.
            for (int octave = 1; octave <= 6; ++octave)
                for (auto* note : { "C", "D#", "F#", "A" })
                    for (auto* layer : { "pp", "mf", "ff" })
                        n.add ("Piano_" + juce::String (note) + juce::String (octave) + "_" + layer);
        }
        {
            auto& n = add ("Instruments/Strings");
            // Three articulations times six notes give 18 names, all starting "Strings_". They
            // differ only after the eighth character.
            for (auto* articulation : { "Legato", "Staccato", "Pizzicato" })
                for (auto* note : { "C2", "G2", "C3", "G3", "C4", "G4" })
                    n.add (juce::String ("Strings_") + articulation + "_" + note);

            n.addArray ({ "Violin Sustain A4", "Violin Sustain E5", "Violin Tremolo A4", "Violin Tremolo E5",
                          "Cello Sustain C2", "Cello Sustain G2", "Cello Pizz C2", "Cello Pizz G2" });
        }
        {
            auto& n = add ("Instruments/Bass");
            for (auto* style : { "Finger", "Pick", "Slap" })
                for (auto* note : { "E1", "A1", "D2", "G2" })
                    n.add (juce::String ("Bass ") + style + " " + note);

            series (n, "Synth Bass ", 1, 6, 2);
            n.addArray ({ "Sub Bass C1", "Sub Bass F1", "Sub Bass Long C1" });
        }
        {
            auto& n = add ("Instruments/Pads");
            // These names carry no space before the number, so "pad_warm01" is a single word.
            series (n, "pad_warm", 1, 3, 2);
            series (n, "pad_cold", 1, 3, 2);
            series (n, "pad_airy", 1, 2, 2);
            n.addArray ({ "pad_dark_long", "pad_dark_short", "pad_strings_slow", "pad_strings_fast" });
        }
        {
            auto& n = add ("Instruments/Pads Old");
            // "pad_warm01" repeats a name from "Instruments/Pads". It is unique inside its own
            // folder, so it needs no counter there, but it collides once the folders are merged
            // into one flat list.
            n.addArray ({ "pad_warm01", "pad_glass", "pad_choir" });
        }
        {
            auto& n = add ("Instruments/Guitar");
            series (n, "Acoustic Guitar Pluck ", 1, 12, 2);
            series (n, "Acoustic Guitar Strum Up ", 1, 4, 2);
            series (n, "Acoustic Guitar Strum Down ", 1, 4, 2);
            series (n, "Acoustic Grand Chord ", 1, 3, 2);
            n.addArray ({ "Electric Guitar Clean C", "Electric Guitar Clean G", "Electric Guitar Crunch C",
                          "Electric Guitar Crunch G", "Electric Guitar Feedback" });
        }
        {
            auto& n = add ("Effects/Sweeps");
            // Several names extend another name by one word, as with "riser_long" and
            // "riser_long_filtered", so both must still read apart.
            n.addArray ({ "sweep_up_quarter", "sweep_up_half", "sweep_up_full", "sweep_down_quarter", "sweep_down_half",
                          "sweep_down_full", "riser_short", "riser_long", "riser_long_filtered", "impact_big",
                          "impact_small", "impact_big_reverb" });
            series (n, "downlifter_", 1, 3, 2);
        }
        {
            auto& n = add ("Effects/Foley");
            n.addArray ({ "Door Open Wood", "Door Close Wood", "Door Open Metal", "Door Close Metal", "Glass Break Small",
                          "Glass Break Large", "Paper Crumple", "Paper Tear", "Keys Jingle" });
            series (n, "Footstep Gravel ", 1, 4, 2);
            series (n, "Footstep Wood ", 1, 4, 2);
        }
        {
            auto& n = add ("Effects/Transitions");
            series (n, "Whoosh Fast ", 1, 3, 2);
            series (n, "Whoosh Slow ", 1, 3, 2);
            n.addArray ({ "Reverse Cymbal 2 Bars", "Reverse Cymbal 4 Bars", "Tape Stop", "Tape Start",
                          "Vinyl Crackle Loop" });
        }
        {
            auto& n = add ("Voice/Prompts");
            // These names use hyphens as separators and share heads such as "menu-intro", with
            // longer variants like "menu-intro-short" that extend them.
            n.addArray ({ "menu-intro", "menu-intro-short", "menu-intro-long", "menu-outro", "menu-outro-short",
                          "menu-outro-long", "menu-select", "menu-back", "menu-confirm", "menu-cancel", "level-start",
                          "level-complete", "level-failed", "level-complete-perfect", "game-over", "game-over-short",
                          "countdown-3", "countdown-2", "countdown-1", "countdown-go" });
        }
        {
            auto& n = add ("Voice/Vocal Chops");
            series (n, "Vocal Chop Ah ", 1, 3, 2);
            series (n, "Vocal Chop Oh ", 1, 3, 2);
            series (n, "Vox Adlib ", 1, 4, 2);
            n.addArray ({ "Vocal Chop Yeah", "Vocal Chop Hey", "Vox Phrase Dry", "Vox Phrase Wet" });
        }
        {
            auto& n = add ("Loops/Breaks");
            // An unpadded series from 1 to 12, so its numbers have one or two digits.
            series (n, "Breakbeat Loop ", 1, 12, 1);
            series (n, "Drum Loop 120bpm ", 1, 4, 2);
            series (n, "Drum Loop 128bpm ", 1, 4, 2);
            n.addArray ({ "Amen Break 160bpm", "Amen Break 170bpm", "Funky Drummer 100bpm", "Think Break 95bpm" });
        }
        {
            auto& n = add ("Loops/Melodic");
            n.addArray ({ "Chord Loop Am 90bpm", "Chord Loop Dm 90bpm", "Chord Loop Em 100bpm", "Arp Loop C 128bpm",
                          "Arp Loop F 128bpm", "Bassline Loop A 124bpm", "Bassline Loop D 124bpm" });
        }
        {
            // A second kit with the first one's names: alike only across folders.
            auto& n = add ("Kits/Live Kit");
            series (n, "Kick ", 1, 4, 2);
            series (n, "Snare Center ", 1, 4, 2);
            series (n, "Hihat Closed ", 1, 4, 2);
            n.addArray ({ "Crash 16in", "Ride Bell", "Tom Hi 01", "Tom Low 01" });
        }
        {
            // Names that nothing but case or removed characters tells apart.
            auto& n = add ("Kits/Misc");
            n.addArray ({ "Clap 01", "Shaker", "SHAKER", "Tamb.Hit", "Tamb Hit", "Cabasa", "Guiro Long",
                          "Guiro Short", "Vibraslap" });
        }

        // The vector is returned by value. Callers may keep it after make() ends.
        return folders;
    }
};
