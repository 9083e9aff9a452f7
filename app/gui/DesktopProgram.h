// The desktop program: the Qt application, the application object started
// with the main window's present target, and the main window.
#pragma once

#include "CommandLine.h"

// True when a display can be reached: QT_QPA_PLATFORM, DISPLAY or
// WAYLAND_DISPLAY is set.
bool DesktopAvailable();
// The application's names, icon theme and icon; after the QApplication
// exists.
void PrepareDesktopApplication();
// Runs the program with its windows until the main window closes; the exit
// status as RunHeadless gives it.
int RunDesktopProgram(int argc, char** argv, const CommandLine& line);
