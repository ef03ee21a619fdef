// Fuzzes the reply decoders, the report-descriptor parser and the hot-plug
// text parsers with the same bytes.
#include "PwCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pwcodec::DecodeReport(0x0A, data, size);
    pwcodec::ParseReportDescriptor(data, size);
    std::string text;
    int vid = 0;
    pwcodec::ParseUsbUevent(reinterpret_cast<const char*>(data), size, text, vid);
    std::string vidPid, hidName;
    pwcodec::ParseSimSocketName(std::string(reinterpret_cast<const char*>(data), size), vidPid, vid, hidName);
    pwcodec::DeviceIdFromHidName(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
