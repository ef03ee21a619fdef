/*
 * Registers the compiled-in Qt resource tree once per process, however often it is called.
 */
#include "KgResources.h"

#include <QtGlobal>

#include <atomic>

int qInitResources_kestrovane();

void KgInitResources()
{
    static std::atomic<bool> done { false };
    if (!done.exchange(true)) {
        qInitResources_kestrovane();
    }
}
