#pragma once

#include <functional>

#include <atomic>
#include <juce_gui_basics/juce_gui_basics.h>

#include "filelist/FileQueueEntry.h"
#include "filelist/InputSummaryCache.h"

class FileQueue;

/** The model of the file table: one row per queued file, with the input name
    painted in column 2, a RemoveButton in column 1 and a FileNameEditor in
    column 3. It follows the batch state from the action messages, so that the
    row controls and drops are refused while a batch runs.

    The rows come from one copy of the queue, taken by readQueue: the worker
    takes entries while the table paints, and a row whose input name and
    output name were read at different moments would show another entry's
    name beside its file. */
class DragDropTableModel : public juce::TableListBoxModel,
                           public juce::ActionListener
{
public:
    explicit DragDropTableModel (FileQueue* queue);
    ~DragDropTableModel() override;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;

    /** On the input name: the file's name, then its length, rate, channels
        and format once they have been read from its header. */
    juce::String getCellTooltip (int rowNumber, int columnId) override;

    void actionListenerCallback (const juce::String& message) override;

    /** Takes the rows from the queue as it is now; message thread only.
        Returns those of the watched rows (the ones on the screen) whose entry
        changed, came or went. */
    juce::SparseSet<int> readQueue (juce::Range<int> watchedRows);

    /** The input's readable file name and the stored output name of a row. */
    juce::String getInputFileName (int row) const;
    juce::String getOutputName (int row) const;

    /** The font of the names in the table: the framework's default font,
        drawing characters it lacks with other installed faces. */
    const juce::Font& getNameFont() const noexcept  { return nameFont; }

    /** The application's queue; not owned. */
    FileQueue* const fileQueue;

    /** True from "Convert" until "Conversion Complete". Set on the message
        thread; read there and by a refresh on the conversion worker. */
    std::atomic<bool> isConverting { false };

    /** Called on the message thread when a batch has ended. */
    std::function<void()> onBatchEnded;

private:
    juce::Array<FileQueueEntry> rows;
    const juce::Font nameFont;
    InputSummaryCache summaries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragDropTableModel)
};
