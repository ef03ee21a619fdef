// Archive listings echo names chosen by whoever made the archive.
#include "DoEverythingCenter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray listing(reinterpret_cast<const char*>(data), static_cast<int>(size));
    for (const structArchiveEntry& entry : CDoEverythingCenter::ParseArchiveListing(listing)) {
        QString why;
        CDoEverythingCenter::IsSafeArchiveEntry(entry, why);
    }
    return 0;
}
