#pragma once

// The names of the output files and of the lists beside them: the prefix of
// an entry's files, a name split into its stem, stamp and number, and the
// list of a stem's files owed a cut back. The public names are in
// OutputFiles.h (OutputFileNamePart, OutputFileName).

#include <string>

namespace outputfiles {

// The path prefix of an entry's files of this kind ("Log", "Measure"): the
// folder, the kind and the site name and alias as name parts, the part after
// the folder cut so that a whole file name fits in 255 bytes.
std::string Prefix(const char* kind, const std::string& folder, const std::string& siteName,
                   const std::string& alias);

// A file name of ours split into its stem and its stamp and number, to find
// the newest file of a stem: the stamps order as texts, the numbers as
// numbers (four digits past 999).
struct NewestFile {
    std::string name;  // empty: none found
    std::string stamp;
    long long sequenceNumber = -1;
    bool operator<(const NewestFile& other) const {
        return stamp != other.stamp ? stamp < other.stamp : sequenceNumber < other.sequenceNumber;
    }
};

// "<stem>[YYYY-MM-DD HH-MM][NNN].csv", with at least three digits of
// sequence number; false for any other name.
bool SplitFileName(const std::string& name, std::string& stem, NewestFile& file);
// "<folder>/.<stem>.torn": the list of the stem's files owed a cut back.
std::string KeptListName(const std::string& pathPrefix);
// The part of a path after its last '/'.
std::string BaseName(const std::string& path);

}  // namespace outputfiles
