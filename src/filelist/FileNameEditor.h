#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DragDropTableModel;

/** The output-name cell in column 3 of a file table row: a borderless text
    editor whose every change goes straight to the queue. The queue holds the
    name; the table refresh puts the stored form back into the editor.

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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileNameEditor)
};
