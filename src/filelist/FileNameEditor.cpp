#include "filelist/FileNameEditor.h"

#include "filelist/DragDropTableModel.h"
#include "filelist/FileInputFilter.h"
#include "filelist/FileQueue.h"

namespace
{
    const juce::Colour refusedNameColour (0xffc00000);
}

FileNameEditor::FileNameEditor (DragDropTableModel& ownerModel)
    : owner (ownerModel)
{
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId })
        editor.setColour (id, juce::Colours::transparentWhite);

    editor.setInputFilter (new FileInputFilter(), true);
    addAndMakeVisible (editor);
    editor.addListener (this);
}

FileNameEditor::~FileNameEditor() = default;

void FileNameEditor::resized()
{
    editor.setBoundsInset (juce::BorderSize<int> (2));
}

// The editor keeps the text colour that was current when its text was set, and
// the model sets the first name before the table adds this cell to its row,
// where the window's look applies. Without this the first name would stay in
// the framework's default text colour, white on the white panel.
void FileNameEditor::parentHierarchyChanged()
{
    takeTextColourFromLook();
}

void FileNameEditor::lookAndFeelChanged()
{
    takeTextColourFromLook();
}

void FileNameEditor::takeTextColourFromLook()
{
    editor.applyColourToAllText (showingRefusedName ? refusedNameColour
                                                    : editor.findColour (juce::TextEditor::textColourId),
                                 true);
}

void FileNameEditor::showRefusal (bool refused)
{
    if (refused == showingRefusedName)
        return;

    showingRefusedName = refused;
    takeTextColourFromLook();
}

void FileNameEditor::showName (const juce::String& name)
{
    // The colour first: text that is set takes the editor's current colour.
    // No change message: a name shown is not an edit, and by the time the
    // message came the queue may have renamed this entry (a drop still
    // arriving) or moved another into this row (a batch).
    showRefusal (false);
    editor.setText (name, false);
}

void FileNameEditor::endEdit()
{
    if (showingRefusedName)
        showName (owner.getOutputName (row));
}

void FileNameEditor::textEditorReturnKeyPressed (juce::TextEditor&)  { endEdit(); }
void FileNameEditor::textEditorEscapeKeyPressed (juce::TextEditor&)  { endEdit(); }
void FileNameEditor::textEditorFocusLost (juce::TextEditor&)         { endEdit(); }

void FileNameEditor::textEditorTextChanged (juce::TextEditor&)
{
    // During a batch the editor takes no input, so a change can only come from
    // a refresh, and its row may already stand for another entry: the worker
    // takes entries while this message waits. Writing it back would give that
    // entry the previous entry's name.
    if (owner.isConverting)
        return;

    const auto text = editor.getText();

    // Nothing usable left (deleted, or only removed characters): the name comes back at once.
    if (FileQueue::makeLegalName (text).isEmpty())
    {
        showName (owner.getOutputName (row));
        return;
    }

    // An accepted name is put back in its stored form by the refresh that the queue's notification causes.
    showRefusal (! owner.fileQueue->setOutputName (row, text));
}
