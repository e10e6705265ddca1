#pragma once

// What the port operations share: which port a call addresses, the OID
// index text of that port, and the message-and-retry loop around one
// attempt.

#include <functional>
#include <string>

#include "ConfigurationEntry.h"
#include "MeasureThreadContext.h"
#include "QvxInstrument.h"
#include "qvx.h"

// The addressed port: the analyzer's MAC and the 1-based port number, or
// none when the analyzer index or the port number is out of range.
struct PortAddress {
    bool valid = false;
    MacAddress mac{};
    int port = 0;
};

// The entry's own port.
PortAddress EntryPort(const QvxInstrument& instrument, const ConfigurationEntry& entry);
// The entry's port, or with an external TS router the port it feeds.
PortAddress RouterFedPort(const QvxInstrument& instrument, const ConfigurationEntry& entry);
// Analyzer index a (0-based) and port p (1-based) of the instrument.
PortAddress AnalyzerPortAddress(const QvxInstrument& instrument, int analyzer, int port);

// The status of an attempt on a port that cannot be addressed: what an OID
// that cannot be built gives, detail -1.
FunctionStatus UnaddressableGet();
FunctionStatus UnaddressableSet();

// Whether a read found no answer: the instrument let the reply time-out
// run out.
bool NoAnswer(FunctionStatus status);

// column.MAC.port ("%s.%d.%d.%d.%d.%d.%d.%d").
std::string PortIndexOid(const std::string& column, const PortAddress& port);

// Repeats attempt until it succeeds (1) or ErrorHandling gives up (0); each
// failure is shown as message followed by the status text, with the frame's
// colour and slice, the entry's row and the pictures given.
int RetryPortOperation(const std::string& message, const std::function<FunctionStatus()>& attempt,
                       int row, int restorePicture, int warningPicture, int statusColumn,
                       MeasureThreadContext* context);

// One attempt of a single SET of an INTEGER at column of the port.
FunctionStatus SetPortInteger(const QvxInstrument& instrument, const PortAddress& port,
                              const char* column, int value);
// One attempt of a single GET of an INTEGER at column of the port. Given a
// measurement thread's context, the same request also reads the
// instrument's up-time, which is then noted (QVX_NoteInstrumentUptime).
FunctionStatus GetPortInteger(const QvxInstrument& instrument, const PortAddress& port,
                              const char* column, std::int32_t& value,
                              MeasureThreadContext* uptimeOf = nullptr);

// A pause of ms (program time) between the polls of a port operation, cut
// short (false) in a measurement thread (context) once its cycles are told
// to end (RUN_TERMINATE), and on any thread once the session ends, so that
// an abort, a quit or the end of the session never waits out a settling or a
// monitoring wait. Without a context the run control is not looked at: after
// the cycles it still says what they ended with, and the table's apply of a
// row waits in full.
bool PauseUnlessCyclesEnd(int ms, const MeasureThreadContext* context);

// The text cut to at most length characters.
std::string CutText(const std::string& text, std::size_t length);
