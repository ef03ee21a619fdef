// The records whose bytes mirror cooler packets, shared by the application's
// cooler engine and pages, the cooler library and the library's hosts. Each
// packet image is exactly the packet's layout: one-byte fields, 16-bit fields
// stored little-endian as two bytes (Qlc31Le16), no padding anywhere, so the
// records need no packing and no field is ever misaligned. Every record starts
// zeroed apart from its documented presets. The checks after each record pin
// its size and the offset of every field.
#pragma once

#include <QString>
#include <QVector>

#include <array>
#include <cstddef>
#include <cstdint>

// A 16-bit field of a packet image: little-endian, alignment 1. Reads and
// assigns as a uint16_t.
struct Qlc31Le16 {
    uint8_t byLow = 0;
    uint8_t byHigh = 0;

    constexpr Qlc31Le16() = default;
    constexpr Qlc31Le16(uint16_t value)
        : byLow(static_cast<uint8_t>(value & 0xFF))
        , byHigh(static_cast<uint8_t>(value >> 8))
    {
    }
    constexpr operator uint16_t() const { return static_cast<uint16_t>(byLow | (byHigh << 8)); }
};
static_assert(sizeof(Qlc31Le16) == 2 && alignof(Qlc31Le16) == 1, "Qlc31Le16 is two bytes, unaligned");

#define QLC31_FIELD_AT(Record, field, offset) static_assert(offsetof(Record, field) == (offset), #Record "::" #field)

// ---- records of requests ----

struct structQlc31CurvePoint {
    uint8_t byTemperature = 0;
    Qlc31Le16 wFanRpm;
};
static_assert(sizeof(structQlc31CurvePoint) == 3, "curve point: 3 bytes");
QLC31_FIELD_AT(structQlc31CurvePoint, byTemperature, 0);
QLC31_FIELD_AT(structQlc31CurvePoint, wFanRpm, 1);

// Cooling configuration of one cooling mode (21 bytes: head, length 0x15,
// command 0x24, reference, form, mode, fixed rpm, four curve points, sum). The
// 0x25 and 0x26 replies are read into the same layout.
struct structQlc31CoolingConfig {
    uint8_t byHead = 0xA5;
    uint8_t byLength = 0x15;
    uint8_t byCommand = 0x24;
    uint8_t byTemperatureRef = 0; // 0 CPU, 1 GPU
    uint8_t bySpeedForm = 0; // 0 fixed speed, 1 curve
    uint8_t byCoolingMode = 1; // 1..4
    Qlc31Le16 wFixedFanRpm;
    std::array<structQlc31CurvePoint, 4> arrCurve {};
    uint8_t byChecksum = 0;
};
static_assert(sizeof(structQlc31CoolingConfig) == 21, "cooling config: 21 bytes");
QLC31_FIELD_AT(structQlc31CoolingConfig, byHead, 0);
QLC31_FIELD_AT(structQlc31CoolingConfig, byLength, 1);
QLC31_FIELD_AT(structQlc31CoolingConfig, byCommand, 2);
QLC31_FIELD_AT(structQlc31CoolingConfig, byTemperatureRef, 3);
QLC31_FIELD_AT(structQlc31CoolingConfig, bySpeedForm, 4);
QLC31_FIELD_AT(structQlc31CoolingConfig, byCoolingMode, 5);
QLC31_FIELD_AT(structQlc31CoolingConfig, wFixedFanRpm, 6);
QLC31_FIELD_AT(structQlc31CoolingConfig, arrCurve, 8);
QLC31_FIELD_AT(structQlc31CoolingConfig, byChecksum, 20);

// One light effect as the light pages hold it (six 32-bit integers).
struct structQlc31RgbLightingEffects {
    int32_t iMode = 1; // 1..8
    int32_t iColourPreset = 0;
    int32_t iSpeed = 0;
    int32_t iBrightness = 0;
    int32_t iColourKind = 1; // 1 single colour, 10 multi-colour
    uint32_t uColourArgb = 0; // 0xAARRGGBB
};
static_assert(sizeof(structQlc31RgbLightingEffects) == 24, "light effect: 24 bytes");
QLC31_FIELD_AT(structQlc31RgbLightingEffects, iMode, 0);
QLC31_FIELD_AT(structQlc31RgbLightingEffects, iColourPreset, 4);
QLC31_FIELD_AT(structQlc31RgbLightingEffects, iSpeed, 8);
QLC31_FIELD_AT(structQlc31RgbLightingEffects, iBrightness, 12);
QLC31_FIELD_AT(structQlc31RgbLightingEffects, iColourKind, 16);
QLC31_FIELD_AT(structQlc31RgbLightingEffects, uColourArgb, 20);

// One place of the screen layout, sent as stored (4 bytes).
struct structQlc31LcdShowItem {
    uint8_t byItemId = 0;
    Qlc31Le16 wX;
    uint8_t byExtra = 100;
};
static_assert(sizeof(structQlc31LcdShowItem) == 4, "screen item: 4 bytes");
QLC31_FIELD_AT(structQlc31LcdShowItem, byItemId, 0);
QLC31_FIELD_AT(structQlc31LcdShowItem, wX, 1);
QLC31_FIELD_AT(structQlc31LcdShowItem, byExtra, 3);

// The screen layout: a position byte and the list of places (the list owns
// its storage; the record is passed by value).
struct structQlc31LcdShowPos {
    uint8_t byPosition = 0;
    QVector<structQlc31LcdShowItem> vecItems;
};

// System-information item (3 bytes): ids 0 CPU temp, 1 GPU temp, 2 CPU usage,
// 3 GPU usage, 5 storage usage, 6 memory usage, 7 minutes since midnight.
struct structSystemInfoItem {
    uint8_t byId = 0;
    Qlc31Le16 wValue;
};
static_assert(sizeof(structSystemInfoItem) == 3, "system-information item: 3 bytes");
QLC31_FIELD_AT(structSystemInfoItem, byId, 0);
QLC31_FIELD_AT(structSystemInfoItem, wValue, 1);

// ---- records of replies (the first bytes of the reply packet) ----

// Replies whose payload is one byte: a result code for set commands (0
// success) or the value asked for (5 bytes).
struct structQlc31ByteResponse {
    uint8_t byHead = 0;
    uint8_t byLength = 0;
    uint8_t byCommand = 0;
    uint8_t byValue = 0;
    uint8_t byChecksum = 0;
};
static_assert(sizeof(structQlc31ByteResponse) == 5, "byte reply: 5 bytes");
QLC31_FIELD_AT(structQlc31ByteResponse, byHead, 0);
QLC31_FIELD_AT(structQlc31ByteResponse, byLength, 1);
QLC31_FIELD_AT(structQlc31ByteResponse, byCommand, 2);
QLC31_FIELD_AT(structQlc31ByteResponse, byValue, 3);
QLC31_FIELD_AT(structQlc31ByteResponse, byChecksum, 4);

struct structQlc31EnterBootModeResponse : structQlc31ByteResponse { };
struct structQlc31SetRgbLightingSwitchResponse : structQlc31ByteResponse { };
struct structQlc31GetRgbLightingSwitchResponse : structQlc31ByteResponse { };
struct structQlc31SetLcdScreenSwitchResponse : structQlc31ByteResponse { };
struct structQlc31GetLcdScreenSwitchResponse : structQlc31ByteResponse { };
struct structQlc31RestoreFactorySettingsResponse : structQlc31ByteResponse { };

// The firmware version as text. A QString cannot be packed (an object must sit
// at its natural alignment), so this record alone keeps the natural layout:
// head, length and command at 0..2, the text at 8, the checksum (always 0) at
// 16, 24 bytes in all; the gaps are zero when the record is handed out.
struct structQlc31GetFirmwareVersionResponse {
    uint8_t byHead = 0;
    uint8_t byLength = 0;
    uint8_t byCommand = 0;
    QString strFirmwareVersion;
    uint8_t byChecksum = 0;
};
static_assert(sizeof(QString) == sizeof(void*), "QString is one pointer");
static_assert(sizeof(structQlc31GetFirmwareVersionResponse) == 3 * sizeof(void*), "firmware reply: 24 bytes");
QLC31_FIELD_AT(structQlc31GetFirmwareVersionResponse, byHead, 0);
QLC31_FIELD_AT(structQlc31GetFirmwareVersionResponse, byLength, 1);
QLC31_FIELD_AT(structQlc31GetFirmwareVersionResponse, byCommand, 2);
QLC31_FIELD_AT(structQlc31GetFirmwareVersionResponse, strFirmwareVersion, sizeof(void*));
QLC31_FIELD_AT(structQlc31GetFirmwareVersionResponse, byChecksum, 2 * sizeof(void*));

// A light effect as the cooler reports it (12 bytes, laid out as the 0x12
// request).
struct structQlc31RgbLightingEffectsResponse {
    uint8_t byHead = 0;
    uint8_t byLength = 0;
    uint8_t byCommand = 0;
    uint8_t byModeAndPreset = 0; // (colour preset index shl 4) or mode number
    Qlc31Le16 wSpeed;
    uint8_t byBrightness = 0;
    uint8_t byColourKind = 0;
    uint8_t byRed = 0;
    uint8_t byGreen = 0;
    uint8_t byBlue = 0;
    uint8_t byChecksum = 0;
};
static_assert(sizeof(structQlc31RgbLightingEffectsResponse) == 12, "light effect reply: 12 bytes");
QLC31_FIELD_AT(structQlc31RgbLightingEffectsResponse, byHead, 0);
QLC31_FIELD_AT(structQlc31RgbLightingEffectsResponse, byLength, 1);
QLC31_FIELD_AT(structQlc31RgbLightingEffectsResponse, byCommand, 2);
QLC31_FIELD_AT(structQlc31RgbLightingEffectsResponse, byModeAndPreset, 3);
QLC31_FIELD_AT(structQlc31RgbLightingEffectsResponse, wSpeed, 4);
QLC31_FIELD_AT(structQlc31RgbLightingEffectsResponse, byBrightness, 6);
QLC31_FIELD_AT(structQlc31RgbLightingEffectsResponse, byColourKind, 7);
QLC31_FIELD_AT(structQlc31RgbLightingEffectsResponse, byRed, 8);
QLC31_FIELD_AT(structQlc31RgbLightingEffectsResponse, byGreen, 9);
QLC31_FIELD_AT(structQlc31RgbLightingEffectsResponse, byBlue, 10);
QLC31_FIELD_AT(structQlc31RgbLightingEffectsResponse, byChecksum, 11);

struct structQlc31GetCurRgbLightingEffectsResponse : structQlc31RgbLightingEffectsResponse { };
struct structQlc31GetAnyRgbLightingEffectsResponse : structQlc31RgbLightingEffectsResponse { };

// The 0x25 and 0x26 replies in the cooling configuration's layout.
struct structQlc31GetCurCoolingConfigResponse : structQlc31CoolingConfig { };
struct structQlc31GetAnyCoolingConfigResponse : structQlc31CoolingConfig { };
static_assert(sizeof(structQlc31GetCurCoolingConfigResponse) == 21, "cooling config reply: 21 bytes");
static_assert(sizeof(structQlc31GetAnyCoolingConfigResponse) == 21, "cooling config reply: 21 bytes");
