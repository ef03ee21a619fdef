// Feeds outside text to the system-parameters parsers: the first byte chooses
// the parser (os-release, cpuinfo, meminfo, EDID, asound cards, udev memory
// modules, pci.ids).
#include "SystemParametersParse.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    using namespace SystemParametersParse;
    const QByteArray text(reinterpret_cast<const char*>(data + 1), int(size - 1));
    switch (data[0] % 7) {
    case 0:
        (void)OsReleaseName(text);
        break;
    case 1:
        (void)CpuModels(text);
        break;
    case 2:
        (void)MemTotalBytes(text);
        break;
    case 3:
        (void)EdidMonitorName(text);
        break;
    case 4:
        (void)AsoundCardNames(text);
        break;
    case 5:
        (void)MemoryModules(text);
        break;
    default:
        (void)PciNames(text, { { 0x8086, 0x3e92 }, { 0x10de, 0x2204 }, { 0x1af4, 0x1001 } });
        break;
    }
    return 0;
}
