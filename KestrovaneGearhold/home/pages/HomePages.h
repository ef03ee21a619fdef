// Places the home page, the settings page, the about dialog and the online
// update into the main window. Called once by start-up before the main window
// is built.
#pragma once

void RegisterHomePages();
