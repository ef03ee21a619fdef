// Messages of the local agent link: a 16-bit little-endian name length, the
// name, a 16-bit little-endian value length, the value; back to back on a TCP
// stream with no header or checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace agentlink {

constexpr size_t kMaxField = 0xFFFF;

// Appends one message; false (nothing appended) when a field is too long.
bool Encode(const std::string& name, const std::string& value, std::string& out);

struct Message {
    std::string name;
    std::string value;
};

// Takes messages from a byte stream piece by piece. It holds at most one
// message's bytes (fields are at most kMaxField long), and only as many as
// have arrived: a length is never allocated before its bytes are there.
class Parser {
public:
    // Adds bytes and appends every message completed by them.
    void Feed(const uint8_t* data, size_t len, std::vector<Message>& out);
    // Bytes of an unfinished message held now.
    size_t Pending() const { return m_buffer.size(); }
    void Reset() { m_buffer.clear(); }

private:
    std::string m_buffer;
};

} // namespace agentlink
