// The cooler's commands as the engine knows them, in one table: the send
// centre's mission type, its step name, the command byte, how the packet is
// built from the mission, whether the cooler answers, and how the answer is
// turned into the process centre's signal.
#pragma once

#include "MissionCenter.h"

#include <QByteArray>

#include <cstdint>

class CQlc31DataProcessCenter;

namespace Qlc31 {

struct CommandEntry {
    enum Kind {
        Plain, // one packet from the builder
        Coalesced, // one packet from the newest queued values
        LongTransfer, // acknowledged frames of the mission's payload
        NotSent, // a mission type without a request: nothing is sent
        ReplyOnly, // a packet only the cooler sends
    };
    int missionType; // -1: no mission
    const char* scope; // trace scope of the mission step
    uint8_t command;
    Kind kind;
    // The packet of the mission; empty when its parameter is missing.
    QByteArray (*build)(const structCenterMission& mission);
    bool reply; // the cooler answers with a packet of the same command
    // Emits the process centre's signal for a received packet (null: none).
    void (*emitReply)(CQlc31DataProcessCenter& centre, const QByteArray& packet);
};

// The entry of a mission type, or null for a type outside the table.
const CommandEntry* MissionEntry(int missionType);
// The entry whose received packets carry this command, or null.
const CommandEntry* ReplyEntry(uint8_t command);
// Every entry, for checks.
const CommandEntry* CommandEntries(int& count);

} // namespace Qlc31
