#pragma once

// The cut backs that the output files are owed: files that a failure left
// ending inside a line and whose cut failed too. Each is cut back as soon as
// it can be; the names of a stem's owed files are listed beside them, in
// "<folder>/.<stem>.torn", so that a later process finds them. Several
// programs may write one list (their entries share a stem on one share):
// each writer reads, merges and writes it under a lock they hold in turn.

#include <string>

namespace outputfiles {

// The file is owed its cut back; the stem's list names it.
void KeepForCutBack(const std::string& name, const std::string& pathPrefix);
// Tries the kept files of this name stem (nothing: every one), and writes
// the lists that changed or could not be written before.
void CutBackKeptFiles(const std::string* pathPrefix);
// Whether a cut back of this name stem is still owed.
bool KeptFilesOf(const std::string& pathPrefix);
// Takes the files that the stem's list file names as kept (each of the
// stem's own names in the folder, nothing else), to be written again after
// the cut whatever it held. A list that cannot be read is not taken as
// empty: it is read again at each write of it until it can be, and never
// replaced meanwhile.
void LoadKeptList(const std::string& pathPrefix, const std::string& folder,
                  const std::string& stem);
// Removes a temporary file of the stem's list (the folder's file of that
// name) that a process of this computer left when it went in the middle of
// a write of the list; false for any other name.
bool RemoveLeftTemporaryFile(const std::string& folder, const std::string& stem,
                             const std::string& name);

}  // namespace outputfiles
