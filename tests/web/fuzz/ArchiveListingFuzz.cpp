// Archive listings echo names and sizes chosen by whoever made the archive.
#include "DoEverythingCenter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray listing(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QVector<structArchiveEntry> entries = CDoEverythingCenter::ParseArchiveListing(listing);
    QString why;
    for (const structArchiveEntry& entry : entries) {
        CDoEverythingCenter::IsSafeArchiveEntry(entry, why);
    }
    // Listed sizes are summed: no overflow whatever they say.
    long long listed = 0;
    CDoEverythingCenter::ListingWithinLimits(entries, structUnpackLimits(), listed, why);
    return 0;
}
