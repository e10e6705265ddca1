// The numbers the operator types, read whole or not at all; the marks and
// notes of a text refused, and the hold it keeps on its window.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "QtViewInternal.h"
#include "UiNumbers.h"

namespace qtview {

std::optional<double> ReadTypedNumber(const QString& typed, bool integer) {
    double value = 0.0;
    if (ReadNumberText(typed.trimmed().toStdString(), integer, value) !=
        NumberRefusal::NUMBER_TAKEN) {
        return std::nullopt;
    }
    return value;
}

bool KeepsDecimals(double number, int decimals) {
    char text[400];
    const int length = std::snprintf(text, sizeof text, "%.*f", decimals, number);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) {
        return false;
    }
    double back = 0.0;
    const std::from_chars_result read = std::from_chars(text, text + length, back);
    return read.ec == std::errc() && back == number;
}

// Why a typed text is no number the cell or field takes, as the operator
// reads it.
QString Refusal(const char* what, bool integer, int decimals, const QString& typed) {
    double number = 0.0;
    const NumberRefusal refusal = ReadNumberText(typed.toStdString(), integer, number);
    // A number that is taken is refused only for its decimals.
    const QString why =
        refusal != NumberRefusal::NUMBER_TAKEN
            ? QString::fromStdString(NumberRefusalReason(refusal, what))
            : QString("The %1 keeps %2 decimals: it would not hold the number as typed.")
                  .arg(what)
                  .arg(decimals >= 0 ? decimals : 6);
    return why + "\nMend it, or press Escape to keep the number before.";
}

namespace {

const QColor kRefusedBackground(255, 220, 220);
// Names the note beside a numeric cell's editor.
constexpr const char* kNumberNote = "orvaneNumberNote";

}  // namespace

// A note beside the editor, below it where the window has room, else above
// it, in the colours of a tool tip: unlike a tool tip it stays until the
// text changes or the edit ends, whatever key or click comes meanwhile.
void ShowNote(QLineEdit* edit, const QString& text) {
    QWidget* window = edit->window();
    auto* note = window->findChild<QLabel*>(kNumberNote, Qt::FindDirectChildrenOnly);
    if (note == nullptr) {
        note = new QLabel(window);
        note->setObjectName(kNumberNote);
        note->setPalette(QToolTip::palette());
        note->setAutoFillBackground(true);
        note->setFrameShape(QFrame::Box);
        note->setMargin(2);
        note->setFont(QToolTip::font());
        // Gone with the edit, however the edit ends.
        QObject::connect(edit, &QObject::destroyed, note, &QObject::deleteLater);
    }
    note->setText(text);
    note->adjustSize();
    const QRect at(edit->mapTo(window, QPoint(0, 0)), edit->size());
    const int below = at.bottom() + 2;
    note->move(std::max(0, std::min(at.left(), window->width() - note->width())),
               below + note->height() <= window->height()
                   ? below
                   : std::max(0, at.top() - note->height() - 2));
    note->show();
    note->raise();
    edit->setToolTip(text);
}

void HideNote(QLineEdit* edit) {
    if (auto* note = edit->window()->findChild<QLabel*>(kNumberNote, Qt::FindDirectChildrenOnly)) {
        note->deleteLater();
        note->setObjectName({});
        note->hide();
    }
    edit->setToolTip({});
}

// The text stays in the line, all of it marked, in the colour of a cell in
// error, with the reason beside it.
void ShowRefusal(QLineEdit* edit, const QString& reason) {
    edit->selectAll();
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, kRefusedBackground);
    edit->setPalette(palette);
    ShowNote(edit, reason);
}

// The operator changed the text: the mark and the note go.
void ClearRefusal(QLineEdit* edit) {
    if (!edit->toolTip().isEmpty()) {
        edit->setPalette(QPalette());
        HideNote(edit);
    }
}

// The hold of a refused text ------------------------------------------------

namespace {

// The fields alive, on the main thread only.
std::vector<RefusingField*>& Fields() {
    static std::vector<RefusingField*> fields;
    return fields;
}

bool IsPointerPress(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
}

bool IsPointer(QEvent::Type type) {
    return IsPointerPress(type) || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseMove || type == QEvent::Wheel;
}

class RefusalGuard : public QObject {
  public:
    explicit RefusalGuard(QObject* parent) : QObject(parent) {}

  protected:
    // The pointer reaches a panel's window first as an event of its window
    // system window, then of the widget under it; the view posts its own
    // events at the first, so the hold begins there. A widget given an
    // event directly is held all the same.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (!IsPointer(type)) {
            return false;
        }
        QWidget* window = nullptr;
        QWidget* target = nullptr;
        if (watched->isWidgetType()) {
            target = static_cast<QWidget*>(watched);
            window = target->window();
        } else if (auto* handle = qobject_cast<QWindow*>(watched)) {
            window = WidgetOf(handle);
            if (window != nullptr && type != QEvent::Wheel) {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                target = window->childAt(at);
            }
            if (target == nullptr) {
                target = window;
            }
        }
        if (window == nullptr || dynamic_cast<PanelWidget*>(window) == nullptr) {
            return false;
        }
        if (held_ != nullptr && held_ == window && !IsPointerPress(type) && type != QEvent::Wheel) {
            // The rest of a press held back: a release alone would still be
            // a click to a view that saw an earlier press there.
            if (type == QEvent::MouseButtonRelease &&
                static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
                held_ = nullptr;
            }
            return true;
        }
        if (!IsPointerPress(type) && type != QEvent::Wheel) {
            return false;
        }
        RefusingField* field = RefusedFieldIn(window);
        if (field == nullptr) {
            return false;
        }
        // Its own line takes its clicks (the cursor goes where the operator
        // points); the wheel would change or scroll away what it holds, and
        // the right button is the program's too: on a table it opens the
        // table's menu, whose paste would change cells meanwhile.
        QWidget* own = field->FieldWidget();
        const bool rightButton =
            type != QEvent::Wheel && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        if (type != QEvent::Wheel && !rightButton && (target == own || own->isAncestorOf(target))) {
            return false;
        }
        field->Insist();
        if (type != QEvent::Wheel) {
            held_ = window;
        }
        return true;
    }

  private:
    static QWidget* WidgetOf(const QWindow* handle) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == handle) {
                return widget;
            }
        }
        return nullptr;
    }

    QPointer<QWidget> held_;
};

}  // namespace

RefusingField::RefusingField(QWidget* widget) : widget_(widget) {
    Fields().push_back(this);
}

RefusingField::~RefusingField() {
    std::vector<RefusingField*>& fields = Fields();
    fields.erase(std::remove(fields.begin(), fields.end(), this), fields.end());
}

RefusingField* RefusedFieldIn(const QWidget* window) {
    if (window == nullptr) {
        return nullptr;
    }
    for (RefusingField* field : Fields()) {
        QWidget* widget = field->FieldWidget();
        if (widget->window() == window && field->HoldsRefusedText()) {
            return field;
        }
    }
    return nullptr;
}

QObject* MakeRefusalGuard(QObject* parent) {
    return new RefusalGuard(parent);
}

// The open edit ends as a focus change ends it: the focus goes from the
// control to its panel, so that a cell's editor, a number field and a text
// field give the program what they hold, in the events a click elsewhere
// gives, before anything the caller posts next. A text that its field
// refuses does not end: it keeps its field, which takes the focus back with
// the reason beside it. Only this window's edits end: a close box is its own
// window's.
bool FinishOpenEdit(QWidget* window) {
    if (RefusingField* field = RefusedFieldIn(window)) {
        field->Insist();
        return false;
    }
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || !window->isAncestorOf(focus)) {
        return true;
    }
    for (QWidget* w = focus->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* panel = dynamic_cast<PanelWidget*>(w)) {
            panel->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    return true;
}

}  // namespace qtview
