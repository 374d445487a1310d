#pragma once

#include "conversion/FileConverter.h"
#include "conversion/shaping/SignalOptions.h"

/** What the user chose for the next batch in the window: the same choices as
    orvo-convert's options. The defaults convert exactly as the window always
    has. */
struct BatchOptions
{
    enum class Mono { off, automatic, mix, left, right };

    FileConverter::Quality quality = FileConverter::Quality::device;
    bool keepFolders = false;
    Mono mono = Mono::off;
    bool normalize = false;
    double normalizePeakDb = -0.3;
    bool trim = false;
    double trimThresholdDb = -60.0;
    bool asciiNames = false;
    bool namesMapInOutputFolder = false;

    // The ranges that a value must be in; the command refuses the same.
    static constexpr double minNormalizePeakDb = SignalOptions::minNormaliseDb, maxNormalizePeakDb = SignalOptions::maxNormaliseDb;
    static constexpr double minTrimThresholdDb = SignalOptions::minTrimDb, maxTrimThresholdDb = SignalOptions::maxTrimDb;

    /** The file that the names map is kept in, in the output folder. */
    static constexpr const char* namesMapFileName = "names-map.csv";

    bool isDefault() const noexcept   { return *this == BatchOptions(); }

    /** The choices that shape the signal, as the batch step takes them. */
    SignalOptions getSignalOptions() const noexcept
    {
        SignalOptions signal;

        switch (mono)
        {
            case Mono::off:       signal.mono = SignalOptions::Mono::keep; break;
            case Mono::automatic: signal.mono = SignalOptions::Mono::automatic; break;
            case Mono::mix:       signal.mono = SignalOptions::Mono::mix; break;
            case Mono::left:      signal.mono = SignalOptions::Mono::left; break;
            case Mono::right:     signal.mono = SignalOptions::Mono::right; break;
        }

        signal.normalise = normalize;
        signal.normaliseDb = normalizePeakDb;
        signal.trim = trim;
        signal.trimDb = trimThresholdDb;
        return signal;
    }

    bool operator== (const BatchOptions& other) const noexcept
    {
        return quality == other.quality && keepFolders == other.keepFolders && mono == other.mono
            && normalize == other.normalize && normalizePeakDb == other.normalizePeakDb
            && trim == other.trim && trimThresholdDb == other.trimThresholdDb
            && asciiNames == other.asciiNames && namesMapInOutputFolder == other.namesMapInOutputFolder;
    }

    bool operator!= (const BatchOptions& other) const noexcept   { return ! operator== (other); }
};
