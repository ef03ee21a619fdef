/*
 * Smooths temperatures, keeps the latest figure of each field and lays the fields out as packet
 * items. Store fills the slots that BuildItems reads; the caller passes in the minutes, which are
 * not stored.
 */
#include "SystemInfoItems.h"

#include <algorithm>
#include <ctime>

std::optional<int> CTemperatureWindow::Add(int celsius)
{
    if (celsius <= 0) {
        return std::nullopt;
    }
    m_samples.push_back(celsius);
    while (m_samples.size() > kSize) {
        m_samples.pop_front();
    }
    long long sum = 0;
    for (int s : m_samples) {
        sum += s;
    }
    // Divides by the samples held, so the mean is right before the window is full: 40, 41, 41, 42
    // and 44 add up to 208 and give 41.
    return static_cast<int>(sum / static_cast<long long>(m_samples.size()));
}

int CSystemInfoItems::CorrectedCpuUsage(int raw)
{
    return std::max(0, raw - kCpuUsageCorrection);
}

int CSystemInfoItems::MinutesOfDayNow()
{
    // The C library's local time looks the zone file up once (tzset, so a
    // changed zone is still taken up), QTime's three times.
    tzset();
    const time_t now = time(nullptr);
    tm local {};
    if (localtime_r(&now, &local) == nullptr) {
        return 0;
    }
    return local.tm_hour * 60 + local.tm_min;
}

CSystemInfoItems::CSystemInfoItems(uint16_t startTemperature)
{
    m_values.fill(kUnavailable);
    m_values[CpuTemperature] = startTemperature;
    m_values[GpuTemperature] = startTemperature;
}

void CSystemInfoItems::Store(Field field, int value)
{
    if (value < 0 || field < 0 || field >= FieldCount) {
        return;
    }
    // Larger values wrap: 65541 is stored as 5.
    m_values[static_cast<size_t>(field)] = static_cast<uint16_t>(value & 0xFFFF);
    m_known[static_cast<size_t>(field)] = true;
}

std::vector<structSystemInfoItem> CSystemInfoItems::BuildItems(int minutesOfDay) const
{
    // Must stay in the order of Field, since the position is also the index into m_values; id 4 is
    // not sent.
    static constexpr uint8_t kIds[FieldCount] = { 0, 1, 2, 3, 5, 6 };
    std::vector<structSystemInfoItem> items;
    items.reserve(FieldCount + 1);
    for (size_t f = 0; f < FieldCount; ++f) {
        items.push_back({ kIds[f], m_values[f] });
    }
    items.push_back({ 7, static_cast<uint16_t>(minutesOfDay) });
    return items;
}
