/*
 * Turns name and value pairs into length-prefixed bytes and back. Encode() appends one message to
 * a string; Parser::Feed() collects bytes in m_buffer until a message is whole, hands it out and
 * empties the buffer for the next one.
 */
#include "AgentLinkCodec.h"

namespace agentlink {

namespace {

void putLength(size_t n, std::string& out)
{
    out.push_back(static_cast<char>(n & 0xFF));
    out.push_back(static_cast<char>((n >> 8) & 0xFF));
}

// Needs at + 1 to be inside buf. The bytes go through uint8_t because a signed char of 0x80 or
// more would spread its sign into the upper bits.
size_t getLength(const std::string& buf, size_t at)
{
    return static_cast<size_t>(static_cast<uint8_t>(buf[at]))
        | (static_cast<size_t>(static_cast<uint8_t>(buf[at + 1])) << 8);
}

} // namespace

bool Encode(const std::string& name, const std::string& value, std::string& out)
{
    if (name.size() > kMaxField || value.size() > kMaxField)
        return false;
    out.reserve(out.size() + 4 + name.size() + value.size());
    putLength(name.size(), out);
    out.append(name);
    putLength(value.size(), out);
    out.append(value);
    return true;
}

void Parser::Feed(const uint8_t* data, size_t len, std::vector<Message>& out)
{
    size_t off = 0;
    while (off < len || !m_buffer.empty()) {
        // Take only what the current message still needs, so the buffer never
        // grows past one message.
        size_t need = 2;
        // need grows as the lengths become readable. For name "ab" and value "c" it is 2, then 2 +
        // 2 + 2 = 6, then 7; two empty fields make a message of 4 bytes.
        if (m_buffer.size() >= 2) {
            const size_t n = getLength(m_buffer, 0);
            need = 2 + n + 2;
            if (m_buffer.size() >= 2 + n + 2)
                need += getLength(m_buffer, 2 + n);
        }
        if (m_buffer.size() >= need && m_buffer.size() >= 4) {
            const size_t n = getLength(m_buffer, 0);
            const size_t m = getLength(m_buffer, 2 + n);
            if (m_buffer.size() == 2 + n + 2 + m) {
                out.push_back({ m_buffer.substr(2, n), m_buffer.substr(4 + n, m) });
                m_buffer.clear();
                continue;
            }
        }
        if (off >= len)
            break;
        const size_t take = std::min(len - off, need - m_buffer.size());
        m_buffer.append(reinterpret_cast<const char*>(data) + off, take);
        off += take;
    }
}

} // namespace agentlink
