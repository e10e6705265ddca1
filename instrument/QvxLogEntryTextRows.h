#pragma once

// The fixed texts of the instrument's event numbers; row n is event n.
inline constexpr int kQvxLogEntryTextRowCount = 900;
extern const char* const kQvxLogEntryTextRows[kQvxLogEntryTextRowCount];
