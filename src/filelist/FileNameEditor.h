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
    ends (Return, Escape, focus lost) or the table is refreshed.

    From the keyboard the cell is one stop of the table's Tab order, shown by
    a ring: Return or F2 opens its editor, Return commits and comes back to
    the cell, Escape puts back the name it had before and comes back too. A
    click goes straight into the editor, as it always has.
*/
class FileNameEditor : public juce::Component,
                       public juce::TextEditor::Listener,
                       private juce::KeyListener
{
public:
    explicit FileNameEditor (DragDropTableModel& owner);
    ~FileNameEditor() override;

    void resized() override;
    void paintOverChildren (juce::Graphics&) override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    /** Shows a stored name, ending any refused edit; called by the table model. */
    void showName (const juce::String& name);

    /** True while the text is a name that the queue refused. */
    bool isShowingRefusedName() const noexcept  { return showingRefusedName; }

    juce::TextEditor& getTextEditor() noexcept  { return editor; }

    /** What the keyboard focus stops at: the whole cell, with the editor in it. */
    juce::Component& getFocusStop() noexcept    { return focusStop; }

    /** Puts the keyboard focus into the editor with the name selected. */
    void beginEditing();

    /** The queue index this cell stands for, set by the model at every refresh. */
    int row = 0;
    int columnId = 3;

private:
    void takeTextColourFromLook();
    void showRefusal (bool refused);
    void endEditing();

    // Alt with a letter opens a menu even while a name is being typed.
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    DragDropTableModel& owner;
    // The table marks each cell component a container of its own kind, so
    // the stop that holds the editor out of the Tab order is a child.
    juce::Component focusStop;
    juce::TextEditor editor;
    juce::String nameBeforeEditing;
    bool editing = false;
    bool editingFromKeyboard = false;
    bool showingRefusedName = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileNameEditor)
};
