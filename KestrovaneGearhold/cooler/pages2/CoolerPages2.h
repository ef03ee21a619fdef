// The cooler function container's light, screen, scene and settings pages:
// registers their maker with the container. Call once at start-up, after
// RegisterCoolerPages.
#pragma once

void RegisterCoolerPages2();
