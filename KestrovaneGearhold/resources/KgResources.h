// The compiled resource tree (skin folders under /Pictures, fonts under /Fonts).
#pragma once

// Registers the resource tree; safe to call more than once. A program that links
// the resources statically calls this before it opens any ":/" path.
void KgInitResources();
