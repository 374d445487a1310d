#include "filelist/RemoveButton.h"

#include "filelist/DragDrop.h"
#include "filelist/DragDropTableModel.h"
#include "filelist/FileQueue.h"

RemoveButton::RemoveButton (DragDropTableModel& ownerModel)
    : owner (ownerModel)
{
    const Artwork x ("Orvo_Xbutton_png");
    button.setArtwork (x, x, x);
    button.addListener (this);
    addAndMakeVisible (button);
}

RemoveButton::~RemoveButton() = default;

void RemoveButton::resized()
{
    button.setBoundsInset (juce::BorderSize<int> (2));
}

void RemoveButton::buttonClicked (juce::Button* clicked)
{
    if (clicked != &button)
        return;

    // The refresh that follows may delete this very component (the last row's
    // cells go), so nothing of it is touched after the call. A press from the
    // keyboard keeps the focus in the table.
    const auto removedRow = row;
    const bool fromKeyboard = button.hasKeyboardFocus (false);
    const juce::Component::SafePointer<DragDrop> table (findParentComponentOfClass<DragDrop>());

    owner.fileQueue->removeEntry (removedRow);

    if (fromKeyboard && table != nullptr)
        table->focusAfterRemoval (removedRow);
}
