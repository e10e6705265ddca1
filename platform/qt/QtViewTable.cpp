#include "QtViewTable.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QValidator>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "UiTable.h"
#include "UserInterface.h"

namespace qtview {

namespace {

constexpr int kRingIndexRole = Qt::UserRole + 1;
// The significant digits of a real cell whose precision is not set.
constexpr int kShownDigits = 12;
constexpr int kArrowWidth = 12;
constexpr int kTextMargin = 2;
// The smallest size at which a cell's or a title's text still reads well:
// a text too wide for its column is drawn smaller down to this size, and
// only below it cut at its end.
constexpr int kLegiblePixels = 8;
const QColor kDimmedText(150, 150, 150);

QString CellText(const CellSnapshot& cell) {
    if (cell.type == CELL_NUMERIC) {
        if (cell.dataType == DATA_INT) {
            return QString::number(static_cast<long long>(std::llround(cell.number)));
        }
        return cell.precision >= 0 ? QString::number(cell.number, 'f', cell.precision)
                                   : QString::number(cell.number, 'g', kShownDigits);
    }
    if (cell.type == CELL_PICTURE) {
        return {};
    }
    return ToQString(cell.text);
}

int PixelSize(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

// A text on one line as it is drawn: at the named size where it fits the
// width, else at the largest smaller size that fits, down to kLegiblePixels,
// and below that cut at its end with an ellipsis. The operator reads every
// text whole or sees that it goes on (the tool tip has it): a number
// right-aligned in a narrow column must never lose its leading digits.
struct FittedLine {
    QFont font;
    QString text;
    bool cut = false;
    int advance = 0;  // the drawn text's width
    int ascent = 0;
    int height = 0;
};

FittedLine FitLine(const QFont& named, const QString& text, int width) {
    // The named font itself first: most texts fit, and a font left as it is
    // costs the painter nothing.
    QFont font = named;
    for (int size = PixelSize(named);; --size) {
        if (size != PixelSize(named)) {
            font.setPixelSize(std::max(1, size));
        }
        const QFontMetrics metrics(font);
        if (const int advance = metrics.horizontalAdvance(text); advance <= width) {
            return {font, text, false, advance, metrics.ascent(), metrics.height()};
        }
        if (size <= kLegiblePixels) {
            const QString cut = metrics.elidedText(text, Qt::ElideRight, std::max(0, width));
            return {font,
                    cut,
                    true,
                    metrics.horizontalAdvance(cut),
                    metrics.ascent(),
                    metrics.height()};
        }
    }
}

// Draws a fitted line within `room`, centred vertically, placed by the width
// measured while fitting: the painter need not lay the text out once more,
// which a table of hundreds of changing cells would pay for every frame.
void DrawLine(QPainter* painter, const QRect& room, const FittedLine& line, int horizontal) {
    int x = room.left();
    if ((horizontal & Qt::AlignRight) != 0) {
        x = room.left() + room.width() - line.advance;
    } else if ((horizontal & Qt::AlignHCenter) != 0) {
        x = room.left() + (room.width() - line.advance) / 2;
    }
    const int baseline = room.top() + (room.height() - line.height) / 2 + line.ascent;
    painter->drawText(QPoint(x, baseline), line.text);
}

// A column title over lines: broken only at blanks, as the titles are
// written to break ("Car- rier"), never inside a word; smaller until every
// line fits the width and all of them the band; at kLegiblePixels the
// lines the band holds, the last one taking the rest, each cut at its end.
struct FittedTitle {
    QFont font;
    QStringList lines;
    bool cut = false;
};

QStringList BreakAtBlanks(const QString& title, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    const qsizetype length = title.size();
    qsizetype at = 0;
    while (at < length) {
        const qsizetype gapStart = at;
        while (at < length && title[at] == ' ') {
            ++at;
        }
        const QString gap = title.mid(gapStart, at - gapStart);
        const qsizetype wordStart = at;
        while (at < length && title[at] != ' ') {
            ++at;
        }
        const QString word = title.mid(wordStart, at - wordStart);
        if (word.isEmpty()) {
            break;
        }
        if (line.isEmpty()) {
            line = word;
        } else if (const QString longer = line + gap + word;
                   metrics.horizontalAdvance(longer) <= width) {
            line = longer;
        } else {
            lines.push_back(line);
            line = word;
        }
    }
    if (!line.isEmpty()) {
        lines.push_back(line);
    }
    return lines;
}

int BlockHeight(const QFontMetrics& metrics, qsizetype lines) {
    return metrics.height() +
           static_cast<int>(std::max<qsizetype>(0, lines - 1)) * metrics.lineSpacing();
}

FittedTitle FitTitle(QFont font, const QString& title, bool wrap, const QSize& room) {
    for (int size = PixelSize(font);; --size) {
        font.setPixelSize(std::max(1, size));
        const QFontMetrics metrics(font);
        QStringList lines = wrap ? BreakAtBlanks(title, metrics, room.width()) : QStringList{title};
        bool fits = BlockHeight(metrics, lines.size()) <= room.height();
        for (const QString& line : lines) {
            fits = fits && metrics.horizontalAdvance(line) <= room.width();
        }
        if (fits) {
            return {font, lines, false};
        }
        if (size <= kLegiblePixels) {
            const qsizetype held =
                std::max(1, 1 + (room.height() - metrics.height()) / metrics.lineSpacing());
            if (lines.size() > held) {
                const QString rest = lines.mid(held - 1).join(' ');
                lines = lines.mid(0, held - 1);
                lines.push_back(rest);
            }
            for (QString& line : lines) {
                line = metrics.elidedText(line, Qt::ElideRight, std::max(0, room.width()));
            }
            return {font, lines, true};
        }
    }
}

// Where a column's title goes within its section.
QRect TitleRoom(const QRect& section) {
    return section.adjusted(kTextMargin, 1, -kTextMargin, -1);
}

QFont TitleFont(QFont font, const ColumnSnapshot& column) {
    if (column.labelPointSize > 0) {
        font.setPixelSize(column.labelPointSize);
    }
    return font;
}

// Marks the line that edits a numeric cell.
constexpr const char* kNumberEditor = "orvaneNumber";
// An editor's cell, which it shows before it takes a key.
constexpr const char* kEditedCell = "orvaneEditedCell";

// A typed text as the number of a numeric cell: wholly a number of the
// cell's type, which the cell then shows as it was typed. A real keeps as
// many decimals as the cell shows, six when its precision is not set.
std::optional<double> CellNumber(const CellSnapshot& cell, const QString& typed) {
    const bool integer = cell.dataType == DATA_INT;
    const std::optional<double> number = ReadTypedNumber(typed, integer);
    if (!number || integer) {
        return number;
    }
    const bool shown = cell.precision >= 0
                           ? KeepsDecimals(*number, cell.precision)
                           : KeepsDecimals(*number, 6) &&
                                 QString::number(*number, 'g', kShownDigits).toDouble() == *number;
    return shown ? number : std::nullopt;
}

// The keys a numeric cell's editor takes. What is no digit, sign, point,
// exponent, comma or blank is part of no number the operator may mean, and
// does not go in. A comma or a blank may be part of one written otherwise
// ("177,5", "1 000"): it goes in, and the text is then refused with its
// reason rather than read as another number.
bool NumberKey(QChar c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',' || c == 'e' ||
           c == 'E' || c == ' ';
}

// The numeric cell's line takes only the keys of a number, and calls a text
// acceptable only when the cell holds it as typed: the item view then keeps
// the editor open on Return.
class NumberValidator : public QValidator {
  public:
    NumberValidator(const CellSnapshot& cell, QObject* parent) : QValidator(parent) {
        cell_.type = CELL_NUMERIC;
        cell_.dataType = cell.dataType;
        cell_.precision = cell.precision;
    }
    State validate(QString& text, int&) const override {
        if (!std::all_of(text.begin(), text.end(), NumberKey)) {
            return Invalid;
        }
        return CellNumber(cell_, text) ? Acceptable : Intermediate;
    }
    QString RefusalOf(const QString& text) const {
        return Refusal("cell", Integer(), cell_.precision, text);
    }
    bool Integer() const { return cell_.dataType == DATA_INT; }

  private:
    CellSnapshot cell_;
};

// A numeric cell's editor. Holding a text of the operator's that the cell
// does not take, it waits for its mending or Escape, and on screen: its
// table scrolls to it whenever it insists, or when the table shrinks, and a
// key that the line has no use for (Up, Page Down) does not reach the
// table, which would move the cursor and end the edit without the text.
class NumberEditor : public QLineEdit, public RefusingField {
  public:
    NumberEditor(const CellSnapshot& cell, const QModelIndex& index, QWidget* viewport)
        : QLineEdit(viewport),
          RefusingField(this),
          view_(qobject_cast<QAbstractItemView*>(viewport->parentWidget())),
          index_(index),
          validator_(new NumberValidator(cell, this)) {
        setValidator(validator_);
        viewport->installEventFilter(this);
    }
    const NumberValidator* Validator() const { return validator_; }

    bool HoldsRefusedText() const override {
        // An editor that has ended may wait hidden for its deletion.
        return isVisible() && isModified() && !hasAcceptableInput();
    }
    void Insist() override {
        ShowInView();
        setFocus(Qt::OtherFocusReason);
        ShowRefusal(this, validator_->RefusalOf(text()));
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        QLineEdit::keyPressEvent(event);
        if (!event->isAccepted() && HoldsRefusedText()) {
            event->accept();
            Insist();
        }
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize && HoldsRefusedText()) {
            ShowInView();
            ShowRefusal(this, validator_->RefusalOf(text()));
        }
        return QLineEdit::eventFilter(watched, event);
    }

  private:
    void ShowInView() {
        if (view_ != nullptr && index_.isValid()) {
            view_->scrollTo(index_, QAbstractItemView::EnsureVisible);
        }
    }

    QPointer<QAbstractItemView> view_;
    QPersistentModelIndex index_;
    NumberValidator* validator_;
};

// The number editor among a table's children that holds a refused text;
// null when none.
NumberEditor* RefusingEditorOf(const QTableView* table) {
    // The editor is no QObject of its own kind; one being deleted is no
    // longer one.
    for (QLineEdit* line :
         table->viewport()->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        auto* edit = dynamic_cast<NumberEditor*>(line);
        if (edit != nullptr && edit->HoldsRefusedText()) {
            return edit;
        }
    }
    return nullptr;
}

bool HasText(const CellSnapshot& cell) {
    return cell.type == CELL_NUMERIC || cell.type == CELL_STRING || cell.type == CELL_RING ||
           cell.type == CELL_BUTTON;
}

QFont CellFont(QFont font, const CellSnapshot& cell) {
    if (cell.pointSize > 0 && cell.pointSize != PixelSize(font)) {
        font.setPixelSize(cell.pointSize);
    }
    return font;
}

// Where a cell's text goes within the cell: clear of its edges, of a ring's
// arrow and of a button's bevel.
QRect TextRoom(const QRect& rect, const CellSnapshot& cell) {
    if (cell.type == CELL_BUTTON) {
        return rect.adjusted(kTextMargin + 1, 1, -(kTextMargin + 1), -1);
    }
    QRect room = rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
    if (cell.type == CELL_RING && !cell.hideRingArrow) {
        room.setRight(rect.right() - kArrowWidth);
    }
    return room;
}

FittedLine FitCell(const QFont& base, const CellSnapshot& cell, const QRect& rect) {
    return FitLine(CellFont(base, cell), CellText(cell), TextRoom(rect, cell).width());
}

// Hands an object's events to a function; true consumes them.
class EventHook : public QObject {
  public:
    EventHook(QObject* parent, std::function<bool(QObject*, QEvent*)> hook)
        : QObject(parent), hook_(std::move(hook)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        return hook_(watched, event) || QObject::eventFilter(watched, event);
    }

  private:
    std::function<bool(QObject*, QEvent*)> hook_;
};

// Column labels break at blanks and centre as each column asks.
class LabelHeader : public QHeaderView {
  public:
    LabelHeader(QWidget* parent, TableMirror* mirror)
        : QHeaderView(Qt::Horizontal, parent), mirror_(mirror) {}

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        painter->save();
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = rect;
        option.section = logicalIndex;
        option.text.clear();
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        if (const ColumnSnapshot* column = mirror_->ColumnAt(logicalIndex)) {
            const QRect room = TitleRoom(rect);
            const FittedTitle fitted = Fit(*column, room);
            painter->setFont(fitted.font);
            painter->setPen(palette().color(QPalette::ButtonText));
            const QFontMetrics metrics(fitted.font);
            const int align = column->labelCentred ? Qt::AlignHCenter : Qt::AlignLeft;
            int top = room.top() + (room.height() - BlockHeight(metrics, fitted.lines.size())) / 2;
            for (const QString& line : fitted.lines) {
                painter->drawText(QRect(room.left(), top, room.width(), metrics.height()),
                                  align | Qt::AlignVCenter | Qt::TextSingleLine, line);
                top += metrics.lineSpacing();
            }
        }
        painter->restore();
    }

    // A title drawn cut shows whole in its tool tip.
    bool viewportEvent(QEvent* event) override {
        if (event->type() != QEvent::ToolTip) {
            return QHeaderView::viewportEvent(event);
        }
        auto* help = static_cast<QHelpEvent*>(event);
        const int section = logicalIndexAt(help->pos());
        const QWidget* table = parentWidget();
        if (const ColumnSnapshot* column = mirror_->ColumnAt(section);
            column != nullptr &&
            !PanelShowsToolTipBox(table != nullptr ? table->parentWidget() : nullptr)) {
            const QRect rect(sectionViewportPosition(section), 0, sectionSize(section),
                             viewport()->height());
            if (Fit(*column, TitleRoom(rect)).cut) {
                QToolTip::showText(help->globalPos(), ToQString(column->label), viewport(), rect);
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }

  private:
    FittedTitle Fit(const ColumnSnapshot& column, const QRect& room) const {
        return FitTitle(TitleFont(font(), column), ToQString(column.label), column.labelWrap,
                        room.size());
    }

    TableMirror* mirror_;
};

class CellDelegate : public QStyledItemDelegate {
  public:
    CellDelegate(TableMirror* mirror, QObject* parent)
        : QStyledItemDelegate(parent), mirror_(mirror) {
        // An ended editor waits hidden for its deletion: its note goes now.
        QObject::connect(this, &QAbstractItemDelegate::closeEditor, this, [](QWidget* editor) {
            if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
                HideNote(edit);
            }
        });
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        QWidget* editor = NewEditor(parent, index);
        if (editor != nullptr) {
            editor->setProperty(kEditedCell, QVariant::fromValue(QPersistentModelIndex(index)));
        }
        return editor;
    }

    QWidget* NewEditor(QWidget* parent, const QModelIndex& index) const {
        const CellSnapshot* cell = mirror_->CellAt(index.row(), index.column());
        if (cell == nullptr || !mirror_->Editable(index)) {
            return nullptr;
        }
        switch (cell->type) {
            case CELL_NUMERIC: {
                // A plain line: a spin box would drop every key that does
                // not fit its idea of a number ("1e3" became 13) and read
                // a comma as a thousands mark ("177,5" became 1775). What
                // the operator types is read whole when the edit ends.
                auto* edit = new NumberEditor(*cell, index, parent);
                edit->setFrame(false);
                edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                edit->setProperty(kNumberEditor, true);
                const NumberValidator* validator = edit->Validator();
                QObject::connect(edit, &QLineEdit::inputRejected, edit, [edit, validator] {
                    const QString keys = validator->Integer()
                                             ? "digits and a sign, as in 60 or -1"
                                             : "digits, a sign, a point for decimals and an "
                                               "exponent, as in 474.25 or 1e3";
                    ShowNote(edit, "Only a number goes into this cell: " + keys + ".");
                });
                QObject::connect(edit, &QLineEdit::textEdited, edit,
                                 [edit] { ClearRefusal(edit); });
                return edit;
            }
            case CELL_STRING: {
                auto* edit = new QLineEdit(parent);
                edit->setFrame(false);
                return edit;
            }
            case CELL_RING: {
                auto* box = new QComboBox(parent);
                for (const std::string& item : *cell->ringItems) {
                    box->addItem(ToQString(item));
                }
                // A choice is the whole edit: it goes in at once.
                QObject::connect(box, &QComboBox::activated, box, [this, box] {
                    auto* self = const_cast<CellDelegate*>(this);
                    Q_EMIT self->commitData(box);
                    Q_EMIT self->closeEditor(box);
                });
                QTimer::singleShot(0, box, [box] { box->showPopup(); });
                return box;
            }
            default:
                return nullptr;
        }
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const CellSnapshot* cell = mirror_->CellAt(index.row(), index.column());
        if (cell == nullptr) {
            return;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            edit->setText(cell->type == CELL_NUMERIC ? CellText(*cell) : ToQString(cell->text));
        } else if (auto* ring = qobject_cast<QComboBox*>(editor)) {
            ring->setCurrentIndex(cell->ringIndex);
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        if (auto* edit = qobject_cast<QLineEdit*>(editor);
            edit != nullptr && edit->property(kNumberEditor).toBool()) {
            // A text that is not wholly a number the cell holds and shows
            // as typed is refused: the cell keeps its number, and nothing
            // was edited.
            const CellSnapshot* cell = mirror_->CellAt(index.row(), index.column());
            if (const std::optional<double> number =
                    cell != nullptr ? CellNumber(*cell, edit->text()) : std::nullopt) {
                model->setData(index, *number, Qt::EditRole);
            }
        } else if (edit != nullptr) {
            model->setData(index, edit->text(), Qt::EditRole);
        } else if (auto* ring = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, ring->currentIndex(), kRingIndexRole);
        }
    }

    // A numeric text the cell does not take is neither taken nor dropped
    // when the operator leaves it (Return, Tab, the focus elsewhere): the
    // editor stays, the text marked with the reason beside it, until it is
    // mended or Escape gives the number before back. The cell's own number,
    // left untouched, closes the editor as it came. Whatever the editor, a
    // key it takes brings its cell into view first (the wheel or the scroll
    // bar may have taken it away): the operator sees where the key goes.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && object->isWidgetType()) {
            ShowEditedCell(static_cast<QWidget*>(object));
        }
        auto* edit = qobject_cast<QLineEdit*>(object);
        if (edit == nullptr || !edit->property(kNumberEditor).toBool() ||
            edit->hasAcceptableInput()) {
            return QStyledItemDelegate::eventFilter(object, event);
        }
        bool leaving = event->type() == QEvent::FocusOut;
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            leaving = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
                      key == Qt::Key_Backtab;
        }
        if (!leaving) {
            return QStyledItemDelegate::eventFilter(object, event);
        }
        if (!edit->isModified()) {
            if (event->type() == QEvent::FocusOut) {
                return QStyledItemDelegate::eventFilter(object, event);
            }
            Q_EMIT closeEditor(edit, QAbstractItemDelegate::NoHint);
            return true;
        }
        auto* number = dynamic_cast<NumberEditor*>(edit);
        if (number == nullptr) {
            return QStyledItemDelegate::eventFilter(object, event);
        }
        if (event->type() == QEvent::FocusOut) {
            // The line itself still learns that it lost the focus; only the
            // edit does not end.
            ShowRefusal(number, number->Validator()->RefusalOf(number->text()));
            return false;
        }
        number->Insist();
        return true;
    }

    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }

    static void ShowEditedCell(const QWidget* editor) {
        const auto cell = editor->property(kEditedCell).value<QPersistentModelIndex>();
        const QWidget* viewport = editor->parentWidget();
        auto* view = qobject_cast<QAbstractItemView*>(viewport != nullptr ? viewport->parentWidget()
                                                                          : nullptr);
        if (view != nullptr && cell.isValid()) {
            view->scrollTo(cell, QAbstractItemView::EnsureVisible);
        }
    }

    // A text drawn cut shows whole in the cell's tool tip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() != QEvent::ToolTip) {
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        }
        // While the program shows its own tool tip on the panel (the alias
        // of a running table), the cell's would lie over it.
        const CellSnapshot* cell = mirror_->CellAt(index.row(), index.column());
        if (cell != nullptr && HasText(*cell) && !PanelShowsToolTipBox(view->parentWidget()) &&
            FitCell(option.font, *cell, option.rect).cut) {
            QToolTip::showText(event->globalPos(), CellText(*cell), view->viewport(), option.rect);
            return true;
        }
        QToolTip::hideText();
        event->ignore();
        return false;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const CellSnapshot* cell = mirror_->CellAt(index.row(), index.column());
        if (cell == nullptr) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        switch (cell->type) {
            case CELL_PICTURE:
                PaintPicture(painter, option, *cell);
                return;
            case CELL_BUTTON:
                PaintButton(painter, option, *cell);
                return;
            case CELL_RING:
                PaintText(painter, option, *cell, !cell->hideRingArrow);
                return;
            default:
                PaintText(painter, option, *cell, false);
                return;
        }
    }

  private:
    static void PaintBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                const CellSnapshot& cell) {
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        painter->fillRect(option.rect, selected ? option.palette.color(QPalette::Highlight)
                                                : ToQColor(cell.bgColor));
    }

    static void PaintPicture(QPainter* painter, const QStyleOptionViewItem& option,
                             const CellSnapshot& cell) {
        PaintBackground(painter, option, cell);
        const QPixmap pixmap = ImagePixmap(cell.imageName);
        if (pixmap.isNull()) {
            return;
        }
        const int side = std::max(1, std::min(option.rect.width(), option.rect.height()) - 4);
        QRect target(0, 0, std::min(side, pixmap.width()), std::min(side, pixmap.height()));
        target.moveCenter(option.rect.center());
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        if (cell.dimmed) {
            painter->setOpacity(0.35);
        }
        painter->drawPixmap(target, pixmap);
        painter->restore();
    }

    void PaintButton(QPainter* painter, const QStyleOptionViewItem& option,
                     const CellSnapshot& cell) const {
        PaintBackground(painter, option, cell);
        QStyleOptionButton button;
        button.rect = option.rect.adjusted(1, 1, -1, -1);
        button.palette = ButtonPalette(option.palette, ToQColor(cell.buttonColor));
        button.palette.setCurrentColorGroup(option.palette.currentColorGroup());
        button.state = QStyle::State_Raised;
        if (!cell.dimmed) {
            button.state |= QStyle::State_Enabled;
        }
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : nullptr;
        if (style != nullptr) {
            style->drawControl(QStyle::CE_PushButtonBevel, &button, painter, widget);
        }
        // The label fitted like any cell's text, which the style would clip.
        const FittedLine fitted = FitCell(option.font, cell, option.rect);
        painter->save();
        painter->setFont(fitted.font);
        painter->setPen(cell.dimmed ? kDimmedText : ToQColor(cell.textColor));
        DrawLine(painter, TextRoom(option.rect, cell), fitted, Qt::AlignHCenter);
        painter->restore();
    }

    // The style keeps the bevels it draws in the pixmap cache under the
    // palette's cache key, and a palette changed by a colour takes a new key:
    // one made afresh at every paint would add an entry (and its key text,
    // which outlives the image) at every repaint of every button. The same
    // look is drawn with the same palette object, so its key repeats.
    const QPalette& ButtonPalette(const QPalette& base, const QColor& color) const {
        const ButtonLook look{base.cacheKey(), color.rgba()};
        auto found = buttonPalettes_.find(look);
        if (found == buttonPalettes_.end()) {
            // A table has a few button colours; a palette of the table's
            // own that changed leaves its looks behind, so the map starts
            // again rather than grow with each change.
            if (buttonPalettes_.size() >= kButtonLooks) {
                buttonPalettes_.clear();
            }
            QPalette palette = base;
            palette.setColor(QPalette::Button, color);
            found = buttonPalettes_.emplace(look, palette).first;
        }
        return found->second;
    }

    // Text is drawn straight, fitted to the cell: a running table repaints
    // hundreds of changed cells a frame, and the general item painting
    // (a text layout per cell) costs several times more.
    static void PaintText(QPainter* painter, const QStyleOptionViewItem& option,
                          const CellSnapshot& cell, bool arrow) {
        PaintBackground(painter, option, cell);
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QRect room = TextRoom(option.rect, cell);
        painter->save();
        const FittedLine fitted = FitCell(painter->font(), cell, option.rect);
        if (fitted.font != painter->font()) {
            painter->setFont(fitted.font);
        }
        painter->setPen(cell.dimmed ? kDimmedText
                        : selected  ? option.palette.color(QPalette::HighlightedText)
                                    : ToQColor(cell.textColor));
        DrawLine(painter, room, fitted, cell.type == CELL_NUMERIC ? Qt::AlignRight : Qt::AlignLeft);
        if (arrow) {
            QStyleOption indicator;
            indicator.rect = QRect(room.right() + 2, option.rect.top() + 4, kArrowWidth - 3,
                                   option.rect.height() - 8);
            indicator.palette = option.palette;
            indicator.state = cell.dimmed ? QStyle::State_None : QStyle::State_Enabled;
            if (const QWidget* widget = option.widget) {
                widget->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &indicator, painter,
                                               widget);
            }
        }
        if ((option.state & QStyle::State_HasFocus) != 0) {
            painter->setPen(QPen(option.palette.color(QPalette::Highlight).darker(130), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

    using ButtonLook = std::pair<qint64, QRgb>;
    static constexpr std::size_t kButtonLooks = 64;

    TableMirror* mirror_;
    mutable std::map<ButtonLook, QPalette> buttonPalettes_;
};

// A printable key that opens no editor (on a cell that takes no text, or
// one the program has made read-only for a moment) would move the cursor
// to the next row whose text starts with it, and the keys after it would
// edit that row: a value typed into a cell the operator never opened. The
// key is dropped instead.
class TableView : public QTableView {
  public:
    using QTableView::QTableView;
    void keyboardSearch(const QString&) override {}
};

}  // namespace

// The mirror ----------------------------------------------------------------------

TableMirror::TableMirror(int panel, int control, QObject* parent)
    : QAbstractTableModel(parent), panel_(panel), control_(control) {}

void TableMirror::ApplyFull(TableSnapshot& table) {
    beginResetModel();
    rows_ = std::max(0, table.rows);
    columns_ = std::max(0, table.columns);
    columnData_.assign(static_cast<std::size_t>(columns_), ColumnSnapshot{});
    for (ColumnSnapshot& column : table.changedColumns) {
        if (column.column >= 1 && column.column <= columns_) {
            columnData_[static_cast<std::size_t>(column.column - 1)] = std::move(column);
        }
    }
    cells_.assign(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_),
                  CellSnapshot{});
    for (CellSnapshot& cell : table.cells) {
        if (cell.row >= 1 && cell.row <= rows_ && cell.column >= 1 && cell.column <= columns_) {
            cells_[static_cast<std::size_t>(cell.row - 1) * static_cast<std::size_t>(columns_) +
                   static_cast<std::size_t>(cell.column - 1)] = std::move(cell);
        }
    }
    endResetModel();
}

void TableMirror::ApplyChanged(TableSnapshot& table) {
    for (const ColumnSnapshot& column : table.changedColumns) {
        if (column.column >= 1 && column.column <= columns_) {
            columnData_[static_cast<std::size_t>(column.column - 1)] = column;
            Q_EMIT headerDataChanged(Qt::Horizontal, column.column - 1, column.column - 1);
        }
    }
    int top = INT_MAX;
    int left = INT_MAX;
    int bottom = -1;
    int right = -1;
    for (CellSnapshot& cell : table.cells) {
        if (cell.row < 1 || cell.row > rows_ || cell.column < 1 || cell.column > columns_) {
            continue;
        }
        const int r = cell.row - 1;
        const int c = cell.column - 1;
        cells_[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(c)] = std::move(cell);
        top = std::min(top, r);
        bottom = std::max(bottom, r);
        left = std::min(left, c);
        right = std::max(right, c);
    }
    // One signal for all of them: the view repaints what of it is visible.
    if (bottom >= 0) {
        Q_EMIT dataChanged(index(top, left), index(bottom, right));
    }
}

const CellSnapshot* TableMirror::CellAt(int row, int column) const {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) {
        return nullptr;
    }
    return &cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                   static_cast<std::size_t>(column)];
}

const ColumnSnapshot* TableMirror::ColumnAt(int column) const {
    if (column < 0 || column >= columns_) {
        return nullptr;
    }
    return &columnData_[static_cast<std::size_t>(column)];
}

bool TableMirror::Editable(const QModelIndex& index) const {
    const CellSnapshot* cell = CellAt(index.row(), index.column());
    return takesInput_ && cell != nullptr && cell->mode == MODE_HOT && !cell->dimmed &&
           (cell->type == CELL_NUMERIC || cell->type == CELL_STRING || cell->type == CELL_RING);
}

bool TableMirror::Clickable(const QModelIndex& index) const {
    const CellSnapshot* cell = CellAt(index.row(), index.column());
    return takesInput_ && cell != nullptr && cell->mode == MODE_HOT && !cell->dimmed &&
           (cell->type == CELL_PICTURE || cell->type == CELL_BUTTON);
}

int TableMirror::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TableMirror::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant TableMirror::data(const QModelIndex& index, int role) const {
    const CellSnapshot* cell = CellAt(index.row(), index.column());
    if (cell == nullptr) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return CellText(*cell);
        case Qt::EditRole:
            if (cell->type == CELL_NUMERIC) {
                return cell->number;
            }
            return ToQString(cell->text);
        case Qt::BackgroundRole:
            return QBrush(ToQColor(cell->bgColor));
        case Qt::ForegroundRole:
            return QBrush(cell->dimmed ? kDimmedText : ToQColor(cell->textColor));
        case Qt::FontRole:
            if (cell->pointSize > 0) {
                QFont font;
                font.setPixelSize(cell->pointSize);
                return font;
            }
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(cell->type == CELL_NUMERIC
                                           ? Qt::AlignRight | Qt::AlignVCenter
                                           : Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant TableMirror::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        return QString::number(section + 1);
    }
    const ColumnSnapshot* column = ColumnAt(section);
    return column != nullptr ? ToQString(column->label) : QString();
}

Qt::ItemFlags TableMirror::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (Editable(index)) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

bool TableMirror::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!Editable(index) || (role != Qt::EditRole && role != kRingIndexRole)) {
        return false;
    }
    CellSnapshot& cell =
        cells_[static_cast<std::size_t>(index.row()) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(index.column())];
    const Point at = MakePoint(index.column() + 1, index.row() + 1);
    // An edit that leaves the cell as it was raises no events.
    switch (cell.type) {
        case CELL_NUMERIC: {
            const double number = value.toDouble();
            if (number == cell.number || SetTableCellVal(panel_, control_, at, number) != UI_OK) {
                return false;
            }
            cell.number = cell.dataType == DATA_INT ? std::round(number) : number;
            break;
        }
        case CELL_STRING: {
            const std::string text = ToStdString(value.toString());
            if (text == cell.text || SetTableCellVal(panel_, control_, at, text) != UI_OK) {
                return false;
            }
            cell.text = text;
            break;
        }
        case CELL_RING: {
            const int item = value.toInt();
            if (role != kRingIndexRole || item == cell.ringIndex ||
                SetTableCellValFromIndex(panel_, control_, at, item) != UI_OK) {
                return false;
            }
            cell.ringIndex = item;
            cell.text = (*cell.ringItems)[static_cast<std::size_t>(item)];
            break;
        }
        default:
            return false;
    }
    Q_EMIT dataChanged(index, index);
    // Only an editor hands data in, and what it holds is the operator's,
    // even when the view ends the edit while it follows the model (the
    // program moving the active cell, or the focus to its active control,
    // commits the open editor): these events are no echo of the model to be
    // kept back, or the cell would hold a value the callbacks never heard of.
    PostUserEvent(panel_, control_, EVENT_VAL_CHANGED, at.y, at.x);
    PostUserEvent(panel_, control_, EVENT_COMMIT, at.y, at.x);
    return true;
}

// The control ---------------------------------------------------------------------

TableControlView::TableControlView(int panel, const ControlSnapshot& s, QWidget* parent)
    : ControlView(panel, s),
      table_(new TableView(parent)),
      mirror_(new TableMirror(panel, s.control, table_)) {
    SetWidget(table_);
    table_->setModel(mirror_);
    table_->setItemDelegate(new CellDelegate(mirror_, table_));
    table_->setHorizontalHeader(new LabelHeader(table_, mirror_));
    // No frame: the label bands, rows and columns lie exactly where the
    // model's cell-from-point arithmetic puts them.
    table_->setFrameShape(QFrame::NoFrame);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setHighlightSections(false);
    table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table_->setSelectionBehavior(QAbstractItemView::SelectItems);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    table_->setWordWrap(false);
    table_->setCornerButtonEnabled(false);

    const int p = panel;
    const int c = s.control;
    QItemSelectionModel* selection = table_->selectionModel();
    QObject::connect(selection, &QItemSelectionModel::currentChanged, table_,
                     [this, p, c](const QModelIndex& current) {
                         if (Applying::Active() || !current.isValid()) {
                             return;
                         }
                         shownActive_ = MakePoint(current.column() + 1, current.row() + 1);
                         SetActiveTableCell(p, c, shownActive_);
                         PostInput(p, c, EVENT_ACTIVE_CELL_CHANGE, shownActive_.y, shownActive_.x);
                     });
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, table_, [this, p, c] {
        if (Applying::Active()) {
            return;
        }
        Rect bounds{};
        const QModelIndexList chosen = table_->selectionModel()->selectedIndexes();
        if (!chosen.isEmpty()) {
            int top = INT_MAX, left = INT_MAX, bottom = -1, right = -1;
            for (const QModelIndex& index : chosen) {
                top = std::min(top, index.row());
                bottom = std::max(bottom, index.row());
                left = std::min(left, index.column());
                right = std::max(right, index.column());
            }
            bounds = MakeRect(top + 1, left + 1, bottom - top + 1, right - left + 1);
        }
        shownSelection_ = bounds;
        SetTableSelection(p, c, bounds);
    });
    QObject::connect(table_, &QTableView::clicked, table_, [this, p, c](const QModelIndex& index) {
        if (mirror_->Clickable(index)) {
            PostInput(p, c, EVENT_COMMIT, index.row() + 1, index.column() + 1);
        } else if (mirror_->Editable(index)) {
            const CellSnapshot* cell = mirror_->CellAt(index.row(), index.column());
            if (cell != nullptr && cell->type == CELL_RING) {
                table_->edit(index);
            }
        }
    });
    auto report = [this, p, c] {
        if (Applying::Active()) {
            return;
        }
        SetTableScrollOffset(p, c, table_->horizontalScrollBar()->value(),
                             table_->verticalScrollBar()->value());
    };
    // A move of a scroll bar outside an apply is the operator's (a drag, the
    // wheel, a key, a click on a cell partly out of view), unless it only
    // cut the place to a range that shrank: the place stays, for the table
    // to show again once it is large enough, as after a rebuild that a
    // worker thread makes while the window draws it half-done.
    auto follow = [this](QScrollBar* bar, int& place) {
        QObject::connect(bar, &QScrollBar::valueChanged, table_, [bar, &place](int value) {
            if (!Applying::Active() && value != std::clamp(place, bar->minimum(), bar->maximum())) {
                place = value;
            }
        });
    };
    follow(table_->horizontalScrollBar(), placeAcross_);
    follow(table_->verticalScrollBar(), placeDown_);
    QObject::connect(table_->horizontalScrollBar(), &QScrollBar::valueChanged, table_, report);
    QObject::connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, table_, report);

    inputHook_ = new EventHook(
        table_, [this](QObject* watched, QEvent* event) { return FilterInput(watched, event); });
    // Qt scrolls to the current cell when a table shows again if that cell
    // changed while it was hidden, as rows the program removes change it
    // while a rebuild hides the table: a show is no move of the operator's.
    QTableView* table = table_;
    showHook_ = new EventHook(table_, [table](QObject*, QEvent* event) {
        if (event->type() == QEvent::Show && table->hasAutoScroll()) {
            table->setAutoScroll(false);
            QTimer::singleShot(0, table, [table] { table->setAutoScroll(true); });
        }
        return false;
    });
    table_->installEventFilter(showHook_);
    table_->viewport()->installEventFilter(inputHook_);
    table_->horizontalHeader()->viewport()->installEventFilter(inputHook_);
    table_->verticalHeader()->viewport()->installEventFilter(inputHook_);
}

TableControlView::~TableControlView() {
    // The table's widgets see events while they go; this view is gone by
    // then.
    delete inputHook_;
    delete showHook_;
}

// Presses on the label bands are label clicks, not selections; a right
// press leaves the active cell where it is (the context menu follows); a
// table that takes no input takes no press at all.
bool TableControlView::FilterInput(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseButtonRelease && type != QEvent::MouseMove) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (!mirror_->TakesInput()) {
        return true;
    }
    const bool horizontal = watched == table_->horizontalHeader()->viewport();
    const bool vertical = watched == table_->verticalHeader()->viewport();
    if (horizontal || vertical) {
        if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            const int column =
                horizontal
                    ? table_->horizontalHeader()->logicalIndexAt(mouse->position().toPoint()) + 1
                    : 0;
            PostInput(panel(), control(), EVENT_TABLE_ROW_COL_LABEL_CLICK, 0, std::max(0, column));
        }
        return type != QEvent::MouseMove;
    }
    return (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) &&
           mouse->button() == Qt::RightButton;
}

void TableControlView::ApplyKind(ControlSnapshot& now, const ControlSnapshot*) {
    if (!now.table) {
        return;
    }
    TableSnapshot& t = *now.table;
    const bool takesInput = now.mode == MODE_HOT && !now.dimmed;
    if (takesInput != mirror_->TakesInput()) {
        mirror_->SetTakesInput(takesInput);
        table_->viewport()->update();
    }
    if (!shaped_ || shape_.columnLabelsHeight != t.columnLabelsHeight) {
        table_->horizontalHeader()->setFixedHeight(std::max(0, t.columnLabelsHeight));
    }
    if (!shaped_ || shape_.rowLabelsVisible != t.rowLabelsVisible) {
        table_->verticalHeader()->setVisible(t.rowLabelsVisible);
    }
    if (!shaped_ || shape_.rowLabelsWidth != t.rowLabelsWidth) {
        table_->verticalHeader()->setFixedWidth(std::max(0, t.rowLabelsWidth));
    }
    if (!shaped_ || shape_.rowHeight != t.rowHeight) {
        const int height = std::max(1, t.rowHeight);
        table_->verticalHeader()->setMinimumSectionSize(std::min(height, 8));
        table_->verticalHeader()->setDefaultSectionSize(height);
    }
    shape_.columnLabelsHeight = t.columnLabelsHeight;
    shape_.rowLabelsVisible = t.rowLabelsVisible;
    shape_.rowLabelsWidth = t.rowLabelsWidth;
    shape_.rowHeight = t.rowHeight;
    shaped_ = true;

    // The operator's place: nothing the program does to the table moves it
    // (a rebuild of its rows or columns, a new active cell, dimming); where
    // the program asks for a place, it asks for that alone (below).
    QScrollBar* across = table_->horizontalScrollBar();
    QScrollBar* down = table_->verticalScrollBar();
    const int shownX = across->value();
    const int shownY = down->value();
    if (t.full) {
        mirror_->ApplyFull(t);
    } else {
        mirror_->ApplyChanged(t);
    }
    for (int column = 0; column < mirror_->columnCount(); ++column) {
        const ColumnSnapshot* data = mirror_->ColumnAt(column);
        if (table_->columnWidth(column) != data->width) {
            table_->setColumnWidth(column, data->width);
        }
    }
    menu_ = std::move(t.menu);
    ApplySelection(t, t.full);
    if (t.full) {
        // The scroll ranges follow the new rows and columns at once, so the
        // place is put back within them, not within the old ones.
        table_->doItemsLayout();
    }
    across->setValue(placeAcross_);
    down->setValue(placeDown_);
    // A request made before this view showed the table was for no place
    // the operator had.
    if (t.showRequest > showRequest_) {
        const QModelIndex shown = mirror_->index(t.shownCell.y - 1, t.shownCell.x - 1);
        if (applied_ && shown.isValid()) {
            table_->scrollTo(shown, QAbstractItemView::EnsureVisible);
            placeAcross_ = across->value();
            placeDown_ = down->value();
        }
        showRequest_ = t.showRequest;
    }
    applied_ = true;
    // While the view applies, the scroll bars report nothing; a place cut
    // to a smaller table, or scrolled to a row asked for, must still reach
    // the model's cell-from-point.
    if (across->value() != shownX || down->value() != shownY) {
        SetTableScrollOffset(panel(), control(), across->value(), down->value());
    }
}

void TableControlView::ApplySelection(const TableSnapshot& t, bool force) {
    QItemSelectionModel* selection = table_->selectionModel();
    if (force || !(t.selection == shownSelection_)) {
        shownSelection_ = t.selection;
        const Rect& s = t.selection;
        if (s.height > 0 && s.width > 0 && s.top >= 1 && s.left >= 1) {
            const QItemSelection range(
                mirror_->index(s.top - 1, s.left - 1),
                mirror_->index(std::min(t.rows, s.top + s.height - 1) - 1,
                               std::min(t.columns, s.left + s.width - 1) - 1));
            selection->select(range, QItemSelectionModel::ClearAndSelect);
        } else {
            selection->clearSelection();
        }
    }
    // A refused text keeps its cell current: a move of the active cell
    // would end its edit and drop it. The move shows once the text is
    // mended or given up.
    if ((force || !(t.activeCell == shownActive_)) && RefusingEditorOf(table_) == nullptr) {
        shownActive_ = t.activeCell;
        const QModelIndex active = mirror_->index(t.activeCell.y - 1, t.activeCell.x - 1);
        // The program parks the active cell below the entries after every
        // click on a marker or a status picture: the view would scroll to
        // it (at once, or when the table shows again) and lose the row the
        // operator clicked. Only the operator's own moves scroll.
        const bool autoScroll = table_->hasAutoScroll();
        table_->setAutoScroll(false);
        selection->setCurrentIndex(active, QItemSelectionModel::NoUpdate);
        table_->setAutoScroll(autoScroll);
    }
}

}  // namespace qtview
