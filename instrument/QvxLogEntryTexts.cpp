/*
 * Keeps the event texts in one global table indexed by event number. Init refills it through Add,
 * Translate looks a number up, and count is updated with each added row because the range check
 * relies on it alone.
 */
#include "QvxLogEntryTexts.h"

#include <cstdio>

#include "QvxLogEntryTextRows.h"

LogEntryTextTable QvxLogEntryTexts;

void QvxLogEntryTexts_Add(const char* text) {
    // A null text still takes a row, as an empty string, so that the rows after it keep their
    // event numbers.
    QvxLogEntryTexts.rows.emplace_back(text != nullptr ? text : "");
    QvxLogEntryTexts.count = static_cast<int>(QvxLogEntryTexts.rows.size());
}

void QvxLogEntryTexts_Init() {
    // A second Init starts the table afresh instead of appending 900 more rows.
    QvxLogEntryTexts.rows.clear();
    QvxLogEntryTexts.count = 0;
    QvxLogEntryTexts.rows.reserve(kQvxLogEntryTextRowCount);
    for (const char* row : kQvxLogEntryTextRows) {
        QvxLogEntryTexts_Add(row);
    }
}

std::string QvxLogEntryTexts_Translate(int eventNumber) {
    if (eventNumber >= 0 && eventNumber < QvxLogEntryTexts.count) {
        return QvxLogEntryTexts.rows[static_cast<std::size_t>(eventNumber)];
    }
    char text[32];
    std::snprintf(text, sizeof text, "Unknown (%d)", eventNumber);
    return text;
}

void QvxLogEntryTexts_Terminate() {
    QvxLogEntryTexts.rows.clear();
    QvxLogEntryTexts.rows.shrink_to_fit();
    QvxLogEntryTexts.count = 0;
}
