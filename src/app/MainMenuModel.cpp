/*
 * Builds the File, Window and Help menus entirely from command items of the watched command
 * manager, which supplies each item's name, keys and enablement and refreshes the menu bar when
 * those change.
 */
#include "MainMenuModel.h"

#include "CommandIDs.h"

MainMenuModel::MainMenuModel (juce::ApplicationCommandManager& manager)
    : commandManager (&manager)
{
    setApplicationCommandManagerToWatch (commandManager);
}

MainMenuModel::~MainMenuModel()
{
    commandManager = nullptr;
}

juce::StringArray MainMenuModel::getMenuBarNames()
{
    return { "File", "Window", "Help" };
}

// The names must match getMenuBarNames exactly; any other name gives an empty menu.
juce::PopupMenu MainMenuModel::getMenuForIndex (int, const juce::String& menuName)
{
    juce::PopupMenu menu;

    if (menuName == "File")
    {
        menu.addCommandItem (commandManager, addFilesCommand);
        menu.addCommandItem (commandManager, convertCommand);
        menu.addCommandItem (commandManager, optionsCommand);
        menu.addSeparator();
        menu.addCommandItem (commandManager, quitCommand);
    }
    else if (menuName == "Help")
    {
        menu.addCommandItem (commandManager, openUserGuideCommand);
        menu.addSeparator();
        menu.addCommandItem (commandManager, aboutCommand);
    }
    else if (menuName == "Window")
    {
        menu.addCommandItem (commandManager, minimizeCommand);
        menu.addCommandItem (commandManager, bringToFrontCommand);
        menu.addSeparator();
    }

    return menu;
}

void MainMenuModel::menuItemSelected (int, int)
{
    // Every item is a command item, invoked by the command manager.
}
