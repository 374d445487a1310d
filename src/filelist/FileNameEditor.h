#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DragDropTableModel;

/** The output-name cell in column 3 of a file table row: a borderless text
    editor whose every change goes straight to the queue. The queue holds the
    name; the table refresh puts the stored form back into the editor.

    A name the queue refuses (another entry has it, or it is reserved) is not
    stored: the editor shows it in red, so that the user sees at once that it
    does not stand and may type on ("Snare" on the way to "Snare2" while
    another entry is "Snare"), and puts the stored name back when the edit
    ends (Return, Escape, focus lost) or the table is refreshed. */
class FileNameEditor : public juce::Component,
                       public juce::TextEditor::Listener
{
public:
    explicit FileNameEditor (DragDropTableModel& owner);
    ~FileNameEditor() override;

    void resized() override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    /** Shows a stored name, ending any refused edit; called by the table model. */
    void showName (const juce::String& name);

    /** True while the text is a name that the queue refused. */
    bool isShowingRefusedName() const noexcept  { return showingRefusedName; }

    juce::TextEditor& getTextEditor() noexcept  { return editor; }

    /** The queue index this cell stands for, set by the model at every refresh. */
    int row = 0;
    int columnId = 3;

private:
    void takeTextColourFromLook();
    void showRefusal (bool refused);
    void endEdit();

    DragDropTableModel& owner;
    juce::TextEditor editor;
    bool showingRefusedName = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileNameEditor)
};
