// Popups: answered by the installed answerer, by the view, or as a closed
// dialog when there is neither. The caller waits on the popup's own
// condition, never under the model's lock.

#include "UiPopups.h"

#include <algorithm>

#include "Threads.h"
#include "UiModel.h"
#include "UiView.h"

using namespace uimodel;

namespace {

PopupAnswer ClosedAnswer(const PopupRequest& request) {
    PopupAnswer answer;
    answer.accepted = request.kind == PopupKind::Message;
    return answer;
}

PopupAnswer Ask(PopupRequest request) {
    Model& model = TheModel();
    PopupAnswerer answerer;
    {
        std::lock_guard<std::mutex> guard(model.popupMutex);
        request.id = model.nextPopupId++;
        if (model.popupsClosed) {
            return ClosedAnswer(request);
        }
        answerer = model.popupAnswerer;
    }
    if (answerer) {
        return answerer(request);
    }
    UiView* view = model.view.load(std::memory_order_acquire);
    if (view == nullptr) {
        return ClosedAnswer(request);
    }
    auto waiting = std::make_shared<WaitingPopup>();
    waiting->request = request;
    bool closed = false;
    {
        std::lock_guard<std::mutex> guard(model.popupMutex);
        model.waitingPopups.push_back(waiting);
        model.openPopups.push_back(waiting);
        // A view detached, or the popups closed, meanwhile has closed the
        // popups it knew of.
        if (model.view.load(std::memory_order_acquire) == nullptr || model.popupsClosed) {
            waiting->answered = true;
            waiting->answer = ClosedAnswer(request);
            closed = true;
        }
    }
    const bool onMainThread = CurrentThreadId() == model.mainThread.load(std::memory_order_acquire);
    if (closed) {
        // Nothing to show.
    } else if (onMainThread) {
        // The view runs on this thread: it shows the dialog now, in a nested
        // loop of its own.
        view->ServicePopups();
    } else {
        NotifyLoop(model);
    }
    std::unique_lock<std::mutex> lock(model.popupMutex);
    if (onMainThread && !waiting->answered) {
        // Waiting here would wait for this very thread.
        waiting->answered = true;
        waiting->answer = ClosedAnswer(request);
    }
    model.popupCondition.wait(lock, [&waiting] { return waiting->answered; });
    auto& open = model.openPopups;
    open.erase(std::remove(open.begin(), open.end(), waiting), open.end());
    auto& queued = model.waitingPopups;
    queued.erase(std::remove(queued.begin(), queued.end(), waiting), queued.end());
    return waiting->answer;
}

}  // namespace

void ShowMessageBox(int ownerPanel, const std::string& text, const std::string& caption) {
    PopupRequest request;
    request.kind = PopupKind::Message;
    request.ownerPanel = ownerPanel;
    request.text = text;
    request.caption = caption;
    Ask(std::move(request));
}

int AskYesNo(int ownerPanel, const std::string& text, const std::string& caption) {
    PopupRequest request;
    request.kind = PopupKind::YesNo;
    request.ownerPanel = ownerPanel;
    request.text = text;
    request.caption = caption;
    return Ask(std::move(request)).accepted ? 1 : 0;
}

int FileSelectPopup(const std::string& directory, const std::string& fileName,
                    const std::string& filter, const std::string& title, FileSelectMode mode,
                    std::string& path) {
    PopupRequest request;
    request.kind = mode == FILE_SELECT_SAVE ? PopupKind::FileSave : PopupKind::FileOpen;
    request.caption = title;
    request.directory = directory;
    request.fileName = fileName;
    request.filter = filter;
    const PopupAnswer answer = Ask(std::move(request));
    if (!answer.accepted || answer.path.empty()) {
        return 0;
    }
    path = answer.path;
    return 1;
}

int DirSelectPopup(const std::string& directory, const std::string& title, bool allowCancel,
                   bool allowMakeFolder, std::string& path) {
    PopupRequest request;
    request.kind = PopupKind::Folder;
    request.caption = title;
    request.directory = directory;
    request.allowCancel = allowCancel;
    request.allowMakeFolder = allowMakeFolder;
    const PopupAnswer answer = Ask(std::move(request));
    if (!answer.accepted || answer.path.empty()) {
        return 0;
    }
    path = answer.path;
    return 1;
}

void SetPopupAnswerer(PopupAnswerer answerer) {
    Model& model = TheModel();
    std::lock_guard<std::mutex> guard(model.popupMutex);
    model.popupAnswerer = std::move(answerer);
}

void SetPopupsClosed(int closed) {
    Model& model = TheModel();
    {
        std::lock_guard<std::mutex> guard(model.popupMutex);
        model.popupsClosed = closed != 0;
    }
    if (closed != 0) {
        CloseOpenPopups(model);
        // The view closes its dialogs in its next pass, a nested one of a
        // dialog of the main thread too.
        NotifyLoop(model);
    }
}

int PopupsClosed() {
    Model& model = TheModel();
    std::lock_guard<std::mutex> guard(model.popupMutex);
    return model.popupsClosed ? 1 : 0;
}

bool TakeWaitingPopup(PopupRequest& request) {
    Model& model = TheModel();
    std::lock_guard<std::mutex> guard(model.popupMutex);
    if (model.waitingPopups.empty()) {
        return false;
    }
    request = model.waitingPopups.front()->request;
    model.waitingPopups.pop_front();
    return true;
}

void AnswerPopup(int id, const PopupAnswer& answer) {
    Model& model = TheModel();
    {
        std::lock_guard<std::mutex> guard(model.popupMutex);
        for (auto& open : model.openPopups) {
            if (open->request.id == id && !open->answered) {
                open->answered = true;
                open->answer = answer;
            }
        }
    }
    model.popupCondition.notify_all();
}

namespace uimodel {

// Detaching the view leaves nobody to answer: every open popup ends as a
// closed dialog.
void CloseOpenPopups(Model& model) {
    {
        std::lock_guard<std::mutex> guard(model.popupMutex);
        for (auto& open : model.openPopups) {
            if (!open->answered) {
                open->answered = true;
                open->answer = ClosedAnswer(open->request);
            }
        }
        model.waitingPopups.clear();
    }
    model.popupCondition.notify_all();
}

}  // namespace uimodel
