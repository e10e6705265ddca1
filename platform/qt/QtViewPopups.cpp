// The popups as dialogs: a message box, a Yes/No question, file choosers
// for opening and saving with the program's filter, and a folder chooser.

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "QtViewInternal.h"
#include "UiPopups.h"
#include "UiView.h"

namespace qtview {

namespace {

std::vector<QPointer<QDialog>>& OpenDialogs() {
    static std::vector<QPointer<QDialog>> dialogs;
    return dialogs;
}

// Dialogs answered and deleted since leave null pointers behind; they go
// here, so that a program that asks for months keeps a short list.
void KeepOpenDialog(QDialog* dialog) {
    auto& open = OpenDialogs();
    open.erase(std::remove_if(open.begin(), open.end(), [](const auto& d) { return d.isNull(); }),
               open.end());
    open.emplace_back(dialog);
}

// A named filter, "Configuration files (*.cfg)", shows as it is written;
// bare patterns, "*.cfg" or "*.cfg;*.txt", show as patterns.
QString NameFilter(const std::string& filter) {
    const QString text = ToQString(filter).simplified();
    if (text.endsWith(')') && text.lastIndexOf('(') > 0) {
        return text;
    }
    QString patterns = QString(text).replace(';', ' ').simplified();
    return patterns.isEmpty() ? QStringLiteral("*") : patterns;
}

// The filter's patterns: what stands in its parentheses, or all of it. The
// first one's extension is what a saved name gets when the operator types
// none.
QString FilterPatterns(const QString& filter) {
    const qsizetype open = filter.lastIndexOf('(');
    if (filter.endsWith(')') && open > 0) {
        return filter.mid(open + 1, filter.size() - open - 2).replace(';', ' ').simplified();
    }
    return filter;
}

QDialog* MakeDialog(const PopupRequest& request, QWidget* owner) {
    const QString caption = ToQString(request.caption);
    switch (request.kind) {
        case PopupKind::Message:
            return new QMessageBox(QMessageBox::Information, caption, ToQString(request.text),
                                   QMessageBox::Ok, owner);
        case PopupKind::YesNo: {
            auto* box = new QMessageBox(QMessageBox::Question, caption, ToQString(request.text),
                                        QMessageBox::Yes | QMessageBox::No, owner);
            box->setEscapeButton(QMessageBox::No);
            return box;
        }
        case PopupKind::FileOpen:
        case PopupKind::FileSave:
        case PopupKind::Folder:
        default:
            break;
    }
    auto* chooser = new QFileDialog(owner, caption, ToQString(request.directory));
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    if (request.kind == PopupKind::Folder) {
        chooser->setFileMode(QFileDialog::Directory);
        chooser->setOption(QFileDialog::ShowDirsOnly);
        // Read-only: no button for making a folder.
        chooser->setOption(QFileDialog::ReadOnly, !request.allowMakeFolder);
        if (!request.allowCancel) {
            if (auto* buttons = chooser->findChild<QDialogButtonBox*>()) {
                if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel)) {
                    cancel->hide();
                }
            }
        }
        return chooser;
    }
    const QString filter = NameFilter(request.filter);
    chooser->setNameFilter(filter);
    if (request.kind == PopupKind::FileSave) {
        chooser->setAcceptMode(QFileDialog::AcceptSave);
        chooser->setFileMode(QFileDialog::AnyFile);
        const QString first = FilterPatterns(filter).section(' ', 0, 0);
        if (first.startsWith("*.") && first.size() > 2 && first.indexOf('*', 1) < 0) {
            chooser->setDefaultSuffix(first.mid(2));
        }
    } else {
        chooser->setAcceptMode(QFileDialog::AcceptOpen);
        chooser->setFileMode(QFileDialog::ExistingFile);
    }
    if (!request.fileName.empty()) {
        chooser->selectFile(ToQString(request.fileName));
    }
    return chooser;
}

// The answer of a dialog that went away unanswered (its window was
// discarded).
PopupAnswer ClosedAnswer(const PopupRequest& request) {
    PopupAnswer answer;
    answer.accepted = request.kind == PopupKind::Message;
    return answer;
}

PopupAnswer AnswerOf(QDialog* dialog, const PopupRequest& request, int result) {
    PopupAnswer answer;
    switch (request.kind) {
        case PopupKind::Message:
            answer.accepted = true;
            break;
        case PopupKind::YesNo: {
            auto* box = static_cast<QMessageBox*>(dialog);
            answer.accepted = box->clickedButton() != nullptr &&
                              box->standardButton(box->clickedButton()) == QMessageBox::Yes;
            break;
        }
        default: {
            auto* chooser = static_cast<QFileDialog*>(dialog);
            const QStringList files = chooser->selectedFiles();
            answer.accepted = result == QDialog::Accepted && !files.isEmpty();
            if (answer.accepted) {
                answer.path = ToStdString(files.first());
            }
            break;
        }
    }
    return answer;
}

}  // namespace

void ShowPopupNow(const PopupRequest& request, QWidget* owner) {
    QPointer<QDialog> dialog = MakeDialog(request, owner);
    dialog->setWindowModality(Qt::ApplicationModal);
    KeepOpenDialog(dialog);
    const int result = dialog->exec();
    // The owner's window may have gone while the dialog was open, and the
    // dialog with it.
    AnswerPopup(request.id, dialog ? AnswerOf(dialog, request, result) : ClosedAnswer(request));
    delete dialog.data();
}

void OpenPopup(const PopupRequest& request, QWidget* owner) {
    QDialog* dialog = MakeDialog(request, owner);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [request, dialog](int result) {
        AnswerPopup(request.id, AnswerOf(dialog, request, result));
    });
    // Gone with its owner's window before the operator answered: the asker
    // must not wait for ever. A popup answered already keeps its answer.
    QObject::connect(dialog, &QObject::destroyed,
                     [request] { AnswerPopup(request.id, ClosedAnswer(request)); });
    KeepOpenDialog(dialog);
    dialog->show();
}

void RaiseOpenPopups() {
    // Without a window system nothing stacks, and the offscreen platform
    // says so on every call.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return;
    }
    QDialog* newest = nullptr;
    for (QPointer<QDialog>& dialog : OpenDialogs()) {
        if (dialog && dialog->isVisible()) {
            dialog->raise();
            newest = dialog.data();
        }
    }
    // The keys go to the dialog that waits for them, not to a window it
    // blocks.
    if (newest != nullptr) {
        newest->activateWindow();
    }
}

void CloseOpenPopups() {
    for (QPointer<QDialog>& dialog : OpenDialogs()) {
        if (dialog) {
            dialog->reject();
            delete dialog.data();
        }
    }
    OpenDialogs().clear();
}

}  // namespace qtview
