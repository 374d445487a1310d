#pragma once

/** The application's commands, as the command manager knows them. */
enum CommandIDs
{
    addFilesCommand      = 0x200030,
    convertCommand       = 0x200040,
    optionsCommand       = 0x200045,
    quitCommand          = 0x200050,
    aboutCommand         = 0x200060,
    minimizeCommand      = 0x200410,
    bringToFrontCommand  = 0x200420,
    openUserGuideCommand = 0x200510
};
