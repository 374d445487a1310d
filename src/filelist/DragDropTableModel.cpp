/*
 * Serves the file table from its own list of the queue's entries, which is replaced only by
 * readQueue(); painting, tooltips and cells all read that list, not the queue. readQueue() reports
 * which watched rows now show another entry, so the caller can repaint them. Column 2 is painted
 * as text and has a tooltip. Columns 1 and 3 are RemoveButton and FileNameEditor components,
 * reused when possible and disabled while isConverting is set. Action messages set isConverting
 * and notify the queue's listeners; onBatchEnded runs after a completed conversion.
 */
#include "filelist/DragDropTableModel.h"

#include "app/MessageType.h"
#include "filelist/FileNameEditor.h"
#include "filelist/FileNameText.h"
#include "filelist/FileQueue.h"
#include "filelist/RemoveButton.h"
#include "mainscreen/FallbackTypeface.h"

DragDropTableModel::DragDropTableModel (FileQueue* queue)
    : fileQueue (queue),
      rows (queue->getEntries()),   // a window built again shows the queue it finds
      nameFont (FallbackTypeface::wrap (juce::Font()))   // the row's own font, with fallback faces
{
}

DragDropTableModel::~DragDropTableModel() = default;

int DragDropTableModel::getNumRows()
{
    return rows.size();
}

juce::SparseSet<int> DragDropTableModel::readQueue (juce::Range<int> watchedRows)
{
    auto entries = fileQueue->getEntries();
    juce::SparseSet<int> changed;

    // Only the watched rows are compared, so changes off the screen are never reported.
    for (int row = watchedRows.getStart(); row < watchedRows.getEnd(); ++row)
    {
        const bool wasShown = row < rows.size(), isShown = row < entries.size();

        // A row counts as changed when it appears, disappears, or holds another input path or
        // output name. Removing entry 2 of 5 with rows 0..6 watched gives rows 2, 3 and 4.
        if (wasShown != isShown
            || (isShown && (entries.getReference (row).inputPath != rows.getReference (row).inputPath
                            || entries.getReference (row).outputName != rows.getReference (row).outputName)))
            changed.addRange ({ row, row + 1 });
    }

    // The new entries become rows; the old list leaves with the local variable.
    rows.swapWith (entries);
    return changed;
}

juce::String DragDropTableModel::getCellTooltip (int rowNumber, int columnId)
{
    // Only the input column has a tooltip, and only for an existing row.
    if (columnId != 2 || ! juce::isPositiveAndBelow (rowNumber, rows.size()))
        return {};

    const auto& path = rows.getReference (rowNumber).inputPath;
    // An empty summary shows a placeholder line instead.
    const auto summary = summaries.get (path);
    return FileNameText::getReadableFileName (path) + "\n"
           + (summary.isEmpty() ? juce::String (juce::CharPointer_UTF8 ("Reading the file\xe2\x80\xa6")) : summary);
}

juce::String DragDropTableModel::getInputFileName (int row) const
{
    return juce::isPositiveAndBelow (row, rows.size()) ? FileNameText::getReadableFileName (rows.getReference (row).inputPath)
                                                       : juce::String();
}

void DragDropTableModel::paintRowBackground (juce::Graphics&, int, int, int, bool)
{
    // Rows stay transparent over the drop area's artwork, selected or not.
}

void DragDropTableModel::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool)
{
    // The other columns are drawn by their components.
    if (columnId != 2)
        return;

    g.setFont (nameFont);
    g.drawText (getInputFileName (rowNumber), 0, 0, width - 5, height,
                juce::Justification::centredLeft, false);
}

namespace
{
    // The cell component of the wanted class: the existing one when it is of
    // that class, else a new one. A component of another class is deleted,
    // since the table handed it over to be reused or dropped.
    template <typename Cell>
    Cell* reuseOrCreate (juce::Component* existing, DragDropTableModel& owner)
    {
        if (auto* cell = dynamic_cast<Cell*> (existing))
            return cell;

        // A component of another class, or none, is deleted here, and a new cell is made.
        std::unique_ptr<juce::Component> discarded (existing);
        return std::make_unique<Cell> (owner).release();
    }
}

juce::Component* DragDropTableModel::refreshComponentForCell (int rowNumber, int columnId, bool,
                                                              juce::Component* existingComponentToUpdate)
{
    if (columnId == 1)
    {
        auto* button = reuseOrCreate<RemoveButton> (existingComponentToUpdate, *this);
        // Reused buttons take the new state and row, since the table moves components between
        // rows.
        button->setEnabled (! isConverting);
        button->row = rowNumber;
        button->columnId = 1;
        return button;
    }

    if (columnId == 3)
    {
        auto* editor = reuseOrCreate<FileNameEditor> (existingComponentToUpdate, *this);
        editor->row = rowNumber;
        editor->columnId = 3;
        // The name is reset on each refresh from this model's list.
        editor->showName (getOutputName (rowNumber));
        editor->setEnabled (! isConverting);
        return editor;
    }

    // No other column has a component; any one handed over is deleted.
    std::unique_ptr<juce::Component> unexpected (existingComponentToUpdate);
    return nullptr;
}

void DragDropTableModel::actionListenerCallback (const juce::String& message)
{
    if (message == getMessageString (MessageType::convert))
        isConverting = true;
    else if (message == getMessageString (MessageType::conversionComplete))
        isConverting = false;

    // Every message ends in a refresh, so the row controls take the new state at once.
    fileQueue->notifyListeners();

    // Runs after the listeners are notified, so the refresh has been requested before the callback
    // runs.
    if (message == getMessageString (MessageType::conversionComplete) && onBatchEnded != nullptr)
        onBatchEnded();
}

juce::String DragDropTableModel::getOutputName (int row) const
{
    return juce::isPositiveAndBelow (row, rows.size()) ? rows.getReference (row).outputName : juce::String();
}
