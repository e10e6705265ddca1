// A seeded random operator at the real window (the Qt view offscreen, keys
// and clicks through the window system), in every edition, on the demo
// table against the demo instrument, from five states: configuring, ready,
// running, paused and offline. It presses keys (Tab, Shift+Tab, the arrows,
// Home, End, the Page keys, Return, Escape, Space, digits, letters, comma,
// point, minus) and clicks (single, double, right) on cells, pictures and
// labels of the table in use and on the buttons and fields of the table and
// of the active-period editor. After every step it holds the window to what
// a plain model of the operator's steps allows:
//   - the number of entries changes only on a step that clicked an add or
//     delete picture, chose from the context menu (paste, a preset), clicked
//     a column label (fill), undid, redid or created a table, or pressed a
//     focused button with Space or Return (whatever its command does); a
//     key on the editor's input filter may change the entries it shows;
//   - no configuration reaches the instrument (the simulator's SET count)
//     outside the cycles except after a click on a status picture or on an
//     alias of the paused table (a row's apply, also while it retries), or
//     a button pressed;
//   - a cell changes only on a step that confirmed the edit open in it, and
//     then only to the text its editor showed, and by a key only where the
//     operator sees the cell (a ring's choice may change the rings of its
//     row; the editor's period fields change the selected entry's period),
//     or on one of the table-wide steps above; the cycles' configuration
//     does not change while they run or wait;
//   - a refused text stays on screen (in view, focused, marked, its reason
//     beside it) until Escape or a key mends it.
// A broken rule prints the seed, the state and the shortest sequence of
// steps found to break it again from that state's start.
//
// The test run's short form takes a fixed set of seeds and a bounded
// number of steps, cut short at a time limit; bench/random-operator runs the
// long form. The environment sets both:
//   ORVANE_RANDOM_SEEDS    seeds, as "1,2,3" or "1-50" (default 1-3)
//   ORVANE_RANDOM_STEPS    steps per seed and state (default 30)
//   ORVANE_RANDOM_SECONDS  the steps' time for each state's seeds, 0 none
//                          (default 4)
//   ORVANE_RANDOM_STATES   the states to run, as "ready,paused" (default all)
//   ORVANE_RANDOM_SHRINK   replays for the shortest sequence (default 16)
//   ORVANE_RANDOM_TRACE    1 prints every step as it is taken

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTableView>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ApeControl.h"
#include "DemoWindow.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "OfflineConfiguration.h"
#include "TableControl.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "WindowEvidence.h"
#include "ape.h"
#include "gui.h"

namespace {

using Clock = std::chrono::steady_clock;
using Cells = std::vector<std::vector<std::string>>;

const QColor kRefusedMark(255, 220, 220);
constexpr int kPictureColumns = 2;  // the add/delete and status pictures
constexpr int kStatusColumn = 2;

enum class State { Configuring, Ready, Running, Paused, Offline };
const char* const kStateNames[] = {"configuring", "ready", "running", "paused", "offline"};

const char* NameOf(State state) {
    return kStateNames[static_cast<int>(state)];
}

// The environment's numbers, or their defaults.
int Setting(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::atoi(text) : fallback;
}

std::vector<std::uint32_t> Seeds() {
    const char* text = std::getenv("ORVANE_RANDOM_SEEDS");
    std::vector<std::uint32_t> seeds;
    std::stringstream list(text != nullptr && *text != '\0' ? text : "1-3");
    std::string item;
    while (std::getline(list, item, ',')) {
        const std::size_t dash = item.find('-');
        const auto first = static_cast<std::uint32_t>(std::stoul(item.substr(0, dash)));
        const auto last = dash == std::string::npos
                              ? first
                              : static_cast<std::uint32_t>(std::stoul(item.substr(dash + 1)));
        for (std::uint32_t seed = first; seed <= last; ++seed) {
            seeds.push_back(seed);
        }
    }
    return seeds;
}

bool StateChosen(State state) {
    const char* text = std::getenv("ORVANE_RANDOM_STATES");
    return text == nullptr || *text == '\0' ||
           ("," + std::string(text) + ",").find("," + std::string(NameOf(state)) + ",") !=
               std::string::npos;
}

// One step of the operator. Cells and labels by their 1-based place in the
// table in use, controls by panel and constant; a step that no longer finds
// its target when a shorter sequence is replayed does nothing.
enum class Kind { Key, Click, DoubleClick, RightClick, Label, Control };
struct Step {
    Kind kind = Kind::Key;
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    char typed = 0;  // a character key
    int row = 0;
    int column = 0;
    bool editor = false;  // the control is the active-period editor's
    int control = 0;
    const char* name = "";  // the key's or the control's
    bool yes = false;       // the answer to a question this step raises
};

struct KeyChoice {
    int key;
    Qt::KeyboardModifiers modifiers;
    char typed;
    const char* name;
};
const KeyChoice kKeys[] = {
    {Qt::Key_Tab, Qt::NoModifier, 0, "Tab"},
    {Qt::Key_Backtab, Qt::ShiftModifier, 0, "Shift+Tab"},
    {Qt::Key_Left, Qt::NoModifier, 0, "Left"},
    {Qt::Key_Right, Qt::NoModifier, 0, "Right"},
    {Qt::Key_Up, Qt::NoModifier, 0, "Up"},
    {Qt::Key_Down, Qt::NoModifier, 0, "Down"},
    {Qt::Key_Home, Qt::NoModifier, 0, "Home"},
    {Qt::Key_End, Qt::NoModifier, 0, "End"},
    {Qt::Key_PageUp, Qt::NoModifier, 0, "Page Up"},
    {Qt::Key_PageDown, Qt::NoModifier, 0, "Page Down"},
    {Qt::Key_Return, Qt::NoModifier, 0, "Return"},
    {Qt::Key_Escape, Qt::NoModifier, 0, "Escape"},
    {Qt::Key_Space, Qt::NoModifier, ' ', "Space"},
    {0, Qt::NoModifier, '0', "0"},
    {0, Qt::NoModifier, '1', "1"},
    {0, Qt::NoModifier, '5', "5"},
    {0, Qt::NoModifier, '9', "9"},
    {0, Qt::NoModifier, 'a', "a"},
    {0, Qt::NoModifier, 'x', "x"},
    {0, Qt::NoModifier, ',', "comma"},
    {0, Qt::NoModifier, '.', "point"},
    {0, Qt::NoModifier, '-', "minus"},
};

// The keys in the order above: those that move the cursor, Return, Escape,
// then those that type.
constexpr int kNavigationKeys = 10;
constexpr int kReturnKey = kNavigationKeys;
constexpr int kTypingKeys = static_cast<int>(std::size(kKeys)) - kReturnKey - 2;
static_assert(kTypingKeys == 10);

struct ControlChoice {
    bool editor;
    int control;
    const char* name;
};
const ControlChoice kControls[] = {
    {false, PICTUREBUTTON_NEW, "Create new table"},
    {false, PICTUREBUTTON_UNDO, "Undo"},
    {false, PICTUREBUTTON_REDO, "Redo"},
    {true, ApePanel::PICTUREBUTTON_NEW, "the editor's Create new table"},
    {true, ApePanel::PICTUREBUTTON_UNDO, "the editor's Undo"},
    {true, ApePanel::PICTUREBUTTON_REDO, "the editor's Redo"},
    {true, ApePanel::PICTUREBUTTON_TABLE, "Back to configuration"},
    {true, ApePanel::CHECKBOX_MO, "the editor's Monday"},
    {true, ApePanel::CHECKBOX_SA, "the editor's Saturday"},
    {true, ApePanel::NUMERIC_FROM_HOUR, "the editor's From hour"},
    {true, ApePanel::NUMERIC_TO_MINUTE, "the editor's To minute"},
};

// A key that types into the editor it goes to (Space types a blank).
bool Typing(const Step& step) {
    return step.kind == Kind::Key && step.typed != 0;
}

std::string ColumnName(int column) {
    QTableView* table = DemoWindow::Table();
    if (table == nullptr) {
        return std::to_string(column);
    }
    const QString title = table->model()->headerData(column - 1, Qt::Horizontal).toString();
    return title.isEmpty() ? "column " + std::to_string(column)
                           : "\"" + title.simplified().toStdString() + "\"";
}

std::string Describe(const Step& step) {
    const std::string cell =
        "row " + std::to_string(step.row) + ", column " + std::to_string(step.column);
    switch (step.kind) {
        case Kind::Key:
            // Space and Return press a focused button, which may ask.
            return std::string("key ") + step.name +
                   (step.yes && (step.key == Qt::Key_Space || step.key == Qt::Key_Return)
                        ? " (Yes to a question)"
                        : "");
        case Kind::Click:
            return "click on " + cell;
        case Kind::DoubleClick:
            return "double click on " + cell;
        case Kind::RightClick:
            return "right click on " + cell;
        case Kind::Label:
            return "click on the label of column " + std::to_string(step.column);
        case Kind::Control:
            return std::string("click on ") + step.name + (step.yes ? " (Yes to a question)" : "");
    }
    return "";
}

QWidget* PopupOrNull() {
    return QApplication::activePopupWidget();
}

QWidget* ControlWidget(const Step& step) {
    const int panel = step.editor ? Gui.apePanel : Gui.mainPanel;
    QWidget* widget = DemoWindow::Control(panel, step.control);
    return widget != nullptr && widget->isVisible() && widget->isEnabled() &&
                   widget->window()->isVisible()
               ? widget
               : nullptr;
}

// What the window shows and the program holds around a step.
struct Look {
    int panel = 0;
    int state = 0;
    int rows = 0;
    Cells cells;
    int sets = 0;
    std::string configuration;
    int selectedRow = 0;
    bool menu = false;
    bool presets = false;   // the IP edition's list of the instrument's presets
    bool button = false;    // the focus is on a button, which Space presses
    bool filter = false;    // the focus is on the editor's input filter
    bool applying = false;  // a row's apply runs (it may retry a SET)
    // The editor open in the table in use, its cell and text, and whether
    // it lies within the table's view. An editor that ends is deleted: the
    // look keeps that it was there.
    bool editor = false;
    bool ring = false;
    int editRow = 0;
    int editColumn = 0;
    std::string editText;
    bool editShown = false;
    int currentRow = 0;  // the table's current cell, where a key opens an editor
    int currentColumn = 0;
    // A refused text held: its editor or field, and its text.
    QPointer<QWidget> refused;
    const QWidget* refusedAt = nullptr;  // which, also once it is gone
    std::string refusedText;
};

bool Marked(const QLineEdit* line) {
    return line->palette().color(QPalette::Base) == kRefusedMark;
}

bool CyclesExist(int state) {
    return state == STATE_RUNNING || state == STATE_PAUSED || state == STATE_STOPPED;
}

Look LookNow() {
    using W = DemoWindow;
    Look look;
    look.panel = ::Table.panel;
    look.state = Main.state;
    look.rows = W::Rows();
    look.cells = W::Cells();
    // The instrument's log of requests grows fast while the cycles run,
    // when its SETs are the cycles' own and not counted.
    look.sets = look.state == STATE_RUNNING ? 0 : W::Sets();
    look.configuration = W::ConfigurationText();
    look.selectedRow = Ape.selectedRow;
    look.menu = qobject_cast<QMenu*>(PopupOrNull()) != nullptr;
    look.button = qobject_cast<QAbstractButton*>(QApplication::focusWidget()) != nullptr;
    look.filter = QApplication::focusWidget() != nullptr &&
                  QApplication::focusWidget() == W::Control(Gui.apePanel, ApePanel::RING);
    look.applying = W::ApplyRequested() != 0;
    if (QWidget* window = W::TableWindow()) {
        for (QListWidget* list : window->findChildren<QListWidget*>()) {
            look.presets = look.presets || list->isVisible();
        }
    }
    if (QTableView* table = W::Table()) {
        look.currentRow = table->currentIndex().row() + 1;
        look.currentColumn = table->currentIndex().column() + 1;
        for (QWidget* child :
             table->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            auto* line = qobject_cast<QLineEdit*>(child);
            auto* box = qobject_cast<QComboBox*>(child);
            if ((line == nullptr && box == nullptr) || !child->isVisible()) {
                continue;
            }
            const QModelIndex index = table->indexAt(child->geometry().center());
            look.editor = true;
            look.ring = box != nullptr;
            look.editRow = index.row() + 1;
            look.editColumn = index.column() + 1;
            look.editText = line != nullptr ? line->text().toStdString() : "";
            look.editShown = W::ShownInItsView(child);
            if (line != nullptr && line->property("orvaneNumber").toBool() && Marked(line) &&
                !line->hasAcceptableInput()) {
                look.refused = line;
                look.refusedAt = line;
                look.refusedText = look.editText;
            }
        }
    }
    for (const int panel : {Gui.mainPanel, Gui.apePanel}) {
        QWidget* window = W::Window(panel);
        if (window == nullptr || !window->isVisible()) {
            continue;
        }
        for (QAbstractSpinBox* box : window->findChildren<QAbstractSpinBox*>()) {
            auto* line = box->findChild<QLineEdit*>();
            if (box->isVisible() && line != nullptr && Marked(line)) {
                look.refused = box;
                look.refusedAt = box;
                look.refusedText = box->text().toStdString();
            }
        }
    }
    return look;
}

// A number typed reads as the cell then holds it: "1e3" is 1000.
bool SameValue(const std::string& typed, const std::string& held) {
    if (typed == held) {
        return true;
    }
    bool typedNumber = false;
    bool heldNumber = false;
    const double a = QLocale::c().toDouble(QString::fromStdString(typed).trimmed(), &typedNumber);
    const double b = QLocale::c().toDouble(QString::fromStdString(held), &heldNumber);
    return typedNumber && heldNumber && a == b;
}

bool CellInView(int row, int column) {
    QTableView* table = DemoWindow::Table();
    return table != nullptr && table->viewport()->rect().contains(
                                   table->visualRect(table->model()->index(row - 1, column - 1)));
}

bool IsRingColumn(int row, int column) {
    int type = -1;
    GetTableCellAttribute(::Table.panel, ::Table.control, MakePoint(column, row),
                          CellAttr::CellType, type);
    return type == CELL_RING;
}

// The rule the step broke, by name and with what the window showed; none
// when it kept them all.
struct Broken {
    std::string rule;
    std::string detail;
};

std::optional<Broken> Check(const Step& step, const Look& before, const Look& after) {
    const bool samePanel = before.panel == after.panel;
    const bool pictureClick = (step.kind == Kind::Click || step.kind == Kind::DoubleClick);
    // Space, or Return, on a focused button presses it: the button's
    // command, whatever it does.
    const bool pressed = before.button && step.kind == Kind::Key &&
                         (step.key == Qt::Key_Space || step.key == Qt::Key_Return);
    // The steps that may change the table as a whole: a column's label (a
    // fill), a choice of the context menu (a paste, the presets), the list
    // of presets, the table's buttons, an add or delete picture, the
    // editor's input filter chosen by a key.
    const bool tableWide =
        step.kind == Kind::Label || before.menu || before.presets || pressed ||
        (before.filter && step.kind == Kind::Key) ||
        (step.kind == Kind::Control &&
         (step.control == PICTUREBUTTON_NEW || step.control == PICTUREBUTTON_UNDO ||
          step.control == PICTUREBUTTON_REDO || step.control == ApePanel::PICTUREBUTTON_NEW ||
          step.control == ApePanel::PICTUREBUTTON_UNDO ||
          step.control == ApePanel::PICTUREBUTTON_REDO)) ||
        (pictureClick && step.column == 1);
    const bool cycles = CyclesExist(before.state) || CyclesExist(after.state);

    if (samePanel && after.rows != before.rows && !tableWide) {
        return Broken{"entries", "the table went from " + std::to_string(before.rows) + " to " +
                                     std::to_string(after.rows) + " rows"};
    }
    const bool sends = (pictureClick && step.column == kStatusColumn) || pressed ||
                       before.applying || after.applying;
    const bool running = before.state == STATE_RUNNING || after.state == STATE_RUNNING;
    if (!running && after.sets > before.sets && !sends) {
        return Broken{"instrument", std::to_string(after.sets - before.sets) +
                                        " SET requests reached the instrument"};
    }
    if (cycles && !pressed && after.configuration != before.configuration) {
        return Broken{"cycles", "the configuration changed while the cycles exist"};
    }
    if (samePanel && !tableWide && !cycles && after.rows == before.rows) {
        for (int r = 1; r <= after.rows; ++r) {
            for (int c = kPictureColumns + 1;
                 c <= static_cast<int>(after.cells[static_cast<std::size_t>(r) - 1].size()); ++c) {
                const std::string& was =
                    before.cells[static_cast<std::size_t>(r) - 1][static_cast<std::size_t>(c) - 1];
                const std::string& is =
                    after.cells[static_cast<std::size_t>(r) - 1][static_cast<std::size_t>(c) - 1];
                if (was == is) {
                    continue;
                }
                const bool edited = before.editor && before.editRow == r;
                const bool itsCell = edited && before.editColumn == c;
                // A key that lands in a cell shows that cell: its editor
                // was in view, or comes into view with the key.
                if (itsCell && step.kind == Kind::Key && !before.editShown && !CellInView(r, c)) {
                    return Broken{"cell", "row " + std::to_string(r) + ", column " + ColumnName(c) +
                                              " went from \"" + was + "\" to \"" + is +
                                              "\", its editor out of the operator's sight"};
                }
                if (itsCell && (before.ring || SameValue(before.editText, is))) {
                    continue;
                }
                // A ring's choice, and the rings of its row that follow it.
                // A click opens a ring's list, and the second click of a
                // double click chooses the item the list opened under; a
                // letter typed on a ring chooses the item it begins.
                const bool ringPressed =
                    (pictureClick && step.row == r && IsRingColumn(r, step.column)) ||
                    (Typing(step) && before.currentRow == r &&
                     IsRingColumn(r, before.currentColumn));
                if (((edited && before.ring) || ringPressed) && IsRingColumn(r, c)) {
                    continue;
                }
                if (after.panel == Gui.apePanel && r == before.selectedRow &&
                    c == TableGetColumn("Active period")) {
                    continue;  // the period the editor's fields edit
                }
                std::string open = "no editor was open";
                if (before.editor) {
                    open = "the editor open was row " + std::to_string(before.editRow) +
                           "'s column " + ColumnName(before.editColumn) + ", holding \"" +
                           before.editText + "\"";
                }
                return Broken{"cell", "row " + std::to_string(r) + ", column " + ColumnName(c) +
                                          " went from \"" + was + "\" to \"" + is + "\"; " + open};
            }
        }
    }
    // A refused text stays on screen while it is held: only Escape gives it
    // up, and only a key changes it.
    if (before.refusedAt != nullptr && step.kind != Kind::Key) {
        if (after.refusedAt != before.refusedAt || after.refusedText != before.refusedText) {
            return Broken{"refusal", "the refused text \"" + before.refusedText + "\" went"};
        }
    }
    if (before.refusedAt != nullptr && step.kind == Kind::Key && !Typing(step) &&
        step.key != Qt::Key_Escape && after.refusedAt != before.refusedAt) {
        return Broken{"refusal",
                      "the refused text \"" + before.refusedText + "\" went on " + step.name};
    }
    if (!after.refused.isNull()) {
        QWidget* refused = after.refused.data();
        QWidget* focus = QApplication::focusWidget();
        const bool inTable = qobject_cast<QLineEdit*>(refused) != nullptr;
        if ((inTable && !DemoWindow::ShownInItsView(refused)) || !refused->isVisible()) {
            return Broken{"refusal",
                          "the refused text \"" + after.refusedText + "\" is out of view"};
        }
        if (focus != refused && !refused->isAncestorOf(focus)) {
            return Broken{"refusal",
                          "the refused text \"" + after.refusedText + "\" lost the keys"};
        }
        if (DemoWindow::Note(refused->window()).empty()) {
            return Broken{"refusal",
                          "the refused text \"" + after.refusedText + "\" shows no reason"};
        }
    }
    return std::nullopt;
}

// The seeded generator: the same seed, edition and state give the same
// steps, whatever the library's distributions do.
class Dice {
  public:
    Dice(std::uint32_t seed, State state)
        : engine_(seed * 7919u + static_cast<std::uint32_t>(state) * 104729u +
                  static_cast<std::uint32_t>(EDITION)) {}
    int Below(int n) { return n <= 1 ? 0 : static_cast<int>(engine_() % static_cast<unsigned>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }

  private:
    std::mt19937 engine_;
};

// The next step, among what the window offers now.
Step NextStep(Dice& dice) {
    using W = DemoWindow;
    Step step;
    step.yes = dice.Chance(40);
    const int rows = W::Rows();
    int columns = 0;
    GetNumTableColumns(::Table.panel, ::Table.control, columns);
    // With an editor open the operator mostly types into it; otherwise he
    // mostly moves about and clicks.
    bool editing = false;
    if (QTableView* table = W::Table()) {
        for (QLineEdit* line : table->viewport()->findChildren<QLineEdit*>()) {
            editing = editing || line->isVisible();
        }
    }
    const int roll = dice.Below(100);
    if (roll < (editing ? 80 : 45) || columns == 0) {
        // A third of the keys move the cursor, a fifth confirm or give up
        // an edit, the rest type: refused texts come often enough.
        const int which = dice.Below(100);
        const int index = which < 35   ? dice.Below(kNavigationKeys)
                          : which < 50 ? kReturnKey
                          : which < 55 ? kReturnKey + 1
                                       : kReturnKey + 2 + dice.Below(kTypingKeys);
        const KeyChoice& key = kKeys[index];
        step.kind = Kind::Key;
        step.key = key.key;
        step.modifiers = key.modifiers;
        step.typed = key.typed;
        step.name = key.name;
        return step;
    }
    if (roll < 90) {
        const int kind = dice.Below(100);
        step.kind = kind < 50 ? Kind::Click : kind < 85 ? Kind::DoubleClick : Kind::RightClick;
        // The trailing row below the entries too, and the pictures more
        // often than their share of the columns.
        step.row = 1 + dice.Below(rows + 1);
        step.column = dice.Chance(30) ? 1 + dice.Below(kPictureColumns) : 1 + dice.Below(columns);
        // A double click opens an editor, most often a number's, where the
        // refusals are.
        std::vector<int> numbers;
        for (int column = kPictureColumns + 1; column <= columns; ++column) {
            int type = -1;
            GetTableCellAttribute(::Table.panel, ::Table.control,
                                  MakePoint(column, std::min(step.row, std::max(rows, 1))),
                                  CellAttr::CellType, type);
            if (type == CELL_NUMERIC) {
                numbers.push_back(column);
            }
        }
        if (step.kind == Kind::DoubleClick && !numbers.empty() && dice.Chance(60)) {
            step.column =
                numbers[static_cast<std::size_t>(dice.Below(static_cast<int>(numbers.size())))];
        }
        return step;
    }
    if (roll < 94) {
        step.kind = Kind::Label;
        step.column = 1 + dice.Below(columns);
        return step;
    }
    std::vector<const ControlChoice*> offered;
    for (const ControlChoice& choice : kControls) {
        Step probe;
        probe.editor = choice.editor;
        probe.control = choice.control;
        if (ControlWidget(probe) != nullptr) {
            offered.push_back(&choice);
        }
    }
    if (offered.empty()) {
        step.kind = Kind::Key;
        step.key = Qt::Key_Tab;
        step.name = "Tab";
        return step;
    }
    const ControlChoice& choice =
        *offered[static_cast<std::size_t>(dice.Below(static_cast<int>(offered.size())))];
    step.kind = Kind::Control;
    step.editor = choice.editor;
    step.control = choice.control;
    step.name = choice.name;
    return step;
}

// The window where the keys go: a popup's, the active window, or the
// table's.
QWidget* KeyWindow() {
    if (QWidget* popup = PopupOrNull()) {
        return popup;
    }
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    return DemoWindow::TableWindow();
}

// The step answered as it decided, questions Yes or No, messages Ok.
const Step* answering = nullptr;

DemoWindow::Answer AnswerAsDecided(const SeenDialog&) {
    return answering != nullptr && answering->yes ? DemoWindow::Answer::Yes
                                                  : DemoWindow::Answer::No;
}

// The step's outcome has reached the window. A row's apply that retries a
// SET the instrument refuses waits for the operator: he gives it up with
// the error's Abort, as the teardown does where the button is gone.
void SettleStep() {
    using W = DemoWindow;
    if (W::Settled(3000)) {
        return;
    }
    QWidget* abort = W::Control(Gui.mainPanel, BUTTON_SNMP_ERROR);
    if (abort != nullptr && abort->isVisible() && abort->isEnabled()) {
        W::Click(abort, abort->rect().center());
    } else {
        Gui.abortRequested = 1;
    }
    EXPECT_TRUE(W::Settled(30000)) << "the step's threads did not end";
    Gui.abortRequested = 0;
}

void Perform(const Step& step) {
    using W = DemoWindow;
    // The window the operator works in is the active one, as a window
    // manager gives it back when a dialog closes; offscreen nothing does.
    if (QApplication::activeWindow() == nullptr && PopupOrNull() == nullptr &&
        W::TableWindow() != nullptr) {
        W::TableWindow()->activateWindow();
        WaitForWindowActive(W::TableWindow());
    }
    answering = &step;
    QTableView* table = W::Table();
    const int rows = W::Rows();
    switch (step.kind) {
        case Kind::Key:
            if (step.typed != 0 && step.key == 0) {
                W::Type(KeyWindow(), std::string(1, step.typed));
            } else {
                W::Key(KeyWindow(), step.key, step.modifiers);
            }
            break;
        case Kind::Click:
        case Kind::DoubleClick:
        case Kind::RightClick: {
            int columns = 0;
            GetNumTableColumns(::Table.panel, ::Table.control, columns);
            if (table == nullptr || step.column > columns || table->model()->rowCount() == 0) {
                break;
            }
            const int row = std::min(step.row, table->model()->rowCount());
            (void)rows;
            const QPoint at = W::CellCentre(row, step.column);
            if (step.kind == Kind::DoubleClick) {
                W::DoubleClick(table->viewport(), at);
            } else {
                W::Click(table->viewport(), at,
                         step.kind == Kind::RightClick ? Qt::RightButton : Qt::LeftButton);
            }
            break;
        }
        case Kind::Label: {
            if (table == nullptr || step.column > table->model()->columnCount()) {
                break;
            }
            QHeaderView* header = table->horizontalHeader();
            const int section = step.column - 1;
            table->scrollTo(table->model()->index(0, section));
            W::Click(header->viewport(), QPoint(header->sectionViewportPosition(section) +
                                                    std::min(5, header->sectionSize(section) / 2),
                                                header->height() / 2));
            break;
        }
        case Kind::Control:
            if (QWidget* widget = ControlWidget(step)) {
                W::Click(widget, QPoint(std::min(6, widget->width() / 2), widget->height() / 2));
            }
            break;
    }
    SettleStep();
    answering = nullptr;
}

class RandomOperator : public DemoWindow {
  protected:
    // A button of the main panel clicked, then the events it starts
    // handled until the program has reached what it was clicked for.
    static bool ClickAndWait(int button, int limitMs, const std::function<bool()>& reached) {
        ClickControl(Gui.mainPanel, button);
        return WaitForState(
            [&reached] {
                Settle();
                return reached();
            },
            limitMs);
    }
    // From the demo's ready table to the state. False, with a failure,
    // where the window did not get there.
    static bool Enter(State state) {
        switch (state) {
            case State::Ready:
                return true;
            case State::Configuring: {
                // An entry without an alias is an error of the table.
                DoubleClickCell(1, ColumnOf("Alias"));
                Key(TableWindow(), Qt::Key_A, Qt::ControlModifier);
                Key(TableWindow(), Qt::Key_Backspace);
                Key(TableWindow(), Qt::Key_Return);
                Settle();
                EXPECT_EQ(Main.state, STATE_CONFIGURING);
                return Main.state == STATE_CONFIGURING;
            }
            case State::Running:
            case State::Paused: {
                const bool running = ClickAndWait(PICTUREBUTTON_RUN, 60000, [] {
                    return Main.state == STATE_RUNNING && Gui.busyTsv.Get() == 0;
                });
                EXPECT_TRUE(running) << "the cycles did not start";
                if (!running || state == State::Running) {
                    return running;
                }
                const bool paused = ClickAndWait(PICTUREBUTTON_PAUSE, 60000, [] {
                    return Main.state == STATE_PAUSED && Gui.busyTsv.Get() == 0;
                });
                EXPECT_TRUE(paused) << "the cycles did not pause";
                return paused;
            }
            case State::Offline: {
                AnswerDialogs([](const SeenDialog&) { return Answer::Yes; });
                const bool disconnected = ClickAndWait(
                    PICTUREBUTTON_SET_QVX, 30000, [] { return Main.state == STATE_NO_DEVICE; });
                const bool offline =
                    disconnected && ClickAndWait(PICTUREBUTTON_RUN, 30000, [] {
                        return Main.offlineMode != 0 && OfflineOperationRunning() == 0;
                    });
                AnswerDialogs(nullptr);
                EXPECT_TRUE(offline) << "no offline configuration";
                return offline;
            }
        }
        return false;
    }

    // The program started afresh in the state; false where it failed.
    bool Restart(State state) {
        TearDown();
        SetUp();
        if (HasFatalFailure()) {
            return false;
        }
        return Enter(state);
    }

    // The steps from the state's start; the rule first broken and at which
    // step, none when all held.
    struct Outcome {
        std::optional<Broken> broken;
        std::size_t at = 0;
    };
    static Outcome Play(const std::vector<Step>& steps) {
        AnswerDialogs(AnswerAsDecided);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Look before = LookNow();
            Perform(steps[i]);
            const Look after = LookNow();
            if (std::optional<Broken> broken = Check(steps[i], before, after)) {
                AnswerDialogs(nullptr);
                return {broken, i};
            }
        }
        AnswerDialogs(nullptr);
        return {};
    }

    // Fewer steps that break the same rule again from the state's start:
    // halves, quarters ... of the sequence left out while it still breaks.
    // The steps kept, and what the last of them broke.
    std::pair<std::vector<Step>, Broken> Shorten(State state, std::vector<Step> steps,
                                                 Broken broken) {
        const int replays = Setting("ORVANE_RANDOM_SHRINK", 16);
        const Clock::time_point until = Clock::now() + std::chrono::seconds(90);
        int played = 0;
        for (std::size_t chunk = steps.size() / 2; chunk >= 1 && played < replays; chunk /= 2) {
            for (std::size_t start = 0; start < steps.size() && played < replays &&
                                        Clock::now() < until && steps.size() > 1;) {
                std::vector<Step> shorter(steps.begin(),
                                          steps.begin() + static_cast<std::ptrdiff_t>(start));
                shorter.insert(shorter.end(),
                               steps.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min(steps.size(), start + chunk)),
                               steps.end());
                ++played;
                if (!Restart(state)) {
                    return {steps, broken};
                }
                const Outcome outcome = Play(shorter);
                if (outcome.broken && outcome.broken->rule == broken.rule) {
                    shorter.resize(outcome.at + 1);
                    steps = shorter;
                    broken = *outcome.broken;
                } else {
                    start += chunk;
                }
            }
        }
        return {steps, broken};
    }

    void Operate(State state) {
        if (!StateChosen(state)) {
            GTEST_SKIP() << "not among ORVANE_RANDOM_STATES";
        }
        const int count = Setting("ORVANE_RANDOM_STEPS", 30);
        const int seconds = Setting("ORVANE_RANDOM_SECONDS", 4);
        const bool trace = Setting("ORVANE_RANDOM_TRACE", 0) != 0;
        // The limit is on the steps' own time, not on the starts of the
        // program and of its cycles.
        const Clock::duration limit = std::chrono::seconds(seconds);
        Clock::duration spent{};
        const auto inTime = [&] { return seconds <= 0 || spent < limit; };
        int taken = 0;
        bool first = true;
        for (const std::uint32_t seed : Seeds()) {
            if (!inTime()) {
                std::cout << "[ random   ] " << NameOf(state) << ": the time limit of " << seconds
                          << " s stopped the seeds before seed " << seed << "\n";
                break;
            }
            if (!first && !Restart(state)) {
                return;
            }
            if (first && !Enter(state)) {
                return;
            }
            first = false;
            Dice dice(seed, state);
            std::vector<Step> steps;
            AnswerDialogs(AnswerAsDecided);
            for (int i = 0; i < count && inTime(); ++i) {
                const Clock::time_point start = Clock::now();
                steps.push_back(NextStep(dice));
                const Look before = LookNow();
                Perform(steps.back());
                const Look after = LookNow();
                spent += Clock::now() - start;
                ++taken;
                if (trace) {
                    const QWidget* focus = QApplication::focusWidget();
                    const QWidget* popup = PopupOrNull();
                    std::cout << "[ step     ] " << NameOf(state) << ", seed " << seed << ", "
                              << i + 1 << ". " << Describe(steps.back()) << " (the keys go to "
                              << (focus != nullptr ? focus->metaObject()->className() : "nothing")
                              << (popup != nullptr ? ", a popup is open" : "") << ")\n";
                }
                if (std::optional<Broken> broken = Check(steps.back(), before, after)) {
                    AnswerDialogs(nullptr);
                    Report(state, seed, *broken, steps);
                    return;
                }
            }
            AnswerDialogs(nullptr);
        }
        std::cout << "[ random   ] " << NameOf(state) << ": " << taken << " steps held\n";
    }

    void Report(State state, std::uint32_t seed, const Broken& broken,
                const std::vector<Step>& steps) {
        const std::string at = Describe(steps.back());
        const auto [shortest, again] = Shorten(state, steps, broken);
        std::ostringstream text;
        text << "edition " << EDITION << ", state " << NameOf(state) << ", seed " << seed
             << ": the rule of the " << broken.rule << " broke at step " << steps.size() << " ("
             << at << "): " << broken.detail << "\nthe shortest sequence found that breaks it ("
             << shortest.size() << " of " << steps.size()
             << " steps, from the state's start): " << again.detail;
        for (std::size_t i = 0; i < shortest.size(); ++i) {
            text << "\n  " << i + 1 << ". " << Describe(shortest[i]);
        }
        text << "\nagain: ORVANE_RANDOM_SEEDS=" << seed << " ORVANE_RANDOM_STATES=" << NameOf(state)
             << " ORVANE_RANDOM_STEPS=" << steps.size();
        ADD_FAILURE() << text.str();
    }
};

}  // namespace

TEST_F(RandomOperator, Configuring) {
    Operate(State::Configuring);
}

TEST_F(RandomOperator, Ready) {
    Operate(State::Ready);
}

TEST_F(RandomOperator, Running) {
    Operate(State::Running);
}

TEST_F(RandomOperator, Paused) {
    Operate(State::Paused);
}

TEST_F(RandomOperator, Offline) {
    Operate(State::Offline);
}
