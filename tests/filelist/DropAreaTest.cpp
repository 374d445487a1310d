/*
 * Tests of the drop area panel: the table's geometry and cells, its painted pixels over the window
 * background, row removal, the disabled state during a batch, drops through a real peer, and
 * dropped folders. Each test builds a FileListFixture, queues files and lets pending messages run
 * with settle or MessageLoop::runUntil before checking. Most checks are asynchronous because the
 * queue notifies the table through messages. Rendered images are judged by counting dark pixels in
 * rectangles computed from tableX, tableY and rowHeight, and each image is also saved as a PNG in
 * the working directory.
 */
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "FileListFixture.h"
#include "app/MessageType.h"

namespace
{
    // Ink counts as dark below this brightness. The grey heading is expected to stay above it.
    bool isDark (juce::Colour c)  { return c.getPerceivedBrightness() < 0.35f; }

    /** Dark pixels inside a rectangle of the picture. */
    int countDark (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += isDark (image.getPixelAt (x, y)) ? 1 : 0;
        return n;
    }

    /** The drop area as it appears in the main window: over the window's
        background at its place there (16, 100). */
    juce::Image render (DragDropArea& area)
    {
        // The image starts cleared. The background is then drawn at a negative offset, so the
        // background pixel under the area's origin lands at (0, 0).
        juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (image);
        g.drawImageAt (juce::ImageCache::getFromMemory (BinaryData::Orvo_Background_png, BinaryData::Orvo_Background_pngSize),
                       -16, -100);
        area.paintEntireComponent (g, false);
        return image;
    }

    void keepArtefact (const juce::Image& image, const juce::String& name)
    {
        // Artefacts go to the working directory and replace any file left by an earlier run.
        auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
        file.deleteFile();
        juce::FileOutputStream out (file);
        // If the file cannot be opened, the ASSERT returns from this helper before anything is
        // written.
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // These are the table's offset inside the area and its row height; all the pixel rectangles
    // below are computed from them.
    constexpr int tableX = 10, tableY = 20, rowHeight = 22;
    // This name is meant to be wider than the name column, so the second row shows how an overlong
    // name is cut.
    const juce::String longName = "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH long input name.wav";
}

TEST (DropArea, ShowsThreeQueuedFilesAtThePanelGeometry)
{
    FileListFixture f;
    f.queueFiles ({ "Kick Drum 01.wav", longName, "snare.aif" });
    f.settle();

    ASSERT_EQ (juce::Rectangle<int> (0, 0, 389, 278), f.area->getBounds());
    EXPECT_EQ (juce::Rectangle<int> (tableX, tableY, 374, 243), f.table().getBounds());
    EXPECT_EQ (rowHeight, f.table().getRowHeight());
    EXPECT_EQ (0, f.table().getHeaderHeight());
    EXPECT_EQ (0, f.table().getOutlineThickness());

    auto& header = f.table().getHeader();
    ASSERT_EQ (4, header.getNumColumns (true));
    // Column 4 is displayed before column 3. The widths sum to 386, and the editor column starts
    // at 15 + 164 + 20 = 199, which the editor bounds below rely on.
    const int ids[] = { 1, 2, 4, 3 }, widths[] = { 15, 164, 20, 187 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (ids[i], header.getColumnIdOfIndex (i, true));
        EXPECT_EQ (widths[i], header.getColumnWidth (ids[i]));
    }

    for (int row = 0; row < 3; ++row)
    {
        SCOPED_TRACE (row);
        auto* button = f.removeButton (row);
        auto* editor = f.nameEditor (row);
        ASSERT_NE (nullptr, button);
        ASSERT_NE (nullptr, editor);
        EXPECT_EQ (row, button->row);
        EXPECT_EQ (row, editor->row);
        EXPECT_EQ (juce::Rectangle<int> (0, 0, 15, rowHeight), button->getBounds());
        // The button sits 2 pixels inside its 15-by-22 cell: 15 - 4 = 11 wide and 22 - 4 = 18
        // high. The text editor is inset the same way: 187 - 4 = 183.
        EXPECT_EQ (juce::Rectangle<int> (2, 2, 11, 18), button->getButton().getBounds());
        EXPECT_EQ (juce::Rectangle<int> (199, 0, 187, rowHeight), editor->getBounds());
        EXPECT_EQ (juce::Rectangle<int> (2, 2, 183, 18), editor->getTextEditor().getBounds());
        EXPECT_EQ (f.queue.getOutputName (row), editor->getTextEditor().getText());
        EXPECT_TRUE (button->isEnabled());
        EXPECT_TRUE (editor->isEnabled());
    }
    EXPECT_EQ (juce::String ("KickDrum"), f.nameEditor (0)->getTextEditor().getText());
    // Only three rows exist, so row 3 has no cells.
    EXPECT_EQ (nullptr, f.removeButton (3));
    EXPECT_EQ (nullptr, f.nameEditor (3));

    const auto image = render (*f.area);
    keepArtefact (image, "drop_area_three_files.png");

    // The heading, grey and not black, above and over the artwork's top edge.
    float darkest = 1.0f;
    for (int y = 0; y < 22; ++y)
        for (int x = 40; x < 350; ++x)
            darkest = juce::jmin (darkest, image.getPixelAt (x, y).getPerceivedBrightness());
    // The darkest pixel must lie within 0.12 of this grey level, so black text would fail.
    EXPECT_NEAR (133.0f / 255.0f, darkest, 0.12f);

    // With tableX 10, the name box spans x from 25 to 25 + 164 - 5 = 184, and the editor text
    // starts at 10 + 199 + 2 = 211, leaving a 27-pixel gap that must stay empty.
    const int nameLeft = tableX + 15, nameRight = nameLeft + 164 - 5;  // the painted box is 5 short
    const int editorLeft = tableX + 199 + 2;

    for (int row = 0; row < 3; ++row)
    {
        SCOPED_TRACE (row);
        // Row 2, for example, starts at y = 20 + 2 * 22 = 64.
        const int top = tableY + row * rowHeight;
        EXPECT_GT (countDark (image, { nameLeft, top, nameRight - nameLeft, rowHeight }), 20);
        // Nothing between the name's box and the editor: names are cut at the box.
        EXPECT_EQ (0, countDark (image, { nameRight, top, editorLeft - nameRight, rowHeight }));
        // The output name, in the look's text colour.
        EXPECT_GT (countDark (image, { editorLeft, top, 100, rowHeight }), 20);
        // The X sits in the middle of the first column.
        EXPECT_GT (countDark (image, { tableX + 2, top + 6, 11, 10 }), 10);
    }

    // The long name runs to the box's edge in full letters, not in dots on the
    // baseline, and its ink is centred in the row.
    const int top = tableY + rowHeight;
    // These start values make the ASSERT below fail when the row has no ink at all.
    int inkTop = rowHeight, inkBottom = -1;
    for (int y = 0; y < rowHeight; ++y)
        if (countDark (image, { nameLeft, top + y, nameRight - nameLeft, 1 }) > 0)
        {
            inkTop = juce::jmin (inkTop, y);
            inkBottom = juce::jmax (inkBottom, y);
        }
    ASSERT_LT (inkTop, inkBottom);
    // The margins above and below the ink must differ by at most 5 pixels. For example, ink from 6
    // to 15 leaves 6 above and 21 - 15 = 6 below.
    EXPECT_LE (std::abs (inkTop - (rowHeight - 1 - inkBottom)), 5);
    // Only the upper half of the ink height is searched in the box's last 9 columns, so dots on
    // the baseline would not count.
    EXPECT_GT (countDark (image, { nameRight - 9, top + inkTop, 9, (inkBottom - inkTop) / 2 }), 0);

    // No rows below the third.
    EXPECT_EQ (0, countDark (image, { tableX, tableY + 3 * rowHeight, 374, 243 - 3 * rowHeight }));
}

TEST (DropArea, EmptyQueueShowsTheArtworkAndHeadingOnly)
{
    FileListFixture f;
    // Nothing is queued, so nothing triggers a refresh; it is requested directly.
    f.area->refreshTable();

    EXPECT_EQ (0, f.model().getNumRows());
    EXPECT_EQ (nullptr, f.removeButton (0));

    const auto image = render (*f.area);
    keepArtefact (image, "drop_area_empty.png");
    // The whole table rectangle must stay free of dark pixels.
    EXPECT_EQ (0, countDark (image, f.table().getBounds()));
}

TEST (DropArea, RemoveButtonTakesItsRowOutOfTheQueue)
{
    struct Case { int files; int clicked; juce::StringArray remaining; };
    const Case cases[] = {
        { 3, 1, { "one.wav", "three.wav" } },  // the last entry moves up into the middle row
        { 3, 2, { "one.wav", "two.wav" } },    // the clicked button itself goes with its row
        { 1, 0, {} },                          // the last remaining row
    };
    const juce::StringArray names { "one.wav", "two.wav", "three.wav" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.files) + " files, row " + juce::String (c.clicked));
        FileListFixture f;
        f.queueFiles ({ names.begin(), c.files });

        // SafePointers read as null once their cell is deleted. The button of each row sits at
        // index 2 * row and its editor at 2 * row + 1.
        juce::Array<juce::Component::SafePointer<juce::Component>> cells;
        for (int row = 0; row < c.files; ++row)
            cells.add (f.removeButton (row), f.nameEditor (row));

        // The click runs asynchronously, so the queue is polled until it has shrunk by one.
        f.removeButton (c.clicked)->getButton().triggerClick();
        ASSERT_TRUE (MessageLoop::runUntil ([&] { return f.queue.getNumEntries() == c.files - 1; }));
        // The table refresh follows the queue change through messages, so those are handled before
        // the cells are checked.
        f.settle();

        juce::StringArray queued;
        for (auto& e : f.queue.getEntries())
            queued.add (juce::File (e.inputPath).getFileName());
        EXPECT_EQ (c.remaining, queued);

        // Rows keep their cells; each stands for the entry now in its row.
        for (int row = 0; row < c.files - 1; ++row)
        {
            // The same cell objects are reused for the rows that remain; they are not recreated.
            EXPECT_EQ (cells[2 * row].getComponent(), f.removeButton (row));
            EXPECT_EQ (cells[2 * row + 1].getComponent(), f.nameEditor (row));
            EXPECT_EQ (row, f.removeButton (row)->row);
            EXPECT_EQ (row, f.nameEditor (row)->row);
            EXPECT_EQ (f.queue.getOutputName (row), f.nameEditor (row)->getTextEditor().getText());
        }

        // The row that disappeared lost its cells.
        EXPECT_EQ (nullptr, cells[2 * (c.files - 1)].getComponent());
        // For 1 file, index 0 and 1 are the only row's cells and both must be gone.
        EXPECT_EQ (nullptr, cells[2 * (c.files - 1) + 1].getComponent());
    }
}

TEST (DropArea, BatchDisablesRowControlsAndRefusesDrops)
{
    FileListFixture f;
    f.queueFiles ({ "one.wav", "two.wav" });

    // The model receives these messages as an action listener, delivered through the message loop.
    juce::ActionBroadcaster bus;
    bus.addActionListener (&f.model());

    const auto controlsEnabled = [&] (bool enabled)
    {
        for (int row = 0; row < 2; ++row)
            if (f.removeButton (row)->isEnabled() != enabled || f.nameEditor (row)->getTextEditor().isEnabled() != enabled)
                return false;
        return true;
    };
    const juce::StringArray drop { f.makeFile ("late.wav").getFullPathName() };

    EXPECT_TRUE (f.table().isInterestedInFileDrag (drop));

    // Controls are disabled only after the message is delivered, hence the wait.
    bus.sendActionMessage (getMessageString (MessageType::convert));
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return controlsEnabled (false); }));
    EXPECT_FALSE (f.table().isInterestedInFileDrag (drop));
    // A drop during a batch is ignored outright; no search of the dropped paths starts.
    f.table().filesDropped (drop, 10, 10);
    EXPECT_FALSE (f.queue.isAddingFiles());   // nothing to arrive later either
    EXPECT_EQ (2, f.queue.getNumEntries());

    // "Clear All" keeps the state but still refreshes: the taken entry's row goes.
    f.queue.removeAllListeners();
    // With listeners removed the take sends no update, and the area is then re-registered so the
    // clearAll refresh is what removes row 1.
    f.queue.takeFirst();
    f.queue.addListener (f.area.get());
    bus.sendActionMessage (getMessageString (MessageType::clearAll));
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return f.removeButton (1) == nullptr; }));
    // clearAll leaves the converting flag set, so the remaining row stays disabled.
    EXPECT_TRUE (f.model().isConverting);
    EXPECT_FALSE (f.removeButton (0)->isEnabled());

    bus.sendActionMessage (getMessageString (MessageType::conversionComplete));
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return f.removeButton (0)->isEnabled(); }));
    EXPECT_TRUE (f.nameEditor (0)->getTextEditor().isEnabled());
    EXPECT_TRUE (f.table().isInterestedInFileDrag (drop));
    f.table().filesDropped (drop, 10, 10);
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return ! f.queue.isAddingFiles(); }));
    // Of the 2 queued entries, 1 was taken and late.wav was added, which gives 2.
    EXPECT_EQ (2, f.queue.getNumEntries());

    bus.removeAllActionListeners();
}

TEST (DropArea, ADropRefusedDuringABatchDoesNotStopTheNextOne)
{
    // On the screen, with a peer of its own: the drags go through the peer as
    // the window system's drag-and-drop layer sends them.
    FileListFixture f;
    f.queueFiles ({ "a.wav", "b.wav" });
    f.area->setBounds (0, 0, 388, 300);
    // A desktop peer makes the drag go through the peer's own drag handling rather than the
    // table's methods directly.
    f.area->addToDesktop (0);
    f.area->setVisible (true);
    auto* peer = f.area->getPeer();
    ASSERT_NE (peer, nullptr);

    juce::ActionBroadcaster bus;
    bus.addActionListener (&f.model());

    juce::ComponentPeer::DragInfo drag;
    drag.files.add (f.makeFile ("late.wav").getFullPathName());
    // The area is at (0, 0) in its peer, so the table's centre in area coordinates lies over the
    // table.
    drag.position = f.table().getBounds().getCentre();

    bus.sendActionMessage (getMessageString (MessageType::convert));
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return f.model().isConverting.load(); }));
    // While converting, both the move and the drop are refused.
    EXPECT_FALSE (peer->handleDragMove (drag));
    EXPECT_FALSE (peer->handleDragDrop (drag));

    // After the batch, a drag over the very same spot is taken.
    bus.sendActionMessage (getMessageString (MessageType::conversionComplete));
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return ! f.model().isConverting.load(); }));
    EXPECT_TRUE (peer->handleDragMove (drag));
    EXPECT_TRUE (peer->handleDragDrop (drag));
    // The two queued files plus late.wav make 3.
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return f.queue.getNumEntries() == 3; }));

    bus.removeAllActionListeners();
    // The peer is removed before the fixture destroys the area.
    f.area->removeFromDesktop();
}

TEST (DropArea, DroppedFilesAndFoldersEnterTheQueueInDropOrder)
{
    FileListFixture f;
    const auto first = f.makeFile ("first.wav");
    // A file two folders deep with an upper-case extension is still queued, as the expected list
    // shows.
    const auto inFolder = f.folder.createFile ("Loops/Deep/loop.FLAC", juce::MemoryBlock ("x", 1));
    // A text file inside the dropped folder is not queued.
    f.folder.createFile ("Loops/readme.txt", juce::MemoryBlock ("x", 1));
    const auto last = f.makeFile ("last.ogg");
    const auto text = f.makeFile ("notes.txt");

    juce::StringArray drop;
    drop.add (first.getFullPathName());
    // This drops the Loops folder, which is the grandparent of loop.FLAC.
    drop.add (inFolder.getParentDirectory().getParentDirectory().getFullPathName());
    drop.add (text.getFullPathName());
    drop.add (last.getFullPathName());
    // This path is never created, and no entry results from it.
    drop.add (f.folder.getFile().getChildFile ("missing.wav").getFullPathName());
    f.table().filesDropped (drop, 0, 0);

    // Searched on the queue's thread; the table follows once it is done.
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return ! f.queue.isAddingFiles() && f.nameEditor (2) != nullptr; }));

    juce::StringArray queued;
    for (auto& e : f.queue.getEntries())
        queued.add (e.inputPath);
    juce::StringArray expected;
    expected.add (first.getFullPathName());
    expected.add (inFolder.getFullPathName());
    expected.add (last.getFullPathName());
    // Entries keep drop order, with the folder's file taking the folder's place. The text file and
    // the missing path add nothing.
    EXPECT_EQ (expected, queued);

    for (int row = 0; row < 3; ++row)
        ASSERT_NE (nullptr, f.nameEditor (row));
    EXPECT_EQ (nullptr, f.nameEditor (3));
    // Row 1's output name is the folder file's name without its extension.
    EXPECT_EQ (juce::String ("loop"), f.nameEditor (1)->getTextEditor().getText());
}
