#include <gtest/gtest.h>

#include "DesktopDriver.h"
#include "RunningApplication.h"
#include "filelist/DragDrop.h"
#include "filelist/DragDropTableModel.h"
#include "filelist/FileQueue.h"
#include "support/MessageLoop.h"
#include "support/TemporaryFolder.h"

namespace
{
    juce::TooltipWindow* shownTooltip()
    {
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* tip = dynamic_cast<juce::TooltipWindow*> (juce::Desktop::getInstance().getComponent (i)))
                if (tip->isVisible() && tip->isOnDesktop())
                    return tip;

        return nullptr;
    }
}

// The pointer resting on a row's input name shows the file's name, length,
// rate, channels and format in a tooltip, read from its header meanwhile.
TEST (RowTooltip, ThePointerOnTheInputNameShowsTheHeader)
{
    RunningApplication running;
    ASSERT_TRUE (running.waitForWindow());

    TemporaryFolder inputs;
    const auto first = RunningApplication::makeAudioFile (inputs.getFile().getChildFile ("Pad Long.wav"), 0.5, 22050.0, 1);
    const auto second = RunningApplication::makeAudioFile (inputs.getFile().getChildFile ("Stereo Kick.aiff"), 4.0, 48000.0, 2);
    running.queue().addFiles ({ first.getFullPathName(), second.getFullPathName() });
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return running.table().getTableModel()->getNumRows() == 2; }));
    MessageLoop::runPostedMessages();

    const auto expected = juce::String ("Stereo Kick.aiff\nLength: 0:04.000\nRate: 48000 Hz\nChannels: 2\nFormat: AIFF, 16-bit");
    juce::String seen;

    const auto tipReads = [&]
    {
        auto* tip = shownTooltip();
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();

        if (tip == nullptr || under == nullptr)
            return false;

        seen = tip->getTipFor (*under);
        return seen == expected;
    };

    // Moved onto the name again if a move went unseen (the pointer must
    // come to rest over the row for the tip to appear).
    bool shown = false;

    for (int attempt = 0; attempt < 3 && ! shown; ++attempt)
    {
        DesktopDriver::parkPointer();
        auto& table = running.table();
        const auto onName = table.localPointToGlobal (table.getCellPosition (2, 1, true).getCentre());
        DesktopDriver::run ({ "xdotool", "mousemove", "--sync", juce::String (onName.x), juce::String (onName.y) });
        shown = MessageLoop::runUntil (tipReads, 30000);
    }

    EXPECT_TRUE (shown) << seen;
    DesktopDriver::screenshot (RunningApplication::artefactFolder().getChildFile ("row-tooltip.png"));
    DesktopDriver::parkPointer();
}
