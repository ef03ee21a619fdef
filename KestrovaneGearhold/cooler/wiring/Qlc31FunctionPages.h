// The cooler function container's light, screen, scene and settings pages:
// their maker, and the options they are made with. Set the options once at
// start-up, after RegisterCoolerPages; without them the pages take the defaults.
#pragma once

#include "formQLC31Functions_Setting.h"

class formQLC31Functions;

struct structQlc31FunctionPageOptions {
    int screenReplyLimitMs = 15000; // the screen page's wait for the cooler's next answer during an upload
    int sceneScanPeriodMs = 5000; // how often the scene switcher lists the running programs
    structQlc31SettingOptions setting;
};

void RegisterQlc31FunctionPages();
void RegisterQlc31FunctionPages(structQlc31FunctionPageOptions options);
// The options the pages are made with.
structQlc31FunctionPageOptions Qlc31FunctionPageOptions();

// Makes the page of a container index from 1 (light) to 4 (settings), wired to
// the container's tabs and its other pages; null for any other index.
QWidget* MakeQlc31FunctionPage(formQLC31Functions* container, int index);
