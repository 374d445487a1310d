#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DragDropTableModel;

/** The file table: one row per queued file, and the window's only drop
    target for files. It owns its model.

    Tab and Shift+Tab go through the rows' controls, a row's X and then its
    name, scrolling to rows out of sight, so that a keyboard reaches every
    row however long the list; past the first or last control they leave the
    table as the window's order has it. */
class DragDrop : public juce::TableListBox,
                 public juce::FileDragAndDropTarget
{
public:
    /** Takes ownership of the model; the owner configures the table later. */
    explicit DragDrop (DragDropTableModel* model);
    ~DragDrop() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** Gives the keyboard focus to a row's X (column 1) or name (column 3),
        scrolled into view; false when the row has no such control. */
    bool focusCell (int row, int columnId);

    /** After the row's entry went: the focus to the X now in that row, or in
        the last row, or past the table when it is empty. */
    void focusAfterRemoval (int row);

    DragDropTableModel* getTableModel() const noexcept  { return model.get(); }

private:
    /** The window remembers the component that a refused drop ended over and
        answers later drags over that same component from memory, refusing
        them again: once a batch is over, the window is told that the drag
        left, so the next drag over the table is asked about afresh. */
    void forgetRefusedDrags();

    std::unique_ptr<DragDropTableModel> model;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragDrop)
};
