#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "conversion/batch/BatchOptions.h"
#include "mainscreen/CustomLook.h"

/** File > "Options…": the choices for the next batch, the same as the
    command line's options. OK keeps them, Cancel, Escape or closing the
    window leave them as they were. */
class OptionsDialog : public juce::Component
{
public:
    explicit OptionsDialog (const BatchOptions& options);
    ~OptionsDialog() override;

    /** The options as the controls show them now. */
    BatchOptions getOptions() const;

    /** Shows the dialog modally over a window; true and the new options when
        the user pressed OK. */
    static bool show (BatchOptions& options, juce::Component* over);

    void resized() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

    // The controls, for the tests.
    juce::ComboBox quality, mono;
    juce::ToggleButton keepFolders, normalize, trim, asciiNames, namesMap;
    juce::Slider normalizePeak, trimThreshold;
    juce::TextButton okButton { "OK" }, cancelButton { "Cancel" };

    static constexpr int dialogWidth = 460, dialogHeight = 330;

private:
    void updateEnablement();
    void close (int result);

    juce::Label qualityLabel, monoLabel;
    CustomLook look;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsDialog)
};
