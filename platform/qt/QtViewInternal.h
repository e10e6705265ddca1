#pragma once

// The Qt view's own pieces, shared by its source files only: text and
// colour conversions, the images, the guard that keeps the view's own
// updates from being posted back as input, the control views and the panel
// widget.

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

#include "UiView.h"

class QLabel;
class QLineEdit;

namespace qtview {

// Texts of the model are bytes: UTF-8 where they are valid UTF-8, else
// one-byte text (the program's files keep such bytes, 0xB5 for µ).
QString ToQString(const std::string& text);
std::string ToStdString(const QString& text);
// COLOR_TRANSPARENT becomes a colour of alpha 0.
QColor ToQColor(int color);

// A number the operator typed, by the rule of ReadNumberText (UiNumbers.h);
// empty when the text is anything else.
std::optional<double> ReadTypedNumber(const QString& text, bool integer);
// The number written with that many decimals reads back as the same
// number: a field showing that many keeps it as typed.
bool KeepsDecimals(double number, int decimals);

// A typed text that its cell or field refuses: the reason ("cell" or
// "field" as `what`; decimals -1 where the precision is not set), the note
// beside its line and the line's mark.
QString Refusal(const char* what, bool integer, int decimals, const QString& typed);
void ShowNote(QLineEdit* edit, const QString& text);
void HideNote(QLineEdit* edit);
void ShowRefusal(QLineEdit* edit, const QString& reason);
void ClearRefusal(QLineEdit* edit);

// The image of a picture, from the images built into the program
// (":/images/<name>"), loaded once; null when there is none by that name.
QPixmap ImagePixmap(const std::string& imageName);

// While the view writes the model's state into its widgets, the widgets'
// signals must not come back as the operator's input.
class Applying {
  public:
    Applying();
    ~Applying();
    Applying(const Applying&) = delete;
    Applying& operator=(const Applying&) = delete;
    static bool Active();
};

// Posts an event of the operator unless the view is applying the model.
void PostInput(int panel, int control, int event, int eventData1 = 0, int eventData2 = 0);

// The fields of a snapshot that changed since the one applied before; with
// no earlier snapshot everything counts as changed.
template <class Snapshot>
class Changes {
  public:
    Changes(const Snapshot& now, const Snapshot* before) : now_(now), before_(before) {}
    template <class Field>
    bool operator()(Field Snapshot::*field) const {
        return before_ == nullptr || !(before_->*field == now_.*field);
    }

  private:
    const Snapshot& now_;
    const Snapshot* before_;
};

// One control of a panel: its widget and its label, kept in step with the
// control's snapshots.
class ControlView {
  public:
    ControlView(int panel, const ControlSnapshot& first);
    virtual ~ControlView();
    ControlView(const ControlView&) = delete;
    ControlView& operator=(const ControlView&) = delete;

    // Takes the snapshot's table and graph rather than copying them: a
    // running table's cells are many.
    void Apply(ControlSnapshot& snapshot);
    QWidget* widget() const { return widget_; }
    QLabel* label() const;
    int panel() const { return panel_; }
    int control() const { return control_; }

  protected:
    // The kind's own part of a snapshot, which it may take from; `before`
    // is null the first time.
    virtual void ApplyKind(ControlSnapshot& now, const ControlSnapshot* before) = 0;
    void SetWidget(QWidget* widget);
    // Where the label goes: below pictures and picture buttons, above the
    // rest; kinds that show their label themselves have none.
    enum class LabelPlace { None, Above, Below };
    virtual LabelPlace Place() const { return LabelPlace::Above; }

  private:
    void ApplyLabel(const ControlSnapshot& now, const ControlSnapshot* before);

    int panel_;
    int control_;
    QPointer<QWidget> widget_;
    QPointer<QLabel> label_;
    ControlSnapshot last_;
    bool applied_ = false;
};

// The view of a control of this snapshot's kind, its widgets children of
// `panelWidget`. Timers have no widget.
std::unique_ptr<ControlView> MakeControlView(int panel, const ControlSnapshot& snapshot,
                                             QWidget* panelWidget);

// The widget of a panel: a window for a top-level panel, a child of its
// parent's widget otherwise. The operator's closing and resizing of a window
// become model events.
class PanelWidget : public QWidget {
  public:
    PanelWidget(int handle, QWidget* parent);
    int handle() const { return handle_; }
    // The model's geometry as the view last applied it.
    void SetModelGeometry(const Rect& geometry) { modelGeometry_ = geometry; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    int handle_;
    Rect modelGeometry_{};
};

// A field that may hold a text of the operator's that it does not take: a
// table cell's number editor, a panel's number field. While one holds such
// a text, its window takes no other press, double click or wheel: a click
// elsewhere would end the edit and drop the text without a word, or begin
// another cell's edit while the keys still went to this one, and a command
// would go ahead without it. The text stays on screen, marked, with its
// reason and the focus, until it is mended or Escape gives the number
// before back. Fields register themselves for their lifetime.
class RefusingField {
  public:
    explicit RefusingField(QWidget* widget);
    virtual ~RefusingField();
    RefusingField(const RefusingField&) = delete;
    RefusingField& operator=(const RefusingField&) = delete;
    QWidget* FieldWidget() const { return widget_; }
    virtual bool HoldsRefusedText() const = 0;
    // Brings the text into view, gives it the focus, marks it and shows why.
    virtual void Insist() = 0;

  private:
    QWidget* widget_;
};

// The field of this window (its child panels' included) that holds a
// refused text; null when none.
RefusingField* RefusedFieldIn(const QWidget* window);

// Installed on the application once: holds every press, double click and
// wheel of a window back while a field of it holds a refused text, and the
// rest of a press it held.
QObject* MakeRefusalGuard(QObject* parent);

// Ends the operator's open edit in this window as a focus change would, so
// that what it holds reaches the program first. False when a field of the
// window holds a text it refuses: the field keeps it, shows why and has the
// focus.
bool FinishOpenEdit(QWidget* window);

// Whether a panel's widget shows a tool-tip box of the program's own (a
// text message sized to its text) at the moment: the toolkit's tool tips
// over its table stay away meanwhile, so that only one shows.
bool PanelShowsToolTipBox(const QWidget* panel);

// The popup dialogs: shown and answered at once (the caller on the main
// thread waits), or opened and answered when the operator closes them.
void ShowPopupNow(const PopupRequest& request, QWidget* owner);
void OpenPopup(const PopupRequest& request, QWidget* owner);
// Closes the dialogs still open (the view is going away).
void CloseOpenPopups();
// Puts the dialogs still open back above every window, the oldest first:
// a panel's window mapped or raised after a dialog opened would otherwise
// cover it, and the window would take no click while the dialog waits.
void RaiseOpenPopups();

}  // namespace qtview
