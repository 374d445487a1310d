#pragma once

#include "filelist/DragDrop.h"
#include "filelist/FileQueue.h"
#include "mainscreen/Artwork.h"

#include <atomic>

/** The panel that holds the file table over its artwork and the heading
    "DROP SAMPLES HERE TO CONVERT". As the queue's listener it refreshes the
    table after every change: at once for a change made on the message
    thread (an edit, a removal), and for one made on another thread (the
    batch's worker, the queue's search) through a message, at most
    maxRefreshesPerSecond times a second, so that neither thread ever waits
    for the other and a batch of small files does not spend its time on the
    table. */
class DragDropArea : public juce::Component,
                     public FileQueue::FileQueueListener,
                     private juce::AsyncUpdater,
                     private juce::Timer
{
public:
    /** The table takes ownership of the model. */
    explicit DragDropArea (DragDropTableModel* model);
    ~DragDropArea() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void fileQueueChanged (FileQueue*) override;

    /** Makes the table re-read the queue and repaint the rows on the screen
        that changed; message thread only. */
    void refreshTable();

    /** Whether a change of the queue is still to be shown: a refresh posted
        by another thread, or one waiting for its turn. */
    bool isRefreshPending() const noexcept  { return refreshDue || isTimerRunning(); }

    /** Enough for rows to come and go smoothly; each refresh repaints the
        rows on the screen over the window's artwork, and during a batch that
        costs the message thread time in proportion to the rate. */
    static constexpr int maxRefreshesPerSecond = 15;

    DragDrop& getTable() noexcept  { return table; }

    /** The line under the table that says which files of the latest drop
        were left out; empty when none was. */
    const juce::String& getLeftOutLine() const noexcept  { return leftOutLine; }

    /** "Left out: 2 files not audio, 1 Mac companion file, 1 folder not readable". */
    static juce::String describeLeftOut (const FileQueue::LeftOut& leftOut);

    static const juce::String heading;

private:
    void configureTable();
    void handleAsyncUpdate() override;
    void timerCallback() override;

    Artwork background;
    DragDrop table;
    juce::String leftOutLine;
    juce::SharedResourcePointer<juce::TooltipWindow> tooltipWindow;   // the rows' tooltips
    juce::uint32 lastRefresh = 0;
    std::atomic<bool> refreshDue { false };   // a refresh for another thread's change is on its way

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragDropArea)
};
