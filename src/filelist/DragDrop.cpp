#include "filelist/DragDrop.h"

#include "filelist/DragDropTableModel.h"
#include "filelist/FileNameEditor.h"
#include "filelist/FileQueue.h"
#include "filelist/RemoveButton.h"

DragDrop::DragDrop (DragDropTableModel* tableModel)
    : juce::TableListBox ({}, nullptr),
      model (tableModel)
{
    model->onBatchEnded = [this] { forgetRefusedDrags(); };
}

void DragDrop::forgetRefusedDrags()
{
    if (auto* peer = getPeer())
    {
        juce::ComponentPeer::DragInfo nothing;
        peer->handleDragExit (nothing);
    }
}

DragDrop::~DragDrop()
{
    // The rows go while the model still exists; the model goes before the bases.
    model->onBatchEnded = nullptr;
    setModel (nullptr);
}

bool DragDrop::isInterestedInFileDrag (const juce::StringArray&)
{
    return ! model->isConverting;
}

void DragDrop::filesDropped (const juce::StringArray& files, int, int)
{
    // The framework asks isInterestedInFileDrag first; this holds for any other caller.
    if (model->isConverting)
        return;

    // Searched and queued on the queue's own thread: a folder of a whole
    // library would hold the window still for seconds.
    model->fileQueue->addFilesInBackground (files);
}

bool DragDrop::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::tabKey || key.getModifiers().isCtrlDown() || key.getModifiers().isAltDown())
        return juce::TableListBox::keyPressed (key);

    // The row and column of the cell that holds the focus.
    RemoveButton* remove = nullptr;
    FileNameEditor* name = nullptr;

    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr && c != this; c = c->getParentComponent())
    {
        remove = dynamic_cast<RemoveButton*> (c);
        name = dynamic_cast<FileNameEditor*> (c);

        if (remove != nullptr || name != nullptr)
            break;
    }

    if (remove == nullptr && name == nullptr)
        return juce::TableListBox::keyPressed (key);

    const bool forwards = ! key.getModifiers().isShiftDown();
    const auto row = remove != nullptr ? remove->row : name->row;
    const auto nextRow = remove != nullptr ? (forwards ? row : row - 1) : (forwards ? row + 1 : row);
    const auto nextColumn = remove != nullptr ? 3 : 1;

    if (focusCell (nextRow, nextColumn))
        return true;

    // Out of the table: on from the cell as the window's order goes (from
    // the name cell, not from inside its editor, which keeps Tab to itself).
    if (remove != nullptr)
        remove->getButton().moveKeyboardFocusToSibling (forwards);
    else
        name->getFocusStop().moveKeyboardFocusToSibling (forwards);

    return true;
}

bool DragDrop::focusCell (int row, int columnId)
{
    if (! juce::isPositiveAndBelow (row, model->getNumRows()))
        return false;

    scrollToEnsureRowIsOnscreen (row);
    auto* cell = getCellComponent (columnId, row);

    if (auto* remove = dynamic_cast<RemoveButton*> (cell); remove != nullptr && remove->getButton().isEnabled())
    {
        remove->getButton().grabKeyboardFocus();
        return true;
    }

    if (auto* name = dynamic_cast<FileNameEditor*> (cell); name != nullptr && name->isEnabled())
    {
        name->getFocusStop().grabKeyboardFocus();
        return true;
    }

    return false;
}

void DragDrop::focusAfterRemoval (int row)
{
    if (focusCell (juce::jmin (row, model->getNumRows() - 1), 1))
        return;

    // No rows left: the first control after the table.
    if (auto* window = getTopLevelComponent())
    {
        juce::KeyboardFocusTraverser traverser;

        for (auto* c : traverser.getAllComponents (window))
        {
            if (! isParentOf (c) && getScreenBounds().getY() <= c->getScreenBounds().getY())
            {
                c->grabKeyboardFocus();
                return;
            }
        }
    }
}
