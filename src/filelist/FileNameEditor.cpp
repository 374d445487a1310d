#include "filelist/FileNameEditor.h"

#include "filelist/DragDropTableModel.h"
#include "filelist/FileInputFilter.h"
#include "filelist/FileQueue.h"
#include "mainscreen/CustomLook.h"
#include "mainscreen/FallbackTypeface.h"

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

    // Names in any script: the editor's own font, with other faces for the
    // characters it lacks.
    editor.setFont (FallbackTypeface::wrap (editor.getFont()));
    editor.setInputFilter (new FileInputFilter(), true);
    editor.addListener (this);
    editor.addKeyListener (this);

    // Tab stops at the cell, not in its editor.
    focusStop.setWantsKeyboardFocus (true);
    focusStop.setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    focusStop.addAndMakeVisible (editor);
    addAndMakeVisible (focusStop);
}

FileNameEditor::~FileNameEditor()
{
    editor.removeKeyListener (this);
}

void FileNameEditor::resized()
{
    focusStop.setBounds (getLocalBounds());
    editor.setBoundsInset (juce::BorderSize<int> (2));
}

void FileNameEditor::paintOverChildren (juce::Graphics& g)
{
    if (focusStop.hasKeyboardFocus (false) || (editingFromKeyboard && editor.hasKeyboardFocus (false)))
        CustomLook::drawFocusRing (g, getLocalBounds().toFloat());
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

bool FileNameEditor::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey || key == juce::KeyPress (juce::KeyPress::F2Key))
    {
        if (isEnabled())
            beginEditing();

        return true;
    }

    return false;
}

bool FileNameEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto modifiers = key.getModifiers();

    if (modifiers.isAltDown() && ! modifiers.isCtrlDown())
        if (auto* window = getTopLevelComponent(); window != nullptr && window != this)
            return window->keyPressed (key);

    return false;
}

void FileNameEditor::focusOfChildComponentChanged (FocusChangeType)
{
    repaint();
}

void FileNameEditor::beginEditing()
{
    editingFromKeyboard = true;
    editor.grabKeyboardFocus();
    editor.selectAll();
    repaint();
}

void FileNameEditor::endEditing()
{
    editing = false;

    // A refused name never stands: the stored one comes back.
    if (showingRefusedName)
        showName (owner.getOutputName (row));

    // Back to the cell when the edit began there; a click's edit just ends.
    if (std::exchange (editingFromKeyboard, false))
        focusStop.grabKeyboardFocus();
    else
        editor.giveAwayKeyboardFocus();

    repaint();
}

void FileNameEditor::textEditorTextChanged (juce::TextEditor&)
{
    // During a batch the editor takes no input, so a change can only come from
    // a refresh, and its row may already stand for another entry: the worker
    // takes entries while this message waits. Writing it back would give that
    // entry the previous entry's name.
    if (owner.isConverting)
        return;

    // The first change typed into the editor: Escape brings this name back.
    if (! editing && editor.hasKeyboardFocus (false))
    {
        nameBeforeEditing = owner.getOutputName (row);
        editing = true;
    }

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

void FileNameEditor::textEditorReturnKeyPressed (juce::TextEditor&)
{
    // Every change is in the queue already.
    endEditing();
}

void FileNameEditor::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    if (editing && ! owner.isConverting)
    {
        owner.fileQueue->setOutputName (row, nameBeforeEditing);
        showName (owner.getOutputName (row));
    }

    endEditing();
}

void FileNameEditor::textEditorFocusLost (juce::TextEditor&)
{
    editing = false;

    if (showingRefusedName)
        showName (owner.getOutputName (row));

    if (! focusStop.hasKeyboardFocus (false))
        editingFromKeyboard = false;

    repaint();
}
