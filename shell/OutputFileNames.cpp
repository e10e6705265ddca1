/*
 * Builds the output files' names and takes them apart again. Prefix joins folder, kind, site name
 * and alias, the last two made usable by OutputFileNamePart, and OutputFileName adds the stamp and
 * number to such a prefix. SplitFileName reverses that last step, so the format there and the
 * pattern here must change together. KeptListName derives the list's hidden name from the same
 * prefix.
 */
#include "OutputFileNames.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "OutputFile.h"
#include "OutputFiles.h"

namespace outputfiles {

namespace {

// A file name holds at most 255 bytes; the stamp and sequence part after the
// stem takes up to 29 ("[YYYY-MM-DD HH-MM][NNNNN].csv").
constexpr std::size_t kNameLimit = 255;
// 18 for the stamp, 7 for a five-digit number in brackets and 4 for ".csv"; a stem may thus have
// 226 bytes.
constexpr std::size_t kStampPartLength = 29;

}  // namespace

// Works from the end of the name and fills stem and file only after every check has passed.
bool SplitFileName(const std::string& name, std::string& stem, NewestFile& file) {
    constexpr std::string_view kEnd = "].csv";
    constexpr std::size_t kStampLength = 18;  // "[YYYY-MM-DD HH-MM]"
    if (name.size() <= kEnd.size() ||
        name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
        return false;
    }
    // The last '[' opens the number, so brackets within the stem do no harm.
    const std::size_t open = name.rfind('[');
    if (open == std::string::npos || open < kStampLength) {
        return false;
    }
    const std::size_t digits = name.size() - kEnd.size() - (open + 1);
    if (digits < 3 || digits > 9) {
        return false;
    }
    long long number = 0;
    for (std::size_t i = open + 1; i < open + 1 + digits; ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return false;
        }
        number = number * 10 + (name[i] - '0');
    }
    const std::string stamp = name.substr(open - kStampLength, kStampLength);
    // A 'd' stands for any digit and the rest must match exactly. Only the shape is checked: month
    // 99 passes.
    static constexpr std::string_view kPattern = "[dddd-dd-dd dd-dd]";
    for (std::size_t i = 0; i < kStampLength; ++i) {
        const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
        if (kPattern[i] == 'd' ? !digit : stamp[i] != kPattern[i]) {
            return false;
        }
    }
    stem = name.substr(0, open - kStampLength);
    file = {name, stamp, number};
    return true;
}

std::string Prefix(const char* kind, const std::string& folder, const std::string& siteName,
                   const std::string& alias) {
    std::string stem =
        std::string(kind) + "_" + OutputFileNamePart(siteName) + "_" + OutputFileNamePart(alias);
    // The std::min matters: resize alone would pad a shorter stem with zero bytes.
    stem.resize(std::min(stem.size(), kNameLimit - kStampPartLength));
    std::string prefix = folder + "/" + stem;
    prefix.resize(std::min(prefix.size(), OutputFile::kPathPrefixLength - 1));
    return prefix;
}

std::string KeptListName(const std::string& pathPrefix) {
    // "/data/Log_A_B" gives "/data/.Log_A_B.torn".
    const std::size_t slash = pathPrefix.rfind('/') + 1;  // npos + 1: no folder
    return pathPrefix.substr(0, slash) + "." + pathPrefix.substr(slash) + ".torn";
}

std::string BaseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

}  // namespace outputfiles

using namespace outputfiles;

std::string OutputFileNamePart(const std::string& text) {
    if (text == ".") {
        return "_";
    }
    if (text == "..") {
        return "__";
    }
    std::string part = text;
    for (char& c : part) {
        // As a signed char, bytes from 0x80 up would be negative and count as control characters,
        // spoiling UTF-8 names.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) {
            c = '_';
        }
    }
    return part;
}

std::string OutputFileName(const OutputFile& file) {
    char stamp[96];
    // %03d is a least width: 7 gives "[007]" and 1000 gives "[1000]", which SplitFileName accepts
    // too.
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d-%02d][%03d].csv", file.year,
                  file.month, file.day, file.hour, file.minute, file.sequenceNumber);
    return file.pathPrefix + stamp;
}
