#pragma once

// The table that turns an event number of the instrument's event log into the
// text written beside it in the event-log files. Filled once at start-up,
// read-only afterwards from any thread, emptied at the end.

#include <string>
#include <vector>

struct LogEntryTextTable {
    int count = 0;                  // 0 before Init and after Terminate, 900 after Init
    std::vector<std::string> rows;  // row n is the text of event number n
};

extern LogEntryTextTable QvxLogEntryTexts;

// Fills the table with the 900 rows in event-number order.
void QvxLogEntryTexts_Init();
// Appends a copy of text as the next row.
void QvxLogEntryTexts_Add(const char* text);
// The row of eventNumber, or "Unknown (%d)" for a number without a row.
std::string QvxLogEntryTexts_Translate(int eventNumber);
// Empties the table.
void QvxLogEntryTexts_Terminate();
