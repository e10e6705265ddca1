#pragma once

// The file-I/O module: sets up the record `Io` (IoRecord.h), converts an
// entry's input between the table's short text "A%d P%d" and the settings
// file's input line (which names the analyzer by its MAC address, so that a
// file stays valid when the instrument numbers its analyzers differently),
// tells whether a port offers an input mode, checks and creates the
// measurement folder, and shortens long paths for display.
//
// Input lines:
//   online   "Analyzer %02X:%02X:%02X:%02X:%02X:%02X Port %d" (the MAC from Qvx)
//   offline  "Analyzer %s Port %d" (the text of the analyzer's MAC field)
//   router   "Router input %03d" (the table's own text, kept as it is)

#include <cstddef>
#include <string>

// The line written for an input that names no analyzer port (the TS router
// fed into no instrument input, or a malformed table text): neither an
// online nor an offline load matches it, so it reads back as "no input".
inline constexpr const char* UNASSIGNED_INPUT_LINE = "Analyzer 00:00:00:00:00:00 Port 0";

// The MAC text of a free offline analyzer slot.
inline constexpr const char* EMPTY_MAC_TEXT = "00:00:00:00:00:00";

// Resets the flags, takes the file mode and size limit from their rings,
// makes "<program folder>/Output" the measurement folder (CreateDir asks for
// another when it cannot be created) and shows it. Called once by main after
// the panels are loaded and Main.programDirectory is set.
void Init_IoControl();

// Stores folder as the measurement folder (cut to 499 characters) and shows
// its last characters in TEXT_FOLDER.
void SetMeasurementFolder(const std::string& folder);

// The settings file's input line of a table input text "A%d P%d": offline
// with the analyzer's MAC field text, otherwise with its MAC from Qvx.
void InputStringToMacAndPort(const std::string& input, std::string& line);
// The online input line of analyzer 0..7 and port 1..4 (MAC from Qvx, in
// offline mode too); UNASSIGNED_INPUT_LINE for anything else, such as the
// analyzer -1 of a router that feeds no input.
void InputToMacAndPort(int analyzer, int port, std::string& line);
// The table input text of a settings file's input line. Returns 1 for a
// router input (input := the line, analyzer and port not written) or a
// present analyzer port (analyzer 0-based, port 1-based), 0 when nothing
// matches (input := the line, analyzer and port -1). Online the line's MAC
// matches by its six octets, in either case; offline, by its text, and a new
// MAC takes the first free analyzer slot. analyzer and port may be null.
int StringToInput(const std::string& line, std::string& input, int* analyzer = nullptr,
                  int* port = nullptr);

// 1 when port (1-based) of analyzer (0-based) offers the input mode ("ASI",
// "310M", "SPI", "DVBT", "DVBT2", "DVBS", "IP", "DVBC", "J83B", "J83C",
// "ATSC"); 1 for port 0 (no port to check); 0 for an unknown mode and for an
// analyzer outside 0..7 or a port outside 0..4.
int CheckAnalyzerPortCapability(int analyzer, int port, const std::string& inputMode);

// Creates the folder (one level). When that fails for one of the reasons the
// operator can act on, says why in a message box with the caption and lets
// the operator choose another folder, which replaces folder; a cancel makes
// it the current working directory. Existing folders pass silently.
void CreateDir(const std::string& caption, std::string& folder);

// text when it has fewer than n - 1 characters, else "..." and its last
// n - 4 characters: never more than n - 1 characters.
void CopyNthLastCharacters(const std::string& text, int n, std::string& shortened);
