#pragma once

// The settings file (".cfg"): what the operator sets up, the instrument's
// (and TS router's) connection, the output-file settings, auto resume, the
// recovery mode, the extra switching time, the logging switch and the whole
// configuration table. A text of label lines ("# Version") each followed by
// its value lines, in one-byte characters with CR LF line ends and numbers in
// the C locale; the first line names the edition, and only the file of the
// program's own edition is read. The recover file is a settings file too.
//
// The file holds the communities in clear text, as the format has it, so it
// is created readable and writable by its owner only (mode 0600).
//
// Contents
//   1. Saving
//   2. Loading, and what a load needs of the rest of the shell
//   3. The reading primitives of the open settings file

#include <cstddef>
#include <functional>
#include <string>

// 1. Saving ------------------------------------------------------------------

// Writes the settings and the configuration at the current undo position.
//   path null: the operator chooses the file in the save dialog; after the
//     save it is the current settings file (window title, the host software's
//     registry entry, the saved marks).
//   path a name: that file is written and nothing else changes (the
//     recovery's file).
// The bytes go to a temporary file in the same folder, which replaces the
// old file only when every write, the flush to disk and the close have
// succeeded: a failed or interrupted save leaves the old file whole.
// Returns 1 when the file was saved, 0 when the dialog was cancelled or the
// save failed. A failed save from the dialog says why in a message box
// (caption "Save settings") and leaves the marks, the title and the registry
// as they were; a failed save under a name says nothing, so that its caller
// can decide.
int SaveSettings(const char* path);

// 2. Loading -----------------------------------------------------------------

// Reads a settings file and restores what it holds, then rebuilds the table
// from its entries and makes it the current settings file. Returns 1 when
// the table was restored, 0 otherwise (cancelled, or refused with its
// message). The whole file is read before anything of it is applied: a label
// that is not where it belongs, a file that ends early, an entry count that
// is not the number of its entry blocks, and a number that is not wholly a
// number of its kind (the rule of a number typed into the table) each
// refuse it, naming the line, with the table and every setting as they
// were. A failed connect to the file's instrument, which needs the file's
// address, keeps the settings that the file set before it.
//   path null: the operator chooses the file in the open dialog; one pass.
//   path a name (the recovery): no dialog; while an entry names an analyzer
//     input that the instrument does not show (yet), the load waits its
//     countdown on the status line and starts again, until the operator
//     aborts.
// Without an instrument it connects to the file's instrument first. It may
// run on the main thread or on a worker; it takes no lock.
int LoadSettings(const char* path);

// The connection a load without an instrument makes, in the loading thread,
// with the address and community just read: the device activation without a
// new table row (ActivateConfigurationTable(0)), which leaves Main.state at
// STATE_NO_DEVICE when it fails. Tests put an instrument of their own in its
// place.
extern std::function<void()> LoadSettingsActivationHook;
// The input overview redrawn after a successful load (ShowInputs).
extern std::function<void()> LoadSettingsShowInputsHook;

// 3. The reading primitives ----------------------------------------------------

// The longest value line a field takes, without its line end; longer lines
// are cut to the field.
inline constexpr std::size_t kSettingsLineCapacity = 511;

// Reads the next line of the open settings file without its line end (CR LF
// or LF), cut to capacity characters (and at a NUL byte). Returns 1 when a
// line was read, an empty one too; 0 when no settings file is open, at its
// end, or on a read error. length, when given, receives the line's length
// in the file before any cut, so that a reader that must take a line whole
// knows when it was cut.
int ReadFileLine(std::string& line, std::size_t capacity = kSettingsLineCapacity,
                 std::size_t* length = nullptr);

// Reads the next line and returns 1 when it contains label (case-sensitive,
// anywhere). Otherwise closes the file, says "The file structure is corrupt.
// Label \"...\" was not found." (caption "Load configuration") and returns 0.
int ValidateLabelInFile(const std::string& label);
// The same for a line read already (read false: there was none to read).
int ValidateLabelInLine(bool read, const std::string& line, const std::string& label);

// Closes the settings file that a load or save holds open, if any (the quit
// does this at the end); the load or save in progress then ends.
void CloseSettingsFile();
