/*
 * Customises the CLI11 help output. The top-level help is built as usage, description,
 * positionals, option groups and footer, while a subcommand is shown expanded. Each option shows
 * only its value's label, and its description is word-wrapped to the width left after the name
 * column.
 */
#include "HelpFormatter.h"

#include <sstream>

HelpFormatter::HelpFormatter()
{
    column_width (nameWidth);
}

std::string HelpFormatter::make_help (const CLI::App* app, std::string name, CLI::AppFormatMode mode) const
{
    if (mode == CLI::AppFormatMode::Sub)
        return make_expanded (app);

    return make_usage (app, name) + "\n" + make_description (app) + make_positionals (app)
         + make_groups (app, mode) + "\n" + make_footer (app) + "\n";
}

std::string HelpFormatter::make_option_opts (const CLI::Option* option) const
{
    // The value's name ("DIR", "N"), without the type and the checks that
    // the description already states in words.
    const auto text = option->get_option_text();
    return text.empty() ? std::string() : " " + text;
}

std::string HelpFormatter::make_option_desc (const CLI::Option* option) const
{
    // Reading with >> splits on any whitespace, so newlines and runs of spaces in the description
    // collapse to single spaces.
    std::istringstream words (option->get_description());
    std::string word, line, wrapped;

    while (words >> word)
    {
        // Break before a word that would pass lineWidth - nameWidth = 74 columns: a 70-character
        // line plus a space and a 4-character word makes 75, so the word starts a new line. A word
        // longer than 74 still goes on its own line, because the line is empty then.
        if (! line.empty() && (int) (line.size() + 1 + word.size()) > lineWidth - nameWidth)
        {
            wrapped += line + "\n";
            line.clear();
        }

        line += (line.empty() ? "" : " ") + word;
    }

    return wrapped + line;
}
