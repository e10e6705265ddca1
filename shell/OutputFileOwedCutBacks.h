#pragma once

// The cut backs that the output files are owed: files that a failure left
// ending inside a line and whose cut failed too. Each is cut back as soon as
// it can be; the names of a stem's owed files are listed beside them, in
// "<folder>/.<stem>.torn", so that a later process finds them. Several
// programs may write one list (their entries share a stem on one share):
// each writer reads, merges and writes it under a lock they hold in turn.

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace outputfiles {

// How many of a stem's owed cut backs one look at it tries (an entry's
// measurement, a parked thread's retry): a disk that refuses them for long
// must not cost a look at every one of them at every measurement.
inline constexpr std::size_t kOwedCutsPerLook = 3;

// The file is owed its cut back; the stem's list names it. tornHeader: the
// file holds nothing of ours (a header that tore) and is owed its removal.
void KeepForCutBack(const std::string& name, const std::string& pathPrefix,
                    bool tornHeader = false);
// Tries the kept files of this name stem (nothing: every one), at most
// `most` of them, those tried longest ago first, and writes the lists that
// changed or could not be written before.
void CutBackKeptFiles(const std::string* pathPrefix,
                      std::size_t most = std::numeric_limits<std::size_t>::max());
// Whether a cut back of this name stem is still owed.
bool KeptFilesOf(const std::string& pathPrefix);
// The stem's files whose header tore and whose removal is owed.
std::vector<std::string> OwedTornHeaders(const std::string& pathPrefix);
// Marks the kept file as a torn header owed its removal, or takes the mark
// off (a thread that takes the file again); true when the mark was the
// other way before.
bool SetTornHeader(const std::string& name, bool tornHeader);
// The file is no longer owed anything (it is gone).
void ForgetKeptFile(const std::string& name);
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
