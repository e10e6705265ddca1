// The views of the controls other than tables and graphs, the label every
// control may carry, the panel widget, and the small conversions the view's
// files share.

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <optional>

#include "QtViewGraph.h"
#include "QtViewInternal.h"
#include "QtViewTable.h"
#include "UserInterface.h"

namespace qtview {

// Conversions -------------------------------------------------------------------

QString ToQString(const std::string& text) {
    const QString utf8 = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (utf8.contains(QChar::ReplacementCharacter) &&
        text.find("\xEF\xBF\xBD") == std::string::npos) {
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }
    return utf8;
}

std::string ToStdString(const QString& text) {
    return text.toStdString();
}

QColor ToQColor(int color) {
    if (color < 0 || color > 0xFFFFFF) {
        return QColor(0, 0, 0, 0);
    }
    return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

QPixmap ImagePixmap(const std::string& imageName) {
    static QHash<QString, QPixmap> cache;
    if (imageName.empty()) {
        return {};
    }
    const QString name = ToQString(imageName);
    auto found = cache.find(name);
    if (found == cache.end()) {
        found = cache.insert(name, QPixmap(":/images/" + name));
    }
    return found.value();
}

namespace {

int applyingDepth = 0;

}  // namespace

Applying::Applying() {
    ++applyingDepth;
}

Applying::~Applying() {
    --applyingDepth;
}

bool Applying::Active() {
    return applyingDepth > 0;
}

void PostInput(int panel, int control, int event, int eventData1, int eventData2) {
    if (!Applying::Active()) {
        PostUserEvent(panel, control, event, eventData1, eventData2);
    }
}

// The panel widget ------------------------------------------------------------

PanelWidget::PanelWidget(int handle, QWidget* parent) : QWidget(parent), handle_(handle) {
    setAutoFillBackground(true);
    setFocusPolicy(Qt::ClickFocus);
}

void PanelWidget::closeEvent(QCloseEvent* event) {
    // The program decides whether the window goes: the close box is the
    // panel's close, which commits its close control. A value typed and not
    // yet confirmed is the operator's too: it is taken first, so that the
    // quit sees it as unsaved, and a text its cell refuses keeps the window.
    event->ignore();
    if (!Applying::Active() && FinishOpenEdit(this)) {
        PostUserEvent(handle_, 0, EVENT_CLOSE);
    }
}

void PanelWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!isWindow() || Applying::Active() ||
        (width() == modelGeometry_.width && height() == modelGeometry_.height)) {
        return;
    }
    const QRect g = geometry();
    modelGeometry_ = Rect{g.top(), g.left(), g.height(), g.width()};
    PostPanelSizing(handle_, modelGeometry_);
}

void PanelWidget::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!isWindow()) {
        // A child panel stands out from its parent by a frame.
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// Controls ----------------------------------------------------------------------

ControlView::ControlView(int panel, const ControlSnapshot& first)
    : panel_(panel), control_(first.control) {}

ControlView::~ControlView() {
    // The derived parts are gone: a widget going away must not call back
    // into them through its signals.
    if (QWidget* w = widget_) {
        w->blockSignals(true);
        for (QObject* child : w->findChildren<QObject*>()) {
            child->blockSignals(true);
        }
    }
    delete label_.data();
    delete widget_.data();
}

QLabel* ControlView::label() const {
    return label_;
}

void ControlView::SetWidget(QWidget* widget) {
    widget_ = widget;
}

void ControlView::Apply(ControlSnapshot& now) {
    const Applying applying;
    const ControlSnapshot* before = applied_ ? &last_ : nullptr;
    const Changes<ControlSnapshot> changed(now, before);
    if (QWidget* w = widget_) {
        if (changed(&ControlSnapshot::geometry)) {
            w->setGeometry(now.geometry.left, now.geometry.top, now.geometry.width,
                           now.geometry.height);
        }
        if (changed(&ControlSnapshot::dimmed)) {
            w->setEnabled(!now.dimmed);
        }
        if (changed(&ControlSnapshot::toolTip)) {
            w->setToolTip(ToQString(now.toolTip));
        }
    }
    ApplyKind(now, before);
    if (QWidget* w = widget_; w != nullptr && changed(&ControlSnapshot::visible)) {
        w->setVisible(now.visible);
    }
    ApplyLabel(now, before);
    now.table.reset();
    now.graph.reset();
    last_ = std::move(now);
    applied_ = true;
}

void ControlView::ApplyLabel(const ControlSnapshot& now, const ControlSnapshot* before) {
    const LabelPlace place = Place();
    if (place == LabelPlace::None || widget_ == nullptr) {
        return;
    }
    // Made with the control, so that it stacks with it: a label shown later
    // must not come out above a child panel.
    if (!label_) {
        label_ = new QLabel(widget_->parentWidget());
        label_->setTextFormat(Qt::PlainText);
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
        label_->setAlignment(place == LabelPlace::Below ? Qt::AlignHCenter | Qt::AlignTop
                                                        : Qt::AlignLeft | Qt::AlignBottom);
        label_->setWordWrap(place == LabelPlace::Below);
        if (place == LabelPlace::Below) {
            // Buttons stand 54 pixels apart: their labels take a size smaller.
            QFont font = label_->font();
            font.setPixelSize(std::max(1, font.pixelSize() - 1));
            label_->setFont(font);
        }
        label_->hide();
    }
    if (!now.visible || !now.labelVisible || now.label.empty()) {
        label_->hide();
        return;
    }
    // Placed whenever it shows: the control changed, and a label hidden
    // meanwhile may not have followed.
    const QString text = ToQString(now.label);
    if (label_->text() != text || label_->isHidden() || before == nullptr ||
        !(before->geometry == now.geometry)) {
        label_->setText(text);
        const QFontMetrics metrics(label_->font());
        const Rect& g = now.geometry;
        if (place == LabelPlace::Above) {
            const int width = std::max(g.width, metrics.horizontalAdvance(text) + 2);
            label_->setGeometry(g.left, g.top - metrics.height() - 1, width, metrics.height());
        } else {
            // Below a picture: centred, broken into lines no wider than the
            // picture and a little more, so that neighbours keep apart; only
            // a longer word reaches further.
            int longest = 0;
            for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
                longest = std::max(longest, metrics.horizontalAdvance(word) + 2);
            }
            const int width = std::max(g.width + 6, longest);
            const int height = metrics
                                   .boundingRect(QRect(0, 0, width, 1000),
                                                 Qt::AlignHCenter | Qt::TextWordWrap, text)
                                   .height();
            label_->setGeometry(g.left + (g.width - width) / 2, g.top + g.height + 1, width,
                                height);
        }
    }
    label_->setEnabled(!now.dimmed);
    label_->show();
}

namespace {

void SetColor(QWidget* widget, QPalette::ColorRole role, int color) {
    QPalette palette = widget->palette();
    palette.setColor(role, ToQColor(color));
    widget->setPalette(palette);
}

bool SameItems(const std::vector<ItemSnapshot>& a, const std::vector<ItemSnapshot>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const ItemSnapshot& x, const ItemSnapshot& y) { return x.label == y.label; });
}

class StringView : public ControlView {
  public:
    StringView(int panel, const ControlSnapshot& s, QWidget* parent)
        : ControlView(panel, s), edit_(new QLineEdit(parent)) {
        SetWidget(edit_);
        QObject::connect(edit_, &QLineEdit::textEdited, edit_, [this](const QString& text) {
            if (Applying::Active()) {
                return;
            }
            SetCtrlVal(this->panel(), control(), ToStdString(text));
            edited_ = true;
            PostInput(this->panel(), control(), EVENT_VAL_CHANGED);
        });
        QObject::connect(edit_, &QLineEdit::returnPressed, edit_, [this] {
            PostInput(this->panel(), control(), EVENT_KEYPRESS, KEY_ENTER);
        });
        QObject::connect(edit_, &QLineEdit::editingFinished, edit_, [this] {
            if (edited_) {
                edited_ = false;
                PostInput(this->panel(), control(), EVENT_COMMIT);
            }
        });
    }

  protected:
    void ApplyKind(ControlSnapshot& now, const ControlSnapshot* before) override {
        const Changes<ControlSnapshot> changed(now, before);
        if (changed(&ControlSnapshot::maxLength)) {
            edit_->setMaxLength(now.maxLength > 0 ? now.maxLength : 32767);
        }
        const QString text = ToQString(now.text);
        if (edit_->text() != text) {
            edit_->setText(text);
        }
        if (changed(&ControlSnapshot::mode)) {
            edit_->setReadOnly(now.mode == MODE_INDICATOR);
        }
        if (changed(&ControlSnapshot::textBgColor)) {
            SetColor(edit_, QPalette::Base, now.textBgColor);
        }
        if (changed(&ControlSnapshot::textColor)) {
            SetColor(edit_, QPalette::Text, now.textColor);
        }
    }

  private:
    QLineEdit* edit_;
    bool edited_ = false;
};

// Text messages ----------------------------------------------------------------

// The smallest size a text message shrinks to before it is cut, as the
// table's cells do.
constexpr int kLegibleMessagePixels = 8;
// A tool-tip box keeps its text this far from its edges, and itself this far
// from the panel's.
constexpr int kTipPaddingX = 3;
constexpr int kTipPaddingY = 2;
constexpr int kTipEdge = 2;

int MessagePixels(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// The lines of a text at a font within a width: each of the text's own lines
// (blank ones kept) broken at blanks where it is too wide, and within a word
// only where the word alone is wider. Trailing blanks of a line are dropped.
QStringList BreakMessage(const QString& text, const QFont& font, int width) {
    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& paragraph : text.split('\n')) {
        if (paragraph.trimmed().isEmpty()) {
            lines.push_back(QString());
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            QString piece = paragraph.mid(line.textStart(), line.textLength());
            while (!piece.isEmpty() && piece.back().isSpace()) {
                piece.chop(1);
            }
            lines.push_back(piece);
        }
        layout.endLayout();
    }
    return lines;
}

struct FittedMessage {
    QFont font;
    QStringList lines;
    bool cut = false;
    int ascent = 0;
    int lineSpacing = 0;
    int height = 0;   // of all lines
    int longest = 0;  // the widest line's advance
};

FittedMessage Measured(const QFont& font, QStringList lines, bool cut) {
    const QFontMetrics metrics(font);
    FittedMessage fitted{font, std::move(lines), cut, metrics.ascent(), metrics.lineSpacing(), 0,
                         0};
    const auto count = static_cast<int>(fitted.lines.size());
    fitted.height = count == 0 ? 0 : metrics.height() + (count - 1) * metrics.lineSpacing();
    for (const QString& line : fitted.lines) {
        fitted.longest = std::max(fitted.longest, metrics.horizontalAdvance(line));
    }
    return fitted;
}

// A text within a room: whole at the named font where its lines fit the
// room, else at the largest smaller size at which they do, down to the
// legible size; there the lines that fit show and the last of them ends
// in an ellipsis.
FittedMessage FitMessage(const QFont& named, const QString& text, const QSize& room) {
    QFont font = named;
    for (int size = MessagePixels(named);; --size) {
        if (size != MessagePixels(named)) {
            font.setPixelSize(std::max(1, size));
        }
        FittedMessage fitted = Measured(font, BreakMessage(text, font, room.width()), false);
        if (fitted.height <= room.height()) {
            return fitted;
        }
        if (size <= kLegibleMessagePixels) {
            const QFontMetrics metrics(font);
            const int fit = std::max(
                1, 1 + (room.height() - metrics.height()) / std::max(1, metrics.lineSpacing()));
            QStringList lines = fitted.lines.mid(0, fit);
            lines.back() = metrics.elidedText(lines.back() + QChar(0x2026), Qt::ElideRight,
                                              std::max(0, room.width()));
            return Measured(font, lines, true);
        }
    }
}

// A text message draws its own frame in the frame colour. A box with room
// for more than one line draws its text itself: broken into lines that fit
// its width, smaller where they would not fit its height, centred
// vertically.
class MessageLabel : public QLabel {
  public:
    explicit MessageLabel(QWidget* parent) : QLabel(parent) {}
    void SetFrame(bool visible, const QColor& color) {
        frameVisible_ = visible;
        frameColor_ = color;
        update();
    }
    void SetToolTipBox(bool toolTip) {
        toolTip_ = toolTip;
        update();
    }
    bool ToolTipBox() const { return toolTip_; }

    // Where its text goes: all of the box, a tool tip's less its padding.
    QRect TextRoom() const {
        return toolTip_ ? rect().adjusted(kTipPaddingX, kTipPaddingY, -kTipPaddingX, -kTipPaddingY)
                        : rect();
    }

    // A tool tip at the place the program asks for (`wanted`, the pointer's
    // corner): as wide as its text needs, broken at the wider of its own
    // width and the room right of that place, within the panel.
    void PlaceAsToolTip(const Rect& wanted) {
        const QWidget* panel = parentWidget();
        const int panelWidth = panel != nullptr ? panel->width() : wanted.left + wanted.width;
        const int panelHeight = panel != nullptr ? panel->height() : wanted.top + wanted.height;
        const int widest = std::max(1, panelWidth - 2 * kTipEdge);
        const int room =
            std::clamp(std::max(wanted.width, panelWidth - wanted.left - kTipEdge), 1, widest) -
            2 * kTipPaddingX;
        const FittedMessage fitted =
            FitMessage(font(), text(),
                       QSize(room, std::max(1, panelHeight - 2 * kTipEdge - 2 * kTipPaddingY)));
        const int width = fitted.longest + 2 * kTipPaddingX + 1;
        const int height = fitted.height + 2 * kTipPaddingY;
        const int left = std::max(0, std::min(wanted.left, panelWidth - kTipEdge - width));
        const int top = std::max(0, std::min(wanted.top, panelHeight - kTipEdge - height));
        setGeometry(left, top, width, height);
        // Above every control of the panel, those shown after it included.
        raise();
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        if (!wordWrap() && !toolTip_) {
            QLabel::paintEvent(event);
        } else {
            const QRect room = TextRoom();
            const FittedMessage fitted = FitMessage(font(), text(), room.size());
            QPainter painter(this);
            painter.setFont(fitted.font);
            painter.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled,
                                           QPalette::WindowText));
            const int top =
                fitted.cut ? room.top() : room.top() + (room.height() - fitted.height) / 2;
            for (qsizetype i = 0; i < fitted.lines.size(); ++i) {
                if (!fitted.lines[i].isEmpty()) {
                    painter.drawText(
                        QPointF(room.left(),
                                top + static_cast<int>(i) * fitted.lineSpacing + fitted.ascent),
                        fitted.lines[i]);
                }
            }
        }
        if (frameVisible_) {
            QPainter painter(this);
            painter.setPen(frameColor_);
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    void showEvent(QShowEvent* event) override {
        QLabel::showEvent(event);
        if (!toolTip_) {
            return;
        }
        raise();
        // One tool tip at a time: the program's own takes the place of one
        // the toolkit shows.
        if (QToolTip::isVisible()) {
            QToolTip::hideText();
        }
    }

  private:
    bool frameVisible_ = false;
    QColor frameColor_;
    bool toolTip_ = false;
};

}  // namespace

bool PanelShowsToolTipBox(const QWidget* panel) {
    if (panel == nullptr) {
        return false;
    }
    // MessageLabel has no meta-object of its own: found as a QLabel.
    const QList<QLabel*> labels = panel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    return std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        const auto* message = dynamic_cast<const MessageLabel*>(label);
        return message != nullptr && message->ToolTipBox() && message->isVisible();
    });
}

namespace {

class TextMessageView : public ControlView {
  public:
    TextMessageView(int panel, const ControlSnapshot& s, QWidget* parent)
        : ControlView(panel, s), label_(new MessageLabel(parent)) {
        SetWidget(label_);
        label_->setTextFormat(Qt::PlainText);
        label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label_->setMargin(0);
        // Texts show; they take no input, so what lies under them does.
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void ApplyKind(ControlSnapshot& now, const ControlSnapshot* before) override {
        const Changes<ControlSnapshot> changed(now, before);
        if (changed(&ControlSnapshot::text)) {
            label_->setText(ToQString(now.text));
        }
        if (changed(&ControlSnapshot::sizeToText)) {
            label_->SetToolTipBox(now.sizeToText);
        }
        if (changed(&ControlSnapshot::geometry)) {
            // Lines break only where the field has room for more than one.
            label_->setWordWrap(now.geometry.height >= 2 * label_->fontMetrics().height());
        }
        if (now.sizeToText &&
            (changed(&ControlSnapshot::geometry) || changed(&ControlSnapshot::text) ||
             changed(&ControlSnapshot::sizeToText))) {
            label_->PlaceAsToolTip(now.geometry);
        }
        if (changed(&ControlSnapshot::textBgColor)) {
            const QColor color = ToQColor(now.textBgColor);
            label_->setAutoFillBackground(color.alpha() != 0);
            SetColor(label_, QPalette::Window, now.textBgColor);
        }
        if (changed(&ControlSnapshot::textColor)) {
            SetColor(label_, QPalette::WindowText, now.textColor);
        }
        if (changed(&ControlSnapshot::frameVisible) || changed(&ControlSnapshot::frameColor)) {
            label_->SetFrame(now.frameVisible, ToQColor(now.frameColor));
        }
    }
    LabelPlace Place() const override { return LabelPlace::None; }

  private:
    MessageLabel* label_;
};

// Integer and real numerics in one box: an integer shows no decimals and
// may be padded with zeros to a number of digits. What the operator types
// is taken whole when the edit ends, or not at all: no key is dropped on
// the way (the box's own checks dropped a "0" that took 20 beyond 128, and
// the "e" of "1e3"), and a number beyond the range takes its nearest end as
// the model's numerics do. Any other text is refused as a table cell
// refuses it: it stays in the box, marked, with its reason, until it is
// mended or Escape gives the number before back; the box then keeps the
// focus, and neither Return, Tab, the arrows nor the wheel take the text
// away (the box put its number back without a word).
class NumberBox : public QDoubleSpinBox, public RefusingField {
  public:
    explicit NumberBox(QWidget* parent) : QDoubleSpinBox(parent), RefusingField(this) {
        setLocale(QLocale::c());
        QObject::connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
            typed_ = true;
            ClearRefusal(lineEdit());
        });
        QObject::connect(this, &QAbstractSpinBox::editingFinished, this, [this] { Taken(); });
    }
    void SetPadding(int digits) { padding_ = digits; }
    // The box shows a number of its own again: nothing typed is held.
    void Taken() {
        typed_ = false;
        ClearRefusal(lineEdit());
    }

    bool HoldsRefusedText() const override {
        return typed_ && isVisible() && isEnabled() && !Typed(text());
    }
    void Insist() override {
        setFocus(Qt::OtherFocusReason);
        ShowRefusal(lineEdit(), Refusal("field", decimals() == 0, decimals(), text()));
    }

  protected:
    bool event(QEvent* event) override {
        if (HoldsRefusedText()) {
            switch (event->type()) {
                case QEvent::KeyPress:
                    switch (static_cast<QKeyEvent*>(event)->key()) {
                        case Qt::Key_Escape:
                            lineEdit()->setText(textFromValue(value()));
                            Taken();
                            return true;
                        case Qt::Key_Return:
                        case Qt::Key_Enter:
                        case Qt::Key_Tab:
                        case Qt::Key_Backtab:
                        case Qt::Key_Up:
                        case Qt::Key_Down:
                        case Qt::Key_PageUp:
                        case Qt::Key_PageDown:
                            Insist();
                            return true;
                        default:
                            break;
                    }
                    break;
                case QEvent::Wheel:
                case QEvent::MouseButtonPress:
                case QEvent::MouseButtonDblClick:
                    // The wheel and the arrows would step from the number
                    // before, putting it back over the text.
                    Insist();
                    return true;
                default:
                    break;
            }
        }
        return QDoubleSpinBox::event(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        if (!HoldsRefusedText()) {
            QDoubleSpinBox::focusOutEvent(event);
            return;
        }
        // Where the focus went without the operator's click (another
        // window, a dialog), the box keeps the text for his return.
        ShowRefusal(lineEdit(), Refusal("field", decimals() == 0, decimals(), text()));
        QCoreApplication::sendEvent(lineEdit(), event);
        QWidget::focusOutEvent(event);
    }
    QValidator::State validate(QString& text, int&) const override {
        const std::optional<double> number = Typed(text);
        return number && *number >= minimum() && *number <= maximum() ? QValidator::Acceptable
                                                                      : QValidator::Intermediate;
    }
    void fixup(QString& text) const override {
        if (const std::optional<double> number = Typed(text)) {
            text = textFromValue(std::clamp(*number, minimum(), maximum()));
        }
    }
    double valueFromText(const QString& text) const override {
        return std::clamp(Typed(text).value_or(value()), minimum(), maximum());
    }

    QString textFromValue(double value) const override {
        if (decimals() > 0 || padding_ <= 0) {
            return QDoubleSpinBox::textFromValue(value);
        }
        const long long whole = std::llround(value);
        QString digits = QString::number(whole < 0 ? -whole : whole);
        while (digits.size() < padding_) {
            digits.prepend('0');
        }
        return whole < 0 ? "-" + digits : digits;
    }

  private:
    std::optional<double> Typed(const QString& text) const {
        const std::optional<double> number = ReadTypedNumber(text, decimals() == 0);
        return number && KeepsDecimals(*number, decimals()) ? number : std::nullopt;
    }

    int padding_ = 0;
    bool typed_ = false;  // the operator typed since the box last showed a number of its own
};

class NumericView : public ControlView {
  public:
    NumericView(int panel, const ControlSnapshot& s, QWidget* parent)
        : ControlView(panel, s), box_(new NumberBox(parent)) {
        SetWidget(box_);
        box_->setKeyboardTracking(false);
        QObject::connect(box_, &QDoubleSpinBox::valueChanged, box_, [this](double value) {
            if (Applying::Active()) {
                return;
            }
            SetCtrlVal(this->panel(), control(), value);
            PostInput(this->panel(), control(), EVENT_VAL_CHANGED);
            PostInput(this->panel(), control(), EVENT_COMMIT);
        });
    }

  protected:
    void ApplyKind(ControlSnapshot& now, const ControlSnapshot* before) override {
        const Changes<ControlSnapshot> changed(now, before);
        if (changed(&ControlSnapshot::dataType) || changed(&ControlSnapshot::precision)) {
            box_->setDecimals(now.dataType == DATA_INT ? 0 : std::max(0, now.precision));
        }
        if (changed(&ControlSnapshot::padding)) {
            box_->SetPadding(now.padding);
        }
        if (changed(&ControlSnapshot::minimum) || changed(&ControlSnapshot::maximum)) {
            box_->setRange(now.minimum, now.maximum);
        }
        if (changed(&ControlSnapshot::step)) {
            box_->setSingleStep(now.step);
        }
        if (box_->value() != now.number) {
            box_->setValue(now.number);
            box_->Taken();
        }
        if (changed(&ControlSnapshot::mode)) {
            box_->setReadOnly(now.mode == MODE_INDICATOR);
            box_->setButtonSymbols(now.mode == MODE_INDICATOR ? QAbstractSpinBox::NoButtons
                                                              : QAbstractSpinBox::UpDownArrows);
        }
        if (changed(&ControlSnapshot::textBgColor)) {
            SetColor(box_, QPalette::Base, now.textBgColor);
        }
    }

  private:
    NumberBox* box_;
};

// A slide: a bar filled to the value; in hot mode the operator sets the
// value by pressing or dragging along it.
class SlideBar : public QWidget {
  public:
    SlideBar(QWidget* parent, ControlView* owner) : QWidget(parent), owner_(owner) {}
    void Set(double value, double minimum, double maximum, bool hot) {
        value_ = value;
        minimum_ = minimum;
        maximum_ = maximum;
        hot_ = hot;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect track = rect().adjusted(0, 0, -1, -1);
        painter.setPen(palette().color(QPalette::Mid));
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRect(track);
        const double span = maximum_ - minimum_;
        const double fraction = span > 0 ? std::clamp((value_ - minimum_) / span, 0.0, 1.0) : 0.0;
        const int filled = static_cast<int>(std::lround(fraction * (track.width() - 1)));
        if (filled > 0) {
            painter.fillRect(QRect(track.left() + 1, track.top() + 1, filled, track.height() - 1),
                             isEnabled() ? palette().color(QPalette::Highlight)
                                         : palette().color(QPalette::Mid));
        }
    }
    void mousePressEvent(QMouseEvent* event) override { Drag(event); }
    void mouseMoveEvent(QMouseEvent* event) override { Drag(event); }

  private:
    void Drag(QMouseEvent* event) {
        if (!hot_ || (event->buttons() & Qt::LeftButton) == 0 || width() <= 1) {
            return;
        }
        const double fraction =
            std::clamp(event->position().x() / static_cast<double>(width() - 1), 0.0, 1.0);
        SetCtrlVal(owner_->panel(), owner_->control(), minimum_ + fraction * (maximum_ - minimum_));
        PostInput(owner_->panel(), owner_->control(), EVENT_VAL_CHANGED);
        PostInput(owner_->panel(), owner_->control(), EVENT_COMMIT);
    }

    ControlView* owner_;
    double value_ = 0.0;
    double minimum_ = 0.0;
    double maximum_ = 100.0;
    bool hot_ = false;
};

class SlideView : public ControlView {
  public:
    SlideView(int panel, const ControlSnapshot& s, QWidget* parent)
        : ControlView(panel, s), bar_(new SlideBar(parent, this)) {
        SetWidget(bar_);
    }

  protected:
    void ApplyKind(ControlSnapshot& now, const ControlSnapshot*) override {
        bar_->Set(now.number, now.minimum, now.maximum, now.mode == MODE_HOT);
    }

  private:
    SlideBar* bar_;
};

class RingView : public ControlView {
  public:
    RingView(int panel, const ControlSnapshot& s, QWidget* parent)
        : ControlView(panel, s), box_(new QComboBox(parent)) {
        SetWidget(box_);
        QObject::connect(box_, &QComboBox::activated, box_, [this](int index) {
            if (Applying::Active()) {
                return;
            }
            SetCtrlIndex(this->panel(), control(), index);
            PostInput(this->panel(), control(), EVENT_VAL_CHANGED);
            PostInput(this->panel(), control(), EVENT_COMMIT);
        });
    }

  protected:
    void ApplyKind(ControlSnapshot& now, const ControlSnapshot* before) override {
        if (before == nullptr || !SameItems(before->items, now.items)) {
            box_->clear();
            for (const ItemSnapshot& item : now.items) {
                box_->addItem(ToQString(item.label));
            }
        }
        if (box_->currentIndex() != now.index) {
            box_->setCurrentIndex(now.index);
        }
        const Changes<ControlSnapshot> changed(now, before);
        if (changed(&ControlSnapshot::mode)) {
            const bool indicator = now.mode == MODE_INDICATOR;
            box_->setAttribute(Qt::WA_TransparentForMouseEvents, indicator);
            box_->setFocusPolicy(indicator ? Qt::NoFocus : Qt::WheelFocus);
        }
    }

  private:
    QComboBox* box_;
};

class CheckboxView : public ControlView {
  public:
    CheckboxView(int panel, const ControlSnapshot& s, QWidget* parent)
        : ControlView(panel, s), box_(new QCheckBox(parent)) {
        SetWidget(box_);
        QObject::connect(box_, &QCheckBox::clicked, box_, [this](bool checked) {
            if (Applying::Active()) {
                return;
            }
            SetCtrlVal(this->panel(), control(), checked ? 1 : 0);
            PostInput(this->panel(), control(), EVENT_VAL_CHANGED);
            PostInput(this->panel(), control(), EVENT_COMMIT);
        });
    }

  protected:
    void ApplyKind(ControlSnapshot& now, const ControlSnapshot* before) override {
        const Changes<ControlSnapshot> changed(now, before);
        if (changed(&ControlSnapshot::label) || changed(&ControlSnapshot::labelVisible)) {
            box_->setText(now.labelVisible ? ToQString(now.label) : QString());
        }
        box_->setChecked(now.number != 0.0);
        if (changed(&ControlSnapshot::mode)) {
            box_->setAttribute(Qt::WA_TransparentForMouseEvents, now.mode == MODE_INDICATOR);
        }
    }
    LabelPlace Place() const override { return LabelPlace::None; }

  private:
    QCheckBox* box_;
};

class CommandButtonView : public ControlView {
  public:
    CommandButtonView(int panel, const ControlSnapshot& s, QWidget* parent)
        : ControlView(panel, s), button_(new QPushButton(parent)) {
        SetWidget(button_);
        QObject::connect(button_, &QPushButton::clicked, button_,
                         [this] { PostInput(this->panel(), control(), EVENT_COMMIT); });
    }

  protected:
    void ApplyKind(ControlSnapshot& now, const ControlSnapshot* before) override {
        const Changes<ControlSnapshot> changed(now, before);
        if (changed(&ControlSnapshot::label)) {
            button_->setText(ToQString(now.label));
        }
        if (changed(&ControlSnapshot::cmdButtonColor)) {
            SetColor(button_, QPalette::Button, now.cmdButtonColor);
        }
    }
    LabelPlace Place() const override { return LabelPlace::None; }

  private:
    QPushButton* button_;
};

// The largest icon that leaves a button its frame, never above the images'
// own 32 pixels.
QSize IconSizeFor(const Rect& geometry) {
    const int side = std::clamp(std::min(geometry.width, geometry.height) - 8, 8, 32);
    return QSize(side, side);
}

class PictureButtonView : public ControlView {
  public:
    PictureButtonView(int panel, const ControlSnapshot& s, QWidget* parent)
        : ControlView(panel, s), button_(new QToolButton(parent)) {
        SetWidget(button_);
        button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
        QObject::connect(button_, &QToolButton::clicked, button_,
                         [this] { PostInput(this->panel(), control(), EVENT_COMMIT); });
    }

  protected:
    void ApplyKind(ControlSnapshot& now, const ControlSnapshot* before) override {
        const Changes<ControlSnapshot> changed(now, before);
        if (changed(&ControlSnapshot::imageName)) {
            button_->setIcon(QIcon(ImagePixmap(now.imageName)));
        }
        if (changed(&ControlSnapshot::geometry)) {
            button_->setIconSize(IconSizeFor(now.geometry));
        }
        if (changed(&ControlSnapshot::cmdButtonColor)) {
            SetColor(button_, QPalette::Button, now.cmdButtonColor);
        }
    }
    LabelPlace Place() const override { return LabelPlace::Below; }

  private:
    QToolButton* button_;
};

// A picture commits when the operator clicks it, and draws its own frame in
// the frame colour (the input overview marks usable ports by it).
class PictureLabel : public QLabel {
  public:
    PictureLabel(QWidget* parent, ControlView* owner) : QLabel(parent), owner_(owner) {}
    bool hot = true;
    void SetFrame(bool visible, const QColor& color) {
        frameVisible_ = visible;
        frameColor_ = color;
        update();
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (frameVisible_ && frameColor_.alpha() != 0) {
            QPainter painter(this);
            painter.setPen(QPen(frameColor_, 2));
            painter.drawRect(rect().adjusted(1, 1, -1, -1));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (hot && event->button() == Qt::LeftButton &&
            rect().contains(event->position().toPoint())) {
            PostInput(owner_->panel(), owner_->control(), EVENT_COMMIT);
        }
    }

  private:
    ControlView* owner_;
    bool frameVisible_ = false;
    QColor frameColor_;
};

class PictureView : public ControlView {
  public:
    PictureView(int panel, const ControlSnapshot& s, QWidget* parent)
        : ControlView(panel, s), label_(new PictureLabel(parent, this)) {
        SetWidget(label_);
        label_->setAlignment(Qt::AlignCenter);
    }

  protected:
    void ApplyKind(ControlSnapshot& now, const ControlSnapshot* before) override {
        const Changes<ControlSnapshot> changed(now, before);
        if (changed(&ControlSnapshot::imageName) || changed(&ControlSnapshot::geometry)) {
            const QPixmap pixmap = ImagePixmap(now.imageName);
            const QSize room(now.geometry.width, now.geometry.height);
            label_->setPixmap(pixmap.isNull() || pixmap.size() == room
                                  ? pixmap
                                  : pixmap.scaled(room.boundedTo(pixmap.size()),
                                                  Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        if (changed(&ControlSnapshot::frameVisible) || changed(&ControlSnapshot::frameColor)) {
            label_->SetFrame(now.frameVisible, ToQColor(now.frameColor));
        }
        label_->hot = now.mode == MODE_HOT;
    }
    LabelPlace Place() const override { return LabelPlace::Below; }

  private:
    PictureLabel* label_;
};

class ListBoxView : public ControlView {
  public:
    ListBoxView(int panel, const ControlSnapshot& s, QWidget* parent)
        : ControlView(panel, s), list_(new QListWidget(parent)) {
        SetWidget(list_);
        QObject::connect(list_, &QListWidget::currentRowChanged, list_, [this](int row) {
            if (Applying::Active() || row < 0) {
                return;
            }
            SetCtrlIndex(this->panel(), control(), row);
            PostInput(this->panel(), control(), EVENT_VAL_CHANGED);
        });
        QObject::connect(list_, &QListWidget::itemActivated, list_,
                         [this] { PostInput(this->panel(), control(), EVENT_COMMIT); });
    }

  protected:
    void ApplyKind(ControlSnapshot& now, const ControlSnapshot* before) override {
        if (before == nullptr || !SameItems(before->items, now.items)) {
            list_->clear();
            for (const ItemSnapshot& item : now.items) {
                list_->addItem(ToQString(item.label));
            }
        }
        if (list_->currentRow() != now.index) {
            list_->setCurrentRow(now.index);
        }
        const Changes<ControlSnapshot> changed(now, before);
        if (changed(&ControlSnapshot::textBgColor)) {
            SetColor(list_, QPalette::Base, now.textBgColor);
        }
    }

  private:
    QListWidget* list_;
};

// A splitter is a sunken line along its longer side.
class SplitterLine : public QWidget {
  public:
    explicit SplitterLine(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor dark = palette().color(QPalette::Dark);
        const QColor light = palette().color(QPalette::Light);
        if (height() >= width()) {
            painter.fillRect(QRect(0, 0, std::max(1, width() / 2), height()), dark);
            painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), light);
        } else {
            painter.fillRect(QRect(0, 0, width(), std::max(1, height() / 2)), dark);
            painter.fillRect(QRect(0, height() / 2, width(), height() - height() / 2), light);
        }
    }
};

class SplitterView : public ControlView {
  public:
    SplitterView(int panel, const ControlSnapshot& s, QWidget* parent) : ControlView(panel, s) {
        SetWidget(new SplitterLine(parent));
    }

  protected:
    void ApplyKind(ControlSnapshot&, const ControlSnapshot*) override {}
    LabelPlace Place() const override { return LabelPlace::None; }
};

// Timers tick in the model; nothing shows them.
class TimerView : public ControlView {
  public:
    TimerView(int panel, const ControlSnapshot& s) : ControlView(panel, s) {}

  protected:
    void ApplyKind(ControlSnapshot&, const ControlSnapshot*) override {}
    LabelPlace Place() const override { return LabelPlace::None; }
};

}  // namespace

std::unique_ptr<ControlView> MakeControlView(int panel, const ControlSnapshot& s,
                                             QWidget* panelWidget) {
    switch (s.kind) {
        case CtrlKind::String:
            return std::make_unique<StringView>(panel, s, panelWidget);
        case CtrlKind::TextMessage:
            return std::make_unique<TextMessageView>(panel, s, panelWidget);
        case CtrlKind::Numeric:
            return std::make_unique<NumericView>(panel, s, panelWidget);
        case CtrlKind::NumericSlide:
            return std::make_unique<SlideView>(panel, s, panelWidget);
        case CtrlKind::Ring:
            return std::make_unique<RingView>(panel, s, panelWidget);
        case CtrlKind::Checkbox:
            return std::make_unique<CheckboxView>(panel, s, panelWidget);
        case CtrlKind::CommandButton:
            return std::make_unique<CommandButtonView>(panel, s, panelWidget);
        case CtrlKind::PictureButton:
            return std::make_unique<PictureButtonView>(panel, s, panelWidget);
        case CtrlKind::Picture:
            return std::make_unique<PictureView>(panel, s, panelWidget);
        case CtrlKind::ListBox:
            return std::make_unique<ListBoxView>(panel, s, panelWidget);
        case CtrlKind::Table:
            return std::make_unique<TableControlView>(panel, s, panelWidget);
        case CtrlKind::Graph:
            return std::make_unique<GraphControlView>(panel, s, panelWidget);
        case CtrlKind::Splitter:
            return std::make_unique<SplitterView>(panel, s, panelWidget);
        case CtrlKind::Timer:
        default:
            return std::make_unique<TimerView>(panel, s);
    }
}

}  // namespace qtview
