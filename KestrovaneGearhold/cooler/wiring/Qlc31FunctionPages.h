// The cooler function container's light, screen, scene and settings pages:
// registers their maker with the container. Call once at start-up, after
// RegisterCoolerPages.
#pragma once

#include "formQLC31Functions_Setting.h"

struct structCoolerPages2Options {
    int screenReplyLimitMs = 15000; // the screen page's wait for the cooler's next answer during an upload
    int sceneScanPeriodMs = 5000; // how often the scene switcher lists the running programs
    structQlc31SettingOptions setting;
};

void RegisterCoolerPages2();
void RegisterCoolerPages2(structCoolerPages2Options options);
