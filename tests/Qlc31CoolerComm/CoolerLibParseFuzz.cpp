// Outside bytes into the cooler library's parser: any buffer sequence is cut
// into packets and decoded without reading past what arrived.
#include "CoolerProto.h"
#include "USBDataProcessCenter.h"

#include <cstddef>
#include <cstdint>

namespace {

int onRecv(void*, int, const void*)
{
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CUSBDataProcessCenter* parser = [] {
        auto* p = new CUSBDataProcessCenter();
        CoolerProto::Instance().RegisterRecvCmd(&onRecv, nullptr);
        CoolerProto::Instance().WireParser(p);
        return p;
    }();
    // The first byte splits the input into two buffers.
    const size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    const auto* bytes = reinterpret_cast<const char*>(data);
    parser->HandleBuffer(QByteArray(bytes, static_cast<int>(cut)));
    parser->HandleBuffer(QByteArray(bytes + cut, static_cast<int>(size - cut)));
    return 0;
}
