#pragma once

/** Whether a batch replaces an output file that already exists: the one
    decision that the window's "File Exists" dialog and the command's
    question, --overwrite and --skip-existing all go through.

    A batch starts asking (or with the answer given up front); an answer
    "to all" decides every later file of the batch. Used by one thread at a
    time: the thread that walks the batch in queue order.
*/
class ExistingOutputPolicy
{
public:
    enum class Mode { ask, overwrite, skip };
    enum class Decision { write, skip, ask };

    explicit ExistingOutputPolicy (Mode initialMode = Mode::ask) noexcept : mode (initialMode) {}

    /** What to do with an entry whose output does or does not exist. */
    Decision decide (bool outputExists) const noexcept
    {
        if (! outputExists || mode == Mode::overwrite)
            return Decision::write;

        return mode == Mode::skip ? Decision::skip : Decision::ask;
    }

    /** Records the user's answer to a question; true when the file is to be written. */
    bool answer (bool overwrite, bool toAll) noexcept
    {
        if (toAll)
            mode = overwrite ? Mode::overwrite : Mode::skip;

        return overwrite;
    }

    Mode getMode() const noexcept   { return mode; }

private:
    Mode mode;
};
