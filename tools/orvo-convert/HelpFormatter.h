#pragma once

#include <CLI/CLI.hpp>

/** The command's help as a manual page generator reads it: the usage line
    first, then the description, then each option with its value's name
    only and its text wrapped to the terminal's usual width. */
class HelpFormatter : public CLI::Formatter
{
public:
    HelpFormatter();

    std::string make_help (const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
    std::string make_option_opts (const CLI::Option* option) const override;
    std::string make_option_desc (const CLI::Option* option) const override;

    static constexpr int nameWidth = 26, lineWidth = 100;
};
