#include <gtest/gtest.h>

#include "FileListFixture.h"
#include "app/MessageType.h"
#include "filelist/FileInputFilter.h"

namespace
{
    /** One queued file whose name cell is driven like a user would. */
    struct NameCell : public FileListFixture
    {
        explicit NameCell (const juce::String& storedName)
        {
            queueFiles ({ "Kick Drum 01.wav" });
            queue.setOutputName (0, storedName);
            settle();
        }

        juce::TextEditor& editor()  { return nameEditor (0)->getTextEditor(); }

        void type (const juce::String& text)
        {
            for (auto c : text)
                editor().keyPressed (juce::KeyPress (0, {}, c));
        }

        /** The queue and the editor agree once the change cycle has run out. */
        bool settledOn (const juce::String& name)
        {
            return MessageLoop::runUntil ([&] { return queue.getOutputName (0) == name && editor().getText() == name; });
        }
    };
}

TEST (FileNameEditor, TypedAndPastedTextGoesThroughFilterAndQueue)
{
    struct Case
    {
        const char* what;
        const char* stored;
        bool selectAll;
        bool paste;
        const char* input;
        const char* shownAtOnce;
        const char* result;
    };
    const Case cases[] = {
        { "refused characters insert nothing", "Kick", false, false, "#@^\"/\\|?*<>:;,", "Kick", "Kick" },
        { "a space is shown, then removed by the queue", "Kick", false, false, " ", "Kick ", "Kick" },
        { "a dot is shown, then removed by the queue", "Kick", false, false, ".", "Kick.", "Kick" },
        { "a ninth character is cut by the queue", "KickDrum", false, false, "X", "KickDrumX", "KickDrum" },
        { "a paste over the whole name", "KickDrum", true, true, "a/b:c d.e#fghij", "abc d.ef", "abcdef" },
        { "typing over a selection replaces the name", "KickDrum", true, false, "Snare", "Snare", "Snare" },
        { "one space over the whole name brings the name back", "KickDrum", true, false, " ", " ", "KickDrum" },
        // Characters that are not drawn go as the removed characters do.
        { "a pasted direction control is removed by the queue", "Kick", false, true, "\xe2\x80\xae" "gnp", "Kick\xe2\x80\xae" "gnp", "Kickgnp" },
        { "a zero-width space over the whole name brings the name back", "KickDrum", true, true, "\xe2\x80\x8b", "\xe2\x80\x8b", "KickDrum" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        NameCell cell (c.stored);
        ASSERT_EQ (juce::String (c.stored), cell.editor().getText());

        if (c.selectAll)
            cell.editor().selectAll();
        else
            cell.editor().moveCaretToEnd();

        if (c.paste)
            cell.editor().insertTextAtCaret (juce::String::fromUTF8 (c.input));  // what the editor's paste does with the clipboard text
        else
            cell.type (c.input);

        EXPECT_EQ (juce::String::fromUTF8 (c.shownAtOnce), cell.editor().getText());
        EXPECT_TRUE (cell.settledOn (c.result)) << "queue " << cell.queue.getOutputName (0) << ", editor " << cell.editor().getText();

        // Return and losing the focus commit nothing further.
        cell.editor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        cell.settle();
        EXPECT_EQ (juce::String (c.result), cell.queue.getOutputName (0));
    }
}

TEST (FileNameEditor, DeletingTheWholeNameBringsItBack)
{
    NameCell cell ("KickDrum");
    cell.editor().selectAll();
    cell.editor().keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));

    // Back as soon as the change is handled, without any refresh of the table.
    EXPECT_TRUE (MessageLoop::runUntil ([&] { return cell.editor().getText() == "KickDrum"; }));
    EXPECT_TRUE (cell.settledOn ("KickDrum"));
}

TEST (FileNameEditor, FilterRefusesFourteenCharactersAndCutsEachInsertion)
{
    FileInputFilter filter;
    juce::TextEditor editor;
    editor.setText ("already long text");

    EXPECT_EQ (14, FileInputFilter::refusedCharacters.length());
    EXPECT_EQ (juce::String(), filter.filterNewText (editor, FileInputFilter::refusedCharacters));
    EXPECT_EQ (juce::String ("a b.+=[]"), filter.filterNewText (editor, "a b.+=[]{}"));  // only removed later, by the queue
    EXPECT_EQ (juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"), filter.filterNewText (editor, juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9")));
}

// During a batch the worker takes entries while a text change posted by the
// last refresh still waits; that change must not land on the entry that has
// moved into its row since.
TEST (FileNameEditor, ChangeFromARefreshDuringABatchDoesNotRenameAnotherEntry)
{
    FileListFixture f;
    f.queueFiles ({ "alpha.wav", "bravo.wav", "charlie.wav" });
    f.settle();

    f.model().actionListenerCallback (getMessageString (MessageType::convert));
    f.settle();

    f.queue.takeFirst();               // refreshed: row 0 now shows bravo, a change is posted
    ASSERT_EQ (juce::String ("bravo"), f.nameEditor (0)->getTextEditor().getText());

    f.queue.removeAllListeners();      // the next take's refresh is still waiting for the lock
    f.queue.takeFirst();
    f.settle();

    ASSERT_EQ (1, f.queue.getNumEntries());
    EXPECT_EQ (juce::String ("charlie"), f.queue.getOutputName (0));
}

namespace
{
    constexpr int deadlineMs = 120000;   // only a bound on failure: every wait ends on a state
}

// Another entry has the name, ignoring case: the queue never takes it. The
// editor shows it refused while the user may still type on ("kick" on the way
// to "kick2"), and the stored name again once the edit ends.
TEST (FileNameEditor, AnEditThatWouldCollideDoesNotStand)
{
    FileListFixture f;
    f.queueFiles ({ "Kick.wav", "Snare.wav" });
    ASSERT_TRUE (MessageLoop::runPostedMessages (deadlineMs));   // the table's own refreshes first
    ASSERT_NE (f.nameEditor (1), nullptr);

    struct Step
    {
        juce::juce_wchar key;
        const char* stored;
        const char* shown;
        bool refused;
    };

    const auto run = [&] (std::initializer_list<Step> steps)
    {
        for (auto& step : steps)
        {
            auto* cell = f.nameEditor (1);
            cell->getTextEditor().keyPressed (step.key == '\n' ? juce::KeyPress (juce::KeyPress::returnKey)
                                                               : juce::KeyPress (0, {}, step.key));

            EXPECT_TRUE (MessageLoop::runUntil ([&]
            {
                return f.queue.getOutputName (1) == step.stored && f.nameEditor (1)->getTextEditor().getText() == step.shown
                        && f.nameEditor (1)->isShowingRefusedName() == step.refused;
            }, deadlineMs)) << "after " << juce::String::charToString (step.key) << ": queue " << f.queue.getOutputName (1)
                            << ", editor " << f.nameEditor (1)->getTextEditor().getText();

            EXPECT_EQ (f.queue.getOutputName (0), "Kick");
        }
    };

    f.nameEditor (1)->getTextEditor().selectAll();
    run ({ { 'k', "k", "k", false }, { 'i', "ki", "ki", false }, { 'c', "kic", "kic", false },
           { 'k', "kic", "kick", true },       // refused, shown as such
           { '2', "kick2", "kick2", false } });

    f.nameEditor (1)->getTextEditor().selectAll();
    run ({ { 'K', "K", "K", false }, { 'I', "KI", "KI", false }, { 'C', "KIC", "KIC", false },
           { 'K', "KIC", "KICK", true },
           { '\n', "KIC", "KIC", false } });   // Return ends the edit on the stored name

    // So does a refresh of the table.
    run ({ { 'K', "KIC", "KICK", true } });
    f.queue.notifyListeners();
    EXPECT_EQ (f.nameEditor (1)->getTextEditor().getText(), "KIC");
    EXPECT_FALSE (f.nameEditor (1)->isShowingRefusedName());
}

// The table reads the queue, so a dropped folder shows the names its files
// will be converted under, in natural order, before "Convert".
TEST (FileNameEditor, ADroppedFolderShowsItsUniqueNamesInTheTable)
{
    FileListFixture f;

    for (auto* name : { "kit/Hihat Closed 10.wav", "kit/Hihat Closed 2.wav", "kit/Hihat Closed 1.wav" })
        f.makeFile (name);

    f.table().filesDropped ({ f.folder.getFile().getChildFile ("kit").getFullPathName() }, 0, 0);

    const juce::StringArray expected { "HihatC1", "HihatC2", "HihatC10" };
    const auto shown = [&]
    {
        juce::StringArray names;

        for (int row = 0; row < f.queue.getNumEntries(); ++row)
            if (auto* cell = f.nameEditor (row))
                names.add (cell->getTextEditor().getText());

        return names;
    };

    EXPECT_TRUE (MessageLoop::runUntil ([&] { return shown() == expected; }, deadlineMs)) << shown().joinIntoString (" ");
}
