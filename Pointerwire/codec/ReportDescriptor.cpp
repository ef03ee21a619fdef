// HID report-descriptor parser: top-level collections with their usage page,
// usage and the byte lengths of their input, output and feature reports.

#include "PwCodec.h"

#include <algorithm>
#include <tuple>

namespace pwcodec {

namespace {

// Walks the descriptor item by item, adds up the bits of each report and finally turns the sums
// into byte lengths. ParseReportDescriptor cuts out the items and hands them by type to MainItem,
// GlobalItem or LocalItem, which share one ParserState. Global and local items must be applied
// before the main item that uses them, so the descriptor's order matters. StoreLengths runs once
// at the end, because a report's fields can be spread over many items.
constexpr uint64_t kBitCap = uint64_t(1) << 24; // far above any real report
constexpr size_t kMaxPushDepth = 32;

struct Globals {
    uint32_t usagePage = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

enum Kind { kInput = 0, kOutput = 1, kFeature = 2 };

uint16_t BitsToLength(uint64_t bits)
{
    // Rounds up to whole bytes and adds one for the id byte: 20 bits take 3 bytes and give 4.
    const uint64_t bytes = (bits + 7) / 8 + 1;
    return static_cast<uint16_t>(std::min<uint64_t>(bytes, 0xFFFF));
}

void AddUnique(std::vector<uint8_t>& v, uint8_t id)
{
    if (std::find(v.begin(), v.end(), id) == v.end()) {
        v.push_back(id);
    }
}

// What the parser carries from item to item.
struct ParserState {
    Globals g;
    std::vector<Globals> stack;
    bool haveUsage = false;
    uint32_t firstUsage = 0;
    bool firstUsageExtended = false;
    int depth = 0;
    // bits per (top-level collection, report id, kind)
    std::map<std::tuple<size_t, uint8_t, int>, uint64_t> bits;
};

void MainItem(ParserState& s, int tag, ReportDescriptorInfo& info)
{
    if (tag == 0xA) { // collection
        // Nested collections just raise the depth; their fields count towards the enclosing
        // top-level collection.
        if (s.depth == 0) {
            HidCollection c;
            uint32_t page = s.g.usagePage;
            uint32_t usage = s.haveUsage ? s.firstUsage : 0;
            // A four-byte usage carries its own page in the upper half and overrides the global
            // one: 0xFF000001 means page 0xFF00, usage 1.
            if (s.haveUsage && s.firstUsageExtended) {
                page = usage >> 16;
            }
            c.usagePage = static_cast<uint16_t>(page);
            c.usage = static_cast<uint16_t>(usage & 0xFFFF);
            info.collections.push_back(c);
        }
        ++s.depth;
    } else if (tag == 0xC) { // end collection
        // A surplus end item is ignored, so the depth cannot go negative.
        if (s.depth > 0) {
            --s.depth;
        }
    } else if ((tag == 0x8 || tag == 0x9 || tag == 0xB) && s.depth > 0 && !info.collections.empty()) {
        const int kind = tag == 0x8 ? kInput : (tag == 0x9 ? kOutput : kFeature);
        uint64_t& b = s.bits[{ info.collections.size() - 1, s.g.reportId, kind }];
        // The product of two 32-bit numbers plus a sum held at the cap fits in 64 bits, so nothing
        // wraps before min() applies.
        b = std::min<uint64_t>(b + uint64_t(s.g.reportSize) * s.g.reportCount, kBitCap);
    }
    // Usages hold for one main item, whatever its tag; without this reset a later collection would
    // take over an old usage.
    s.haveUsage = false;
    s.firstUsageExtended = false;
}

void GlobalItem(ParserState& s, int tag, uint32_t value, ReportDescriptorInfo& info)
{
    switch (tag) {
    case 0x0:
        s.g.usagePage = value;
        break;
    case 0x7:
        s.g.reportSize = value;
        break;
    case 0x8:
        s.g.reportId = static_cast<uint8_t>(value);
        info.usesReportIds = true;
        break;
    case 0x9:
        s.g.reportCount = value;
        break;
    case 0xA:
        // Bounds the memory a descriptor can claim; a push beyond 32 levels is dropped.
        if (s.stack.size() < kMaxPushDepth) {
            s.stack.push_back(s.g);
        }
        break;
    case 0xB:
        if (!s.stack.empty()) {
            s.g = s.stack.back();
            s.stack.pop_back();
        }
        break;
    default:
        break;
    }
}

void LocalItem(ParserState& s, int tag, uint32_t value, size_t len)
{
    // The first usage, or usage minimum, names the collection; later ones before the same main
    // item are ignored.
    if ((tag == 0x0 || tag == 0x1) && !s.haveUsage) {
        s.haveUsage = true;
        s.firstUsage = value;
        s.firstUsageExtended = len == 4;
    }
}

// Turns the bit counts into the byte lengths of each collection and report id.
void StoreLengths(const std::map<std::tuple<size_t, uint8_t, int>, uint64_t>& bits, ReportDescriptorInfo& info)
{
    for (const auto& entry : bits) {
        const size_t top = std::get<0>(entry.first);
        const uint8_t id = std::get<1>(entry.first);
        const int kind = std::get<2>(entry.first);
        // A report without any bits gets neither an id nor a length, so the length stays 0.
        if (entry.second == 0) {
            continue;
        }
        const uint16_t length = BitsToLength(entry.second);
        HidCollection& c = info.collections[top];
        // The per-id map spans all collections, so an id used in several keeps its longest length.
        std::map<uint8_t, uint16_t>* byId = nullptr;
        if (kind == kInput) {
            c.inputLen = std::max(c.inputLen, length);
            AddUnique(c.inputIds, id);
            byId = &info.inputLenById;
            info.maxInputLen = std::max(info.maxInputLen, length);
        } else if (kind == kOutput) {
            c.outputLen = std::max(c.outputLen, length);
            AddUnique(c.outputIds, id);
            byId = &info.outputLenById;
        } else {
            c.featureLen = std::max(c.featureLen, length);
            byId = &info.featureLenById;
        }
        (*byId)[id] = std::max((*byId)[id], length);
    }
}

} // namespace

ReportDescriptorInfo ParseReportDescriptor(const uint8_t* data, size_t size)
{
    ReportDescriptorInfo info;
    if (data == nullptr) {
        return info;
    }
    ParserState state;

    size_t i = 0;
    while (i < size) {
        const uint8_t prefix = data[i];
        if (prefix == 0xFE) { // long item: skip it whole
            if (i + 2 >= size) {
                break;
            }
            // Three header bytes plus the data size in the second byte; a jump past the end
            // finishes the loop.
            i += 3 + static_cast<size_t>(data[i + 1]);
            continue;
        }
        // Size code 3 stands for four bytes. Prefix 0x95 splits into length 1, type 1 and tag 9, a
        // report count.
        const size_t len = (prefix & 3) == 3 ? 4 : (prefix & 3);
        const int type = (prefix >> 2) & 3;
        const int tag = (prefix >> 4) & 0xF;
        // A cut item ends the walk, but what was gathered before it is still stored below. As i is
        // below size, the subtraction cannot wrap.
        if (len > size - i - 1) {
            break;
        }
        uint32_t value = 0;
        for (size_t k = 0; k < len; ++k) {
            value |= uint32_t(data[i + 1 + k]) << (8 * k);
        }
        i += 1 + len;

        if (type == 0) { // main
            MainItem(state, tag, info);
        } else if (type == 1) { // global
            GlobalItem(state, tag, value, info);
        } else if (type == 2) { // local
            LocalItem(state, tag, value, len);
        }
    }

    StoreLengths(state.bits, info);
    return info;
}

} // namespace pwcodec
