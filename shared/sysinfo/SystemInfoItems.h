// The PC state the cooler's screen is fed, kept by one rule for the program's
// cooler page and for the background service: the mean of the last
// temperature readings (a reading of 0 or less is no reading), the latest
// figure of each item, and the seven items of a packet built from them.
#pragma once

#include "Qlc31Records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// Mean of the last readings of one temperature (at most five).
class CTemperatureWindow {
public:
    static constexpr size_t kSize = 5;
    // Adds a reading and returns the truncated mean of the window; a reading
    // of 0 or less is a sensor that did not answer: nothing is added and
    // nothing returned.
    std::optional<int> Add(int celsius);
    size_t Count() const { return m_samples.size(); }

private:
    std::deque<int> m_samples;
};

class CSystemInfoItems {
public:
    enum Field { CpuTemperature, GpuTemperature, CpuUsage, GpuUsage, StorageUsage, MemoryUsage, FieldCount };
    // The value sent for a figure the host has not measured yet.
    static constexpr uint16_t kUnavailable = 0;

    // startTemperature: what the CPU and GPU temperatures are sent as until
    // their first reading (the other figures go as kUnavailable).
    explicit CSystemInfoItems(uint16_t startTemperature = kUnavailable);
    // Points taken off the host's CPU usage figure before it is handed out.
    static constexpr int kCpuUsageCorrection = 8;
    // The CPU usage handed out for a raw figure: the correction taken off, at least 0.
    static int CorrectedCpuUsage(int raw);
    // Minutes since local midnight, now: the item the feed sends once a
    // second, so one look at the zone file per call.
    static int MinutesOfDayNow();

    // The latest figure of a field (its low 16 bits); negative: not measured,
    // the field keeps what it had.
    void Store(Field field, int value);
    bool IsKnown(Field field) const { return m_known[static_cast<size_t>(field)]; }

    // Always seven items: ids 0, 1, 2, 3, 5, 6 from the fields in the order of
    // Field (a field never measured is sent as its start value), then id 7
    // with the minutes since midnight.
    std::vector<structSystemInfoItem> BuildItems(int minutesOfDay) const;

private:
    std::array<uint16_t, FieldCount> m_values {}; // the start values until measured
    std::array<bool, FieldCount> m_known {};
};
