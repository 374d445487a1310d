#include <gtest/gtest.h>

#include "FileListFixture.h"
#include "mainscreen/CustomLook.h"

// The file table driven from the keyboard alone: the drop area in a window of
// its own on the desktop, with one more control after it, and every key sent
// where the window system sends it (the window's peer).
namespace
{
    struct KeyboardTable : public FileListFixture
    {
        explicit KeyboardTable (int rows)
        {
            juce::StringArray names;
            for (int i = 0; i < rows; ++i)
                names.add ("s" + juce::String (i).paddedLeft ('0', 3) + ".wav");
            queueFiles (names);

            area->setLookAndFeel (&customLook);
            window.setSize (area->getWidth(), area->getHeight() + 40);
            window.addAndMakeVisible (*area);
            after.setBounds (10, area->getBottom() + 8, 80, 24);
            window.addAndMakeVisible (after);
            window.addToDesktop (0);
            window.setVisible (true);
            window.toFront (true);
            focused = MessageLoop::runUntil ([this] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); });
            settle();
        }

        ~KeyboardTable()
        {
            area->setLookAndFeel (&look);
            window.removeFromDesktop();
            window.removeAllChildren();
        }

        void press (const juce::KeyPress& key)
        {
            window.getPeer()->handleKeyPress (key);
            settle();
        }

        void type (const juce::String& text)
        {
            for (auto c : text)
                press (juce::KeyPress (0, {}, c));
        }

        /** The row and column of the cell holding the focus; (-1, 0) outside the table. */
        std::pair<int, int> focusedCell() const
        {
            for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
            {
                if (auto* x = dynamic_cast<RemoveButton*> (c))
                    return { x->row, 1 };
                if (auto* name = dynamic_cast<FileNameEditor*> (c))
                    return { name->row, 3 };
            }
            return { -1, 0 };
        }

        /** True if the focused control lies wholly within the rows in sight. */
        bool focusInSight() const
        {
            auto* c = juce::Component::getCurrentlyFocusedComponent();
            if (c == nullptr || ! c->isShowing())
                return false;
            const auto rows = area->getTable().getViewport()->getScreenBounds();
            const auto control = c->getScreenBounds();
            return rows.getY() <= control.getY() && control.getBottom() <= rows.getBottom();
        }

        static bool showsRing (juce::Component& c)
        {
            const auto image = c.createComponentSnapshot (c.getLocalBounds());
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y) == CustomLook::focusRing)
                        return true;
            return false;
        }

        CustomLook customLook;
        juce::Component window;
        juce::TextButton after { "after" };
        bool focused = false;
    };

    const juce::KeyPress tab (juce::KeyPress::tabKey), backTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
}

TEST (TableKeyboard, TabGoesThroughEveryRowsXAndNameScrollingAndLeavesAtTheEnds)
{
    constexpr int rows = 40;   // far more than the table shows at once
    KeyboardTable t (rows);
    ASSERT_TRUE (t.focused);
    ASSERT_TRUE (t.table().focusCell (0, 1));

    // Forwards: a row's X, then its name, then the next row.
    for (int stop = 1; stop < 2 * rows; ++stop)
    {
        t.press (tab);
        ASSERT_EQ (std::make_pair (stop / 2, stop % 2 == 1 ? 3 : 1), t.focusedCell()) << stop;
        EXPECT_TRUE (t.focusInSight()) << stop;
    }

    t.press (tab);
    EXPECT_TRUE (t.after.hasKeyboardFocus (false));

    // Backwards into the last row's name and up to the first row's X.
    t.press (backTab);
    ASSERT_EQ (std::make_pair (rows - 1, 3), t.focusedCell());

    for (int stop = 2 * rows - 2; stop >= 0; --stop)
    {
        t.press (backTab);
        ASSERT_EQ (std::make_pair (stop / 2, stop % 2 == 1 ? 3 : 1), t.focusedCell()) << stop;
        EXPECT_TRUE (t.focusInSight()) << stop;
    }

    t.press (backTab);
    EXPECT_EQ (std::make_pair (-1, 0), t.focusedCell());
}

TEST (TableKeyboard, ANameOpensWithReturnOrF2CommitsWithReturnAndEscapeBringsTheOldNameBack)
{
    struct Case { const char* what; int openKey; const char* typed; int closeKey; const char* stored; };
    const Case cases[] = {
        { "Return opens, Return commits", juce::KeyPress::returnKey, "Snare", juce::KeyPress::returnKey, "Snare" },
        { "F2 opens, Return commits", juce::KeyPress::F2Key, "hat:2", juce::KeyPress::returnKey, "hat2" },
        { "Escape brings the name back", juce::KeyPress::F2Key, "Snare", juce::KeyPress::escapeKey, "s001" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KeyboardTable t (3);
        ASSERT_TRUE (t.focused);
        ASSERT_TRUE (t.table().focusCell (1, 3));
        auto* cell = t.nameEditor (1);
        auto& editor = cell->getTextEditor();

        // On the cell, not in its editor: typing does nothing yet, the ring shows.
        EXPECT_TRUE (cell->getFocusStop().hasKeyboardFocus (false));
        EXPECT_TRUE (KeyboardTable::showsRing (*cell));
        EXPECT_FALSE (KeyboardTable::showsRing (*t.nameEditor (0)));
        t.type ("z");
        EXPECT_EQ (juce::String ("s001"), editor.getText());

        t.press (juce::KeyPress (c.openKey));
        ASSERT_TRUE (editor.hasKeyboardFocus (false));
        EXPECT_EQ (editor.getText().length(), editor.getHighlightedRegion().getLength());   // the whole name, to type over

        t.type (c.typed);
        t.press (juce::KeyPress (c.closeKey));
        EXPECT_TRUE (MessageLoop::runUntil ([&] { return t.queue.getOutputName (1) == c.stored && editor.getText() == c.stored; }))
            << t.queue.getOutputName (1) << " / " << editor.getText();
        EXPECT_TRUE (cell->getFocusStop().hasKeyboardFocus (false));   // back on the cell
        EXPECT_EQ (juce::String ("s000"), t.queue.getOutputName (0));
    }
}

TEST (TableKeyboard, TabWhileEditingKeepsTheNameAndMovesOn)
{
    KeyboardTable t (2);
    ASSERT_TRUE (t.focused);
    ASSERT_TRUE (t.table().focusCell (0, 3));
    t.press (juce::KeyPress (juce::KeyPress::F2Key));
    t.type ("Kick");
    t.press (tab);

    EXPECT_EQ (std::make_pair (1, 1), t.focusedCell());
    EXPECT_TRUE (MessageLoop::runUntil ([&] { return t.queue.getOutputName (0) == "Kick"; }));
}

TEST (TableKeyboard, SpaceOrReturnOnAnXRemovesItsRowAndTheFocusStaysInTheTable)
{
    KeyboardTable t (3);
    ASSERT_TRUE (t.focused);
    ASSERT_TRUE (t.table().focusCell (1, 1));
    EXPECT_TRUE (KeyboardTable::showsRing (t.removeButton (1)->getButton()));
    EXPECT_FALSE (KeyboardTable::showsRing (t.removeButton (0)->getButton()));

    // The X of the row that moved up takes the focus.
    t.press (juce::KeyPress (juce::KeyPress::spaceKey));
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return t.queue.getNumEntries() == 2; }));
    EXPECT_EQ (juce::String ("s002"), t.queue.getOutputName (1));
    EXPECT_EQ (std::make_pair (1, 1), t.focusedCell());

    // The last row went: the row above.
    t.press (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return t.queue.getNumEntries() == 1; }));
    EXPECT_EQ (std::make_pair (0, 1), t.focusedCell());

    // None left: the control after the table.
    t.press (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (MessageLoop::runUntil ([&] { return t.queue.getNumEntries() == 0; }));
    EXPECT_TRUE (t.after.hasKeyboardFocus (false));
}
