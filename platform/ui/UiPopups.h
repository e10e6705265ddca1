#pragma once

// Popups: a message box, a Yes/No question, file and folder choosers. Any
// thread may call them; each blocks only its caller until it is answered,
// and no lock of the model is held meanwhile. Who answers:
//   - a popup answerer, when one is installed (tests: the scripted responder
//     of tests/support), on the calling thread;
//   - otherwise the view (UiView.h): called on the main thread the view shows
//     the dialog at once; called on another thread the request waits in the
//     model until the view shows it on the main thread and answers;
//   - with neither, at once with the answer of a closed dialog (OK, No,
//     nothing chosen); so too, before both, once the session's end has
//     closed the popups (SetPopupsClosed).
// The owner is a panel handle (0: none); the view centres the dialog on it.
//
// Contents
//   1. The popup calls
//   2. Requests and answers, the popup answerer

#include <functional>
#include <string>

// 1. The popup calls ---------------------------------------------------------

// A message with an OK button.
void ShowMessageBox(int ownerPanel, const std::string& text, const std::string& caption);
// A question with Yes and No; returns 1 for Yes, 0 for No.
int AskYesNo(int ownerPanel, const std::string& text, const std::string& caption);

enum FileSelectMode : int {
    FILE_SELECT_OPEN = 0,  // choose an existing file
    FILE_SELECT_SAVE = 1,  // choose a file to write (may exist)
};
// A file chooser starting in `directory` with `fileName` proposed, showing the
// files that match `filter`: a name with its patterns ("Configuration files
// (*.cfg)") or bare patterns ("*.cfg"). Returns 1 with the chosen path, or 0
// when the operator cancelled (path left as it was).
int FileSelectPopup(const std::string& directory, const std::string& fileName,
                    const std::string& filter, const std::string& title, FileSelectMode mode,
                    std::string& path);
// A folder chooser starting at `directory`. Returns 1 with the chosen folder,
// or 0 when cancelled.
int DirSelectPopup(const std::string& directory, const std::string& title, bool allowCancel,
                   bool allowMakeFolder, std::string& path);

// 2. Requests and answers ----------------------------------------------------

enum class PopupKind : int {
    Message,
    YesNo,
    FileOpen,
    FileSave,
    Folder,
};

struct PopupRequest {
    int id = 0;  // unique for the run; the view answers by it
    PopupKind kind = PopupKind::Message;
    int ownerPanel = 0;
    std::string caption;  // message boxes and questions: the caption; choosers: the title
    std::string text;     // message boxes and questions
    std::string directory;
    std::string fileName;
    std::string filter;
    bool allowCancel = true;
    bool allowMakeFolder = false;
};

struct PopupAnswer {
    bool accepted = false;  // Message: always; YesNo: Yes; choosers: a path was chosen
    std::string path;       // choosers
};

// Answers every popup on its caller's thread while installed; an empty
// function removes it.
using PopupAnswerer = std::function<PopupAnswer(const PopupRequest&)>;
void SetPopupAnswerer(PopupAnswerer answerer);

// The end of the session: with closed set, every popup open now and every
// one asked afterwards is answered at once as a closed dialog (OK, No,
// nothing chosen), before any answerer or view; the view closes the dialogs
// it shows, a dialog of the main thread's own included. Nobody answers once
// the event loop has returned, and no thread may wait for that. 0 lets the
// popups be answered again (a new start).
void SetPopupsClosed(int closed);
int PopupsClosed();
