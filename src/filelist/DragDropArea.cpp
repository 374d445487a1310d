#include "filelist/DragDropArea.h"

#include "filelist/DragDropTableModel.h"

const juce::String DragDropArea::heading ("DROP SAMPLES HERE TO CONVERT");

namespace
{
    constexpr int imageTop = 10;
    constexpr int leftOutLineHeight = 16;

    juce::String count (int n, const char* one, const char* many)
    {
        return juce::String (n) + " " + (n == 1 ? one : many);
    }
}

juce::String DragDropArea::describeLeftOut (const FileQueue::LeftOut& leftOut)
{
    juce::StringArray parts;

    if (leftOut.notAudio > 0)
        parts.add (count (leftOut.notAudio, "file not audio", "files not audio"));

    if (leftOut.macCompanions > 0)
        parts.add (count (leftOut.macCompanions, "Mac companion file", "Mac companion files"));

    if (leftOut.unreadableFolders > 0)
        parts.add (count (leftOut.unreadableFolders, "folder not readable", "folders not readable"));

    return parts.isEmpty() ? juce::String() : "Left out: " + parts.joinIntoString (", ");
}

DragDropArea::DragDropArea (DragDropTableModel* model)
    : background ("Orvo_DropSampleBackground_png"),
      table (model)
{
    setSize (background.getWidth(), background.getHeight() + 20);
    configureTable();
    addAndMakeVisible (table);
}

DragDropArea::~DragDropArea()
{
    cancelPendingUpdate();
    stopTimer();
}

void DragDropArea::configureTable()
{
    table.setColour (juce::ListBox::outlineColourId, juce::Colours::grey);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentWhite);
    table.setOutlineThickness (0);

    // Widths from the table's size now; they are not recomputed later.
    const int width = table.getWidth();
    auto& header = table.getHeader();
    header.addColumn ("Remove File", 1, 15);
    header.addColumn ("Input File", 2, width / 2 - 23);
    header.addColumn (" ", 4, 20);
    header.addColumn ("Output File", 3, width / 2);

    table.getViewport()->setScrollBarsShown (true, false);
    // The keyboard stops at the rows' controls, not at the table itself.
    table.setWantsKeyboardFocus (false);
    table.setHeaderHeight (0);
    table.setModel (table.getTableModel());
}

void DragDropArea::paint (juce::Graphics& g)
{
    const juce::Colour grey (133, 133, 133);
    g.setColour (grey);
    background.draw (g, background.getBounds().withY (imageTop).toFloat());

    juce::Font font (18.0f, juce::Font::plain);
    font.setExtraKerningFactor (0.08f);
    g.setFont (font);
    g.drawText (heading, 0, 2, background.getWidth(), background.getWidth(),
                juce::Justification::centredTop, false);

    if (leftOutLine.isNotEmpty())
    {
        g.setFont (juce::Font (12.0f));
        g.drawFittedText (leftOutLine, table.getX() + 6, table.getBottom(), table.getWidth() - 12, leftOutLineHeight,
                          juce::Justification::centredLeft, 1);
    }
}

void DragDropArea::resized()
{
    // The line of left-out files takes the table's last strip.
    table.setBounds (10, 20, getWidth() - 15, getHeight() - 35 - (leftOutLine.isEmpty() ? 0 : leftOutLineHeight));
}

void DragDropArea::fileQueueChanged (FileQueue*)
{
    // One message per refresh at most, however fast the other thread goes:
    // the framework's Linux loop handles posted messages for as long as more
    // keep coming before it reads the window system's events (the repaint of
    // a closed chooser's area among them). refreshTable clears the flag
    // before it reads the queue, so a change after that posts anew.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        refreshTable();
    else if (! refreshDue.exchange (true))
        triggerAsyncUpdate();
}

void DragDropArea::handleAsyncUpdate()
{
    if (isTimerRunning())
        return;   // a refresh is already due, and reads the queue as it is then

    const auto interval = (juce::uint32) (1000 / maxRefreshesPerSecond);
    const auto elapsed = juce::Time::getMillisecondCounter() - lastRefresh;

    if (elapsed >= interval)
        refreshTable();
    else
        startTimer ((int) (interval - elapsed));
}

void DragDropArea::timerCallback()
{
    stopTimer();
    refreshTable();
}

void DragDropArea::refreshTable()
{
    JUCE_ASSERT_MESSAGE_THREAD
    lastRefresh = juce::Time::getMillisecondCounter();
    refreshDue = false;

    const auto rowHeight = juce::jmax (1, table.getRowHeight());
    const auto* viewport = table.getViewport();
    const auto firstShown = viewport->getViewPositionY() / rowHeight;
    const auto lastShown = (viewport->getViewPositionY() + viewport->getViewHeight()) / rowHeight;
    const auto changed = table.getTableModel()->readQueue ({ firstShown, lastShown + 1 });

    table.updateContent();

    if (auto line = describeLeftOut (table.getTableModel()->fileQueue->getLeftOut()); line != leftOutLine)
    {
        leftOutLine = line;
        resized();
        repaint();
    }

    // Rows keep their numbers when entries move up, so the painted input
    // names of the rows that now stand for other entries are painted again.
    for (int i = 0; i < changed.getNumRanges(); ++i)
        for (auto row = changed.getRange (i).getStart(); row < changed.getRange (i).getEnd(); ++row)
            table.repaintRow (row);
}
