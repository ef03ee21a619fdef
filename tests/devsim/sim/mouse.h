// The simulated TYK44 mouse of kestrovane-devsim (--mouse).
//
// Each plugged unit (product 0x0253 plugged at start, 0x0304 on request) shows
// two HID interfaces in the folder in the form described by
// Pointerwire/src/SimHidProtocol.h (a .desc, a .uevent and a .hidraw socket
// named after the kernel-style HID device name 0003:369B:PPPP.IIII):
//   - the vendor interface: keyboard (report 1), consumer control (report 3),
//     a vendor collection 0xFFA0/1 (reports 0xB1 in, 0xB0 out) and the mouse
//     command collection 0xFFA0/2 (reports 0xA1 in, 0xA0 out, 64 bytes);
//   - a boot-mouse interface (usage page 1, usage 2, no report ids).
// Instance numbers grow with every plug, as the kernel's do.
//
// Control requests ("mouse <words>"), replies "ok ..." or "error ...":
//   plug|unplug|replug [PID]   plug or unplug a unit (hex PID, default 0253)
//   unplug-on CMD [PID]        unplug when the next command CMD (hex) arrives,
//                              before answering it
//   delay MS                   answer every command MS milliseconds late
//   drop N                     leave the next N commands unanswered
//   send HEX [PID]             send an input report (report id first) unasked
//   specialkey TYPE CODE [PID] send the special-key report A1 51 TYPE CODE
//   last [PID]                 the last output report received, in hex
//   outputs [PID]              how many output reports were received
//   record TAG [PID]           the value a read of write tag TAG returns, in hex
//   macro INDEX [PID]          a reassembled macro, in hex
//   macrobuffer OFF LEN [PID]  bytes of the macro buffer, in hex
//   gif [PID]                  "ok <info hex> <bytes> <chunks>"; gifdata: the bytes
//   tlv HEX|default [PID]      the TLV block of the status reply, verbatim
//   vendorreply HEX [PID]      the block of the next 0xDF reply, once
//   writereply TAG FORM [PID]  how a write of vendor tag TAG (hex, even) is
//                              answered: echo (default: the write tag and the
//                              value now held), none (no reply at all), bare
//                              (the write tag without a value), read (the read
//                              tag and what a read returns), both (the echo,
//                              then the read entry: two TLVs)
//   latereply TAG MS [PID]     the reply to a write of tag TAG leaves MS late
//   keepkeymap on|off [PID]    key-map writes (0x48) are echoed as if stored,
//                              but the key map keeps what it held
//   ignore CMD K [PID]         the K-th next output report of command CMD (hex)
//                              is neither carried out nor answered
//   history N [PID]            the last N output reports (64 kept), oldest first
//   wireless N [PID]           the connection kind in the status reply
//   battery N [PID]            battery percent; firmware A.B.C.D [PID]
//   temperature MODE [PID]     the palm rest's temperature mode 0..2
//   update|leave-update [PID]  switch to or from the update interface now
//   updatefail CODE [PID]      the next image end is answered with CODE
//   updatedelay MS             from the 0x70 reply to the update interface
//   burntime MS                from an accepted image to the normal interfaces
//   state [PID]                "ok normal|update|unplugged firmware=... burns=N"
// The layouts and choices are written down in tests/devsim/PROTOCOL.md.
#pragma once

#include "DevsimDevice.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SimMouse : public DevsimDevice {
public:
    explicit SimMouse(std::string dir);
    ~SimMouse() override;
    bool Start(std::string& error) override;
    void Stop() override;
    std::string Control(const std::vector<std::string>& args) override;

    // One button of the key map: key type and four codes.
    using KeyAssignment = std::array<uint8_t, 5>;

    struct State {
        uint8_t hand = 0, debounce = 4, usbRateIndex = 3, lodIndex = 1;
        uint8_t brightness = 0x80, mode = 1, speed = 2;
        uint32_t color1 = 0x00FF00;
        std::map<std::pair<int, int>, uint32_t> keyColours;
        std::map<std::array<int, 3>, uint16_t> keycodes;
        uint8_t dpiIndex = 1;
        std::vector<uint16_t> dpi { 400, 800, 1600, 3200, 6400 };
        std::vector<uint8_t> dpiColourIndex { 0, 1, 2, 3, 4 };
        std::vector<uint32_t> dpiColours { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF };
        std::vector<uint8_t> keymap;
        uint8_t keymapLead = 0;
        std::vector<uint8_t> keymapBuffer = std::vector<uint8_t>(512, 0);
        std::vector<uint8_t> macroBuffer = std::vector<uint8_t>(2048, 0);
        std::map<int, std::vector<uint8_t>> macros;
        uint8_t reportRateCode = 4, sleepTime = 10, suspendTime = 30;
        std::vector<uint8_t> gameKeys = std::vector<uint8_t>(64, 0);
        uint8_t profile = 0;
        std::map<int, std::vector<uint8_t>> profileNames;
        std::array<uint8_t, 6> sn { { 0x53, 0x4E, 0x30, 0x30, 0x30, 0x31 } };
        std::array<uint8_t, 6> time {};
        uint8_t workmode = 0x01, wireless = 2;
        std::vector<uint8_t> gifInfo;
        std::vector<uint8_t> gif;
        int gifChunks = 0;

        // Vendor-defined records (0xDF), by write tag, in the layout of the
        // write's value: 0x40, 0x44, 0x4C, 0x4E, 0x62, 0x64; 0x60 holds the
        // cooling and warming levels only.
        std::map<int, std::vector<uint8_t>> records = FactoryRecords();
        // The key map of the six buttons (key index 1..6), tags 0x48/0x49.
        std::array<KeyAssignment, 6> keys = FactoryKeys();
    };
    // What the mouse keeps across a factory reset and an update: identity,
    // power and the firmware it runs.
    struct Device {
        std::array<uint8_t, 4> firmware { { 1, 0, 0, 6 } };
        uint8_t battery = 0x64;
        std::vector<uint8_t> tlvOverride; // set by the tlv knob: sent verbatim
        std::vector<uint8_t> nextVendorReply; // vendorreply knob: the next 0xDF reply block
        bool enterUpdate = false; // set by the 0x70 record: leave for the update mode after replying
        // The palm rest's temperature mode (0 normal, 1 cooling, 2 warming):
        // the mouse's own, set by a control knob, never by the host.
        uint8_t temperatureMode = 0;
        // writereply and latereply knobs, by write tag.
        std::map<int, std::string> writeReplyForm;
        std::map<int, int> writeReplyLateMs;
        // keepkeymap knob: key-map writes echoed as written but not stored.
        bool keepKeyMap = false;
        // Set by the last vendor-defined request: leave it unanswered, or
        // answer it this much late.
        bool leaveUnanswered = false;
        int answerLateMs = 0;
    };

    static std::map<int, std::vector<uint8_t>> FactoryRecords();
    static std::array<KeyAssignment, 6> FactoryKeys();

private:
    struct Client {
        int fd = -1;
        std::vector<uint8_t> rx;
    };
    struct Iface {
        std::string hidName;
        std::vector<uint8_t> descriptor;
        int interfaceNumber = 0;
        bool vendor = false; // the interface with the command collections
        bool update = false; // the update-mode interface
        int listenFd = -1;
        std::map<int, Client> clients; // by client id
    };
    struct Unit {
        uint16_t pid = 0;
        bool plugged = false;
        bool updateMode = false; // shows its update interface instead of the normal two
        std::vector<Iface> ifaces;
        State state;
        Device device;
        // update mode: the image being received
        std::vector<uint8_t> image;
        uint32_t imageSize = 0;
        uint16_t imageCrc = 0;
        bool imageOpen = false;
        int failNextBurn = 0; // updatefail knob: status of the next image end
        int burns = 0;
        int unplugOnCmd = -1;
        int ignoreCmd = -1; // ignore knob: command, and how many of it still pass
        int ignoreAfter = 0;
        std::vector<uint8_t> lastOutput;
        std::deque<std::vector<uint8_t>> history; // the last output reports
        int outputs = 0;
    };
    using Clock = std::chrono::steady_clock;
    enum Action { kSendReport, kEnterUpdate, kLeaveUpdate };
    struct Pending {
        Clock::time_point due;
        uint16_t pid;
        int clientId;
        std::vector<uint8_t> report;
        Action action;
    };

    bool Plug(Unit& u, std::string& error);
    void Unplug(Unit& u);
    Unit* FindUnit(const std::vector<std::string>& args, size_t pidArg);
    void Loop();
    void HandleFrame(Unit& u, Iface& iface, int clientId, uint8_t kind, const std::vector<uint8_t>& payload);
    void HandleUpdateReport(Unit& u, int clientId, const std::vector<uint8_t>& report);
    void Queue(Pending p);
    // Leaves the normal interfaces for the update interface or back.
    void SwitchMode(Unit& u, bool update);
    bool SendFrame(int fd, uint8_t kind, const std::vector<uint8_t>& payload);
    void Broadcast(Unit& u, const std::vector<uint8_t>& report);

    std::string m_dir;
    std::mutex m_mutex;
    std::map<uint16_t, Unit> m_units;
    std::deque<Pending> m_pending;
    int m_delayMs = 0;
    int m_drop = 0;
    int m_updateDelayMs = 100; // from the 0x70 reply to the update interface
    int m_burnMs = 100; // from an accepted image to the mouse back in normal mode
    uint64_t m_plugGeneration = 0; // counts plugs and unplugs
    int m_nextInstance = 0x000A;
    int m_nextClient = 1;
    int m_wake = -1;
    bool m_stop = false;
    // Counts the loop's passes: a socket closed while the loop polls it is
    // released only when that poll returns.
    uint64_t m_loopPasses = 0;
    std::condition_variable m_loopCv;
    std::thread m_thread;
};

// The mouse's answer to one output report (report id 0xA0 first), or an empty
// vector when it does not answer. Changes the state as the command says.
std::vector<uint8_t> SimMouseAnswer(
    SimMouse::State& s, SimMouse::Device& d, uint16_t pid, const std::vector<uint8_t>& request);
// The vendor-defined command's reply block (count, unused byte, TLVs) for the
// request's block (the bytes after the command id).
std::vector<uint8_t> SimMouseVendorDefined(SimMouse::State& s, SimMouse::Device& d, const std::vector<uint8_t>& block);
// The value that the read of write tag `tag` returns (tag + 1); empty for a
// tag the mouse does not know.
std::vector<uint8_t> SimMouseRecordValue(const SimMouse::State& s, const SimMouse::Device& d, int tag);
// The TLV block of the device-status reply (0x50).
std::vector<uint8_t> SimMouseTlvBlock(const SimMouse::Device& d);
