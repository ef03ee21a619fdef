// Feeds arbitrary byte streams, cut into buffers at arbitrary points, to the
// receive-side parser and reassembler, and the record readers.
#include "Qlc31Packet.h"
#include "Qlc31PacketStream.h"
#include "Qlc31Replies.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CQlc31PacketStream::Options o;
    o.reassemblyCapBytes = 4096;
    o.partialExpireMs = 5;
    o.reassemblyIdleMs = 20;
    CQlc31PacketStream stream(o);
    size_t p = 0;
    qint64 now = 0;
    std::vector<CQlc31PacketStream::Event> events;
    // First byte of each piece: its length (low 7 bits) and a time step (bit 7).
    while (p < size) {
        const uint8_t control = data[p++];
        const size_t n = std::min<size_t>(control & 0x7F, size - p);
        now += (control & 0x80) ? 10 : 1;
        const QByteArray buffer(reinterpret_cast<const char*>(data + p), static_cast<int>(n));
        p += n;
        events.clear();
        stream.Feed(buffer, now, events);
        for (const auto& e : events) {
            if (e.kind == CQlc31PacketStream::Event::Packet) {
                if (!Qlc31::IsCompleteShort(e.data) || !Qlc31::ChecksumOk(e.data)) {
                    __builtin_trap();
                }
                (void)Qlc31::ReadFirmwareVersion(e.data);
                (void)Qlc31::CoolingConfigFromPacket(e.data);
                (void)Qlc31::ScreensaverImageInfoFromPacket(e.data);
                (void)Qlc31::ReadRgbLightingEffects(e.data);
            }
            if (e.kind == CQlc31PacketStream::Event::LongPayload && e.data.size() > o.reassemblyCapBytes) {
                __builtin_trap();
            }
        }
        if (stream.PendingBytes() > 255) {
            __builtin_trap();
        }
    }
    return 0;
}
