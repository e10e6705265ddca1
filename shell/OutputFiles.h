#pragma once

// The output files of the measurement entries. Every entry has two rotating
// CSV files in the measurement folder: the measurement file (one line of RF or
// IP readings per measurement; none in the TS Router and Basic editions) and
// the log file (the instrument's event-log entries downloaded while the entry
// was measured). Operators and the log viewer read them, so their bytes are
// fixed: ";" between values, CR LF line ends, the one byte 0xB5 for the micro
// sign, numbers in the C locale whatever the operator's locale.
//
// File names: "<folder>/Measure_<site>_<alias>[YYYY-MM-DD HH-MM][NNN].csv" and
// "<folder>/Log_<site>_<alias>[...][NNN].csv", the time stamp being the local
// time at which the first file of the stamp was opened and NNN its sequence
// number (000 first, four digits from 1000). An open never overwrites a file:
// it takes the next free sequence number, so a restart within the same minute
// keeps the files of the earlier run.
//
// Threads: every function may be called from any thread, also several at
// once. A function works on the OutputFile records it is given, which belong
// to one entry and so to the one measurement thread that measures it, one
// measurement after the other: an entry's lines keep their order and their
// file without any lock of the cycles. What the files share (Io, the panel's
// message and the files it counts, the files kept for their cut, the clock)
// carries its own lock, never held across a file call. The measurement
// threads call them without Measure.lock, so that a disk that stops
// answering holds only the thread that writes to it.
//
// Contents
//   1. Names and the set-up at cycle start
//   2. Opening, rotation and closing
//   3. Lines and value texts
//   4. Free disk space
//   5. The files of one measurement

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ConfigurationEntry.h"
#include "MeasureFloat.h"
#include "OutputFile.h"
#include "QvxInstrument.h"
#include "RfResults.h"
#include "qvxMib.h"

// Writing stops while the measurement folder's disk has less than this free
// (decimal: 500 MB, not 512 MiB).
inline constexpr std::uint64_t LOW_DISK_SPACE_LIMIT = 500000000;
// The detail of the log lines that say writing stopped and resumed.
inline constexpr const char* LOW_DISK_SPACE_DETAIL =
    "Tarvik Orvane Suite stopped logging due to insufficient free disk space (<500MB)";

// 1. Names and the set-up at cycle start -------------------------------------

// A site name or alias as a part of a file name: path separators ('/' and
// '\') and control characters become '_', and a part that is "." or ".."
// becomes "_" or "__". An empty text stays empty.
std::string OutputFileNamePart(const std::string& text);
// Readies both files of an entry for a new start of the cycles: no file open,
// the edition's measurement file type, the log type, the low-disk mark
// cleared, and the name prefixes from Io.measurementFolder, the instrument's
// site name and the alias. The name after the folder is cut so that a whole
// file name fits the file system's 255 bytes. The files of earlier cycles no
// longer count for the main panel's message: every entry is set up before
// the first of new cycles is written.
void SetUpOutputFiles(ConfigurationEntry& entry, const QvxInstrument& instrument);
// The full name of the file's current time stamp and sequence number.
std::string OutputFileName(const OutputFile& file);
// Before the first file of new cycles opens: a file that earlier cycles left
// ending inside a line is cut back to its last whole line. Those that the
// cut failed on at the time (kept for it, below), of this run and, from the
// list files beside them, of earlier runs of every entry's name in
// Io.measurementFolder; and the newest file of every such name, which is
// where a run that ended while its file was shut, or went in the middle of a
// write, left its torn line. A cut that fails again is kept for later.
void CutBackFilesOfEarlierCycles(const std::vector<ConfigurationEntry>& entries,
                                 const QvxInstrument& instrument);

// 2. Opening, rotation and closing -------------------------------------------
// Each returns 1 when a file is open afterwards, 0 when none could be opened
// or its header not written (handle -1: its lines are lost). A failed open
// is noted in writeError and shown as a failed write is (section 3); a
// header that found no room leaves no empty file.

// Makes sure a file is open and current before a write: opens the first
// file, a new time stamp when the file mode's element of the time changed
// or, in the modes that open files by time, the clock went back behind the
// file's last check (its lines stay in time order; the new time's file takes
// the first free number of its stamp), a new sequence number when the size
// limit is reached or the open file was removed (with its folder, say). A
// file that a failure shut or kept from opening (writeError) is tried again
// at each call, which comes once per measurement: the same file, cut back to
// its last whole line, where it still holds lines of ours, unless it reached
// the largest size that its file system or the process's file-size limit
// allows (EFBIG), when the stamp's next sequence number goes on with a
// header; else the first free sequence number of its stamp; a new stamp in
// the next period or where no file of the stamp ever opened. A failed
// attempt makes no new file.
// A shut file that another takes over from is cut back to its last whole
// line first; where that cut fails, the file is kept for it and tried again
// at each call for a file of the same entry, while its cycles are parked,
// at the end of its cycles and at the next start of cycles, also of a later
// process: the names of the files kept for their cut are listed beside
// them, in "<folder>/.<name stem>.torn", for as long as a cut is owed.
int CheckFile(OutputFile& file);
// Closes the open file; opens a new one stamped with the current local time.
int CreateFileWithNewTimestamp(OutputFile& file);
// Closes the open file; opens the next sequence number of the same stamp.
int CreateFileWithNewSequenceNumber(OutputFile& file);
// Writes the header of the file's type; bytesWritten starts from its length.
int LabelCsvFileColumns(OutputFile& file);
// Closes the open file (handle -1). Returns 0 when the system reported a
// failure on closing, else 1.
int CloseOutputFile(OutputFile& file);
// The cycles are done with the file (their thread ends): closes the open
// file; a file that a failure shut is cut back to its last whole line, and
// kept for the cut where it fails again. Returns what CloseOutputFile does.
int EndOutputFile(OutputFile& file);
// The cycles are paused or stopped and may stay so for days: a file that a
// failure shut, and those kept for their cut, are cut back to their last
// whole line now rather than at the entry's next measurement; where the cut
// fails, the file is kept for it. Returns 1 while a cut of the file's name
// is still owed (call again once the disk may take it), else 0. The record
// is left as it is: the next measurement goes on from it.
int CutBackStoppedFile(const OutputFile& file);

// 3. Lines and value texts ---------------------------------------------------
// A write counts in bytesWritten only what reached the file, CR LF included.
// A failed write cuts a torn record off again, removes a file left empty,
// closes the file (handle -1), notes the system's error in writeError, shows
// it on the main panel and returns 0; CheckFile opens the file again.
//
// The main panel's TEXT_NO_FILE_WRITE, stamped with the time it first
// appeared, stays while any file of the cycles is shut, cannot be opened, or
// was opened again but has taken no whole write since (a quota, or a share
// that takes opens but not writes, fails only the writes):
// "File io stopped.\nWriting failed: <reason>." for one file, and
// "File io stopped.\nWriting failed for <n> files: <reason>[; <reason>...]."
// for several. It goes at the end of the measurement (WriteMeasurementToFiles)
// or at the free-space check after the last of them has written again.

// One line of the measurement file's type; 0 for a log file or no open file.
int WriteRf(OutputFile& file, const RfResults& results);
// One log line per entry, in order. A detail's line breaks become blanks and
// its ';' a ',', so that every record stays one line of eight columns.
int WriteLogs(OutputFile& file, const std::vector<LogEntry>& logEntries);
// Seven significant digits as one integer, ".0E" and the exponent less 6:
// 1.234e-5 is "1234000.0E-11", 0 is "0000000.0E-6". Not a finite number:
// "NAN".
void FloatToCsv(double value, std::string& text);
// "NAN" when not valid; otherwise FloatToCsv with ">" (over range) or "<"
// (under range; "<" when both marks are set) in front.
void MeasureFloatToCsv(MeasureFloat value, std::string& text);

// 4. Free disk space ---------------------------------------------------------

// 1 when the disk of Io.measurementFolder has at least LOW_DISK_SPACE_LIMIT
// bytes free (or its free space cannot be told, so that opening a file
// decides), with TEXT_NO_FILE_WRITE hidden unless files are lost (section
// 3); 0 when it has less, with TEXT_NO_FILE_WRITE showing
// "File io stopped.\nDisk free space is below 500 MB." unless it told of
// lost files already, stamped with the time it first appeared.
int CheckDiskSpace();
// Writes the log line that writing stopped (stopped 1: state "New") or
// resumed (0: "Disappeared") and sets lowDiskSpaceLogged to stopped, also
// when the line found no room. Returns 1 when it was written.
int WriteLowDiskSpaceStatusLog(OutputFile& logFile, int stopped);
// The free-space question CheckDiskSpace asks (nothing: the system's answer,
// FreeDiskSpace). Replaced where a real small disk cannot be made.
using FreeDiskSpaceQuery = std::optional<std::uint64_t> (*)(const std::string& folder);
void SetFreeDiskSpaceQuery(FreeDiskSpaceQuery query);
// A failure the system would give a file's open, write, read, cut-back or
// removal, or the sync of a folder (the path is the folder's):
// the error number for the call on the file of that name, or 0 to let the
// call through to the system (nothing installed: every call goes through).
// bytes is the count a write or a read asks for; lowered, only that many go
// through (a write or a read that comes short). Replaced where a test needs
// a failure that no small disk gives (EIO, EDQUOT, a torn write, a write
// that hangs).
enum class FileCall { Open, Write, Read, Truncate, Remove, SyncFolder };
using FileFaultQuery = int (*)(FileCall call, const std::string& path, std::size_t& bytes);
void SetFileFaultQuery(FileFaultQuery query);
// 1 while one of these calls (or the close of an entry's file, or the
// free-space question) has been under way for longer than a second of program time:
// a thread held by its disk (a share that stops answering), which the
// commands that wait for the threads tell on the status line. Never waits.
int OutputFileCallHeld();

// 5. The files of one measurement --------------------------------------------

// Everything written after one measurement of an entry: with room on the
// disk, the readings to the measurement file (not in the TS Router and Basic
// editions), the line that writing resumes when it had stopped, and the
// event-log entries to the log file; without room only, once, the line that
// writing stopped. Readings and entries of a measurement without room are
// dropped.
void WriteMeasurementToFiles(ConfigurationEntry& entry, const RfResults& results,
                             const std::vector<LogEntry>& logEntries);
