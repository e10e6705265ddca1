#include "OutputFileMessage.h"

#include <string.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "Clock.h"
#include "GuiRecord.h"
#include "OutputFileLines.h"
#include "UserInterface.h"
#include "gui.h"

namespace outputfiles {

namespace {

// The last number given to a file (OutputFile.id).
std::atomic<std::uint64_t> lastFileId{0};

// The main panel's TEXT_NO_FILE_WRITE tells of a short disk or of the files
// that cannot be written. The mutex keeps the test of the message and its
// change together when several threads write at once, and guards the state
// below.
std::mutex messageMutex;
// The last free-space check found the disk short.
bool diskShort = false;
struct LostFile {
    std::uint64_t id = 0;
    int error = 0;
};
// The files of the cycles that are shut by a failure or could not be opened,
// in the order they failed, each with its latest error.
std::vector<LostFile> lostFiles;
// A file wrote again since the message was last brought up to date.
bool messageStale = false;
// What the visible message shows: its text, the time it first appeared,
// and whether it tells of the short disk.
std::string shownText;
std::string shownStamp;
bool shownTellsOfDisk = false;

std::string StampText(const DateTime& now) {
    return Padded(now.month, 2) + "-" + Padded(now.day, 2) + "-" + Padded(now.year, 4) + ", " +
           ClockText(now.hour, now.minute, now.second);
}

std::string ReasonText(int error) {
    const char* reason = strerrordesc_np(error);
    return reason != nullptr ? reason : "error " + std::to_string(error);
}

// "Writing failed: <reason>." for one file; for several, how many and each
// reason once, in the order the files failed.
std::string LostFilesText() {
    std::string text = "File io stopped.\nWriting failed";
    if (lostFiles.size() > 1) {
        text += " for " + std::to_string(lostFiles.size()) + " files";
    }
    std::vector<int> errors;
    for (const LostFile& lost : lostFiles) {
        if (std::find(errors.begin(), errors.end(), lost.error) == errors.end()) {
            errors.push_back(lost.error);
        }
    }
    for (std::size_t i = 0; i < errors.size(); ++i) {
        text += (i == 0 ? ": " : "; ") + ReasonText(errors[i]);
    }
    return text + ".";
}

// Brings TEXT_NO_FILE_WRITE in line with the disk and the files: the
// low-disk text while the disk is short, unless files were lost before;
// then, while any file is lost, the text of the lost files; else hidden. A
// message that stays visible keeps the time it first appeared. Called with
// messageMutex held.
void ShowMessageLocked() {
    messageStale = false;
    int visible = 0;
    GetCtrlAttribute(Gui.mainPanel, TEXT_NO_FILE_WRITE, CtrlAttr::Visible, visible);
    if (visible && shownTellsOfDisk && diskShort) {
        return;
    }
    if (lostFiles.empty() && !diskShort) {
        if (visible) {
            SetCtrlAttribute(Gui.mainPanel, TEXT_NO_FILE_WRITE, CtrlAttr::Visible, 0);
        }
        return;
    }
    const bool tellsOfDisk = lostFiles.empty();
    const std::string text =
        tellsOfDisk ? "File io stopped.\nDisk free space is below 500 MB." : LostFilesText();
    if (!visible) {
        shownStamp = StampText(GetCurrentDateTime());
    } else if (text == shownText) {
        return;
    }
    shownText = text;
    shownTellsOfDisk = tellsOfDisk;
    SetCtrlVal(Gui.mainPanel, TEXT_NO_FILE_WRITE, shownStamp + ":\n" + text);
    if (!visible) {
        SetCtrlAttribute(Gui.mainPanel, TEXT_NO_FILE_WRITE, CtrlAttr::Visible, 1);
    }
}

}  // namespace

std::uint64_t NewOutputFileId() {
    return ++lastFileId;
}

// The file is shut, or could not be opened, for this reason: the operator
// is told at once.
void NoteFileLost(OutputFile& file, int error) {
    file.writeError = error;
    if (file.id == 0) {
        file.id = ++lastFileId;
    }
    std::lock_guard<std::mutex> guard(messageMutex);
    const auto lost = std::find_if(lostFiles.begin(), lostFiles.end(),
                                   [&](const LostFile& f) { return f.id == file.id; });
    if (lost != lostFiles.end()) {
        lost->error = error;
    } else {
        lostFiles.push_back({file.id, error});
    }
    ShowMessageLocked();
}

// A file that was lost has taken a whole write again (opened again, it may
// still refuse every write: a quota, or a share that takes opens but not
// writes). The message follows at the end of the measurement (or the next
// free-space check), so that a file that fails again at its next write
// leaves the message standing with its first time.
void NoteFileWrites(OutputFile& file) {
    if (file.writeError == 0) {
        return;
    }
    file.writeError = 0;
    std::lock_guard<std::mutex> guard(messageMutex);
    std::erase_if(lostFiles, [&](const LostFile& f) { return f.id == file.id; });
    messageStale = true;
}

void ForgetLostFiles() {
    std::lock_guard<std::mutex> guard(messageMutex);
    lostFiles.clear();
}

void ShowDiskShort(bool isShort) {
    std::lock_guard<std::mutex> guard(messageMutex);
    diskShort = isShort;
    ShowMessageLocked();
}

void ShowMessageIfStale() {
    std::lock_guard<std::mutex> guard(messageMutex);
    if (messageStale) {
        ShowMessageLocked();
    }
}

}  // namespace outputfiles
