// The cooler firmware's version file parser on arbitrary bytes.
#include "Qlc31FirmwareVersionFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The explicit length keeps zero bytes inside the input, which would otherwise end the text
    // early.
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const structQlc31FirmwareVersionFile file = Qlc31FirmwareVersionFile::Parse(text);
    // Both results are dropped, since only a crash counts.
    Qlc31FirmwareVersionFile::Notes(file, true);
    Qlc31FirmwareVersionFile::Compare(file.lastVersion, file.userMinVersion);
    return 0;
}
