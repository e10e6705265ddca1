// The grid of the week graph: per day and minute the count of active
// entries, the conflict mark and the selected entry's mark.

#include <algorithm>
#include <cmath>

#include "ActivePeriod.h"
#include "ApeGraph.h"

namespace {

// Both marks are multiples of 10000, so the remainder stays the count and the ten-thousands digit
// tells the marks apart: 1 conflict, 2 selected, 3 both. This holds while fewer than 10000 entries
// are active at one minute.
constexpr double kConflict = 10000.0;
constexpr double kSelected = 20000.0;

int ActiveOnDay(const Aps& aps, int day) {
    return aps.*kApeGridDayFlags[day];
}

int FromMinute(const Aps& aps) {
    return aps.fromHour * 60 + aps.fromMinute;
}

int ToMinute(const Aps& aps) {
    return aps.toHour * 60 + aps.toMinute;
}

// Addresses the second of the day's two rows, the one that At reads: day 3, minute 60 is 5 * 1440
// + 60 = 7260. The first row is filled only by CopyAccumulatedRow, so a change made through Cell
// has to be followed by that copy.
double& Cell(ApeWeekGrid& grid, int day, int minute) {
    return grid.values[static_cast<std::size_t>((2 * day - 1) * kApeMinutesPerDay + minute)];
}

void CopyAccumulatedRow(ApeWeekGrid& grid, int day) {
    const auto from = grid.values.begin() + (2 * day - 1) * kApeMinutesPerDay;
    std::copy(from, from + kApeMinutesPerDay,
              grid.values.begin() + (2 * day - 2) * kApeMinutesPerDay);
}

}  // namespace

bool ApeSameChannel(const ConfigurationEntry& a, const ConfigurationEntry& b, Edition edition) {
    switch (edition) {
        case EDITION_DVB_T2:
            return a.input == b.input && a.frequency == b.frequency && a.plpId == b.plpId;
        case EDITION_DVB_S:
        case EDITION_DVB_TH:
        case EDITION_J83:
            return a.input == b.input && a.frequency == b.frequency;
        case EDITION_IP:
            return a.ipAddressText == b.ipAddressText && a.ipPort == b.ipPort;
        default:
            return a.input == b.input;
    }
}

ApeWeekGrid BuildApeWeekGrid(const ConfigurationList& entries, int selectedRow, Edition edition) {
    ApeWeekGrid grid;
    grid.values.assign(static_cast<std::size_t>(kApeGridRows * kApeMinutesPerDay), 0.0);
    // The table text of a period is parsed without a range check: a window
    // outside the day would index past the grid.
    auto drawable = [](const ConfigurationEntry& entry) {
        return ApsWindowInRange(entry.aps) == 1;
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ConfigurationEntry& entry = entries[i];
        if (!drawable(entry)) {
            continue;
        }
        const bool isSelected = static_cast<int>(i) + 1 == selectedRow;
        const double add = isSelected ? kSelected + 1 : 1;
        for (int day = 1; day <= 7; ++day) {
            if (!ActiveOnDay(entry.aps, day)) {
                continue;
            }
            // To is inclusive: a window from 8:00 to 8:00 counts at one minute.
            for (int minute = FromMinute(entry.aps); minute <= ToMinute(entry.aps); ++minute) {
                double& value = Cell(grid, day, minute);
                value += add;
                // The remainder takes the selected mark off, so 20003 counts as 3 active entries.
                grid.mostActive =
                    std::max(grid.mostActive, static_cast<int>(std::fmod(value, kConflict)));
            }
            CopyAccumulatedRow(grid, day);
        }
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            const ConfigurationEntry& a = entries[i];
            const ConfigurationEntry& b = entries[j];
            if (!drawable(a) || !drawable(b) || !ApeSameChannel(a, b, edition)) {
                continue;
            }
            // The shared part of both windows: 8:00 to 10:00 and 9:30 to 12:00 give 570 to 600.
            // Without an overlap from exceeds to and the minute loop does not run.
            const int from = std::max(FromMinute(a.aps), FromMinute(b.aps));
            const int to = std::min(ToMinute(a.aps), ToMinute(b.aps));
            for (int day = 1; day <= 7; ++day) {
                if (!ActiveOnDay(a.aps, day) || !ActiveOnDay(b.aps, day)) {
                    continue;
                }
                for (int minute = from; minute <= to; ++minute) {
                    double& value = Cell(grid, day, minute);
                    // An odd ten-thousands digit means the conflict is already marked, since the
                    // selected mark adds an even 2. With three entries of one channel, one of them
                    // selected, 20003 becomes 30003 at the first pair and stays there for the
                    // other two.
                    if (static_cast<long>(std::floor(value / kConflict)) % 2 == 0) {
                        value += kConflict;
                    }
                }
                CopyAccumulatedRow(grid, day);
            }
        }
    }
    return grid;
}
