// A typed number that its cell or field refuses, through the real window
// (the Qt view offscreen, keys and clicks through the window system), in
// every edition on the demo table connected to the demo instrument. The
// refused text stays on screen in its editor, marked, with its reason and
// the focus, whatever the operator turns to: another cell clicked or
// double-clicked, the wheel, the scroll bar, a label, the panel, a key that
// would move the cursor. The next value typed lands in that cell, which the
// operator sees, and nowhere else. A command waits for the text as the
// close box does: nothing goes ahead until it is mended or Escape gives the
// number before back. The same holds for the panels' number fields and in
// the active-period editor.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

#include "DemoWindow.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "TableControl.h"
#include "UiTable.h"
#include "UserInterface.h"
#include "ape.h"
#include "gui.h"

namespace {

const QColor kRefusedMark(255, 220, 220);
constexpr const char* kTime = "Meas. time [s]";

bool MenuShown() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu*>(widget) != nullptr && widget->isVisible()) {
            return true;
        }
    }
    return false;
}

int OpenNumberEditors() {
    int open = 0;
    for (QLineEdit* edit : DemoWindow::Table()->viewport()->findChildren<QLineEdit*>()) {
        open += edit->isVisible() && edit->property("orvaneNumber").toBool() ? 1 : 0;
    }
    return open;
}

class TableRefusalWindow : public DemoWindow {
  protected:
    // The operator opens the cell's editor with a double click, types the
    // text over its number and presses Return.
    static QPointer<QLineEdit> TypeIntoCell(int row, int column, const std::string& typed) {
        DoubleClickCell(row, column);
        Settle();
        QLineEdit* editor = OpenNumberEditor();
        EXPECT_NE(editor, nullptr) << "the double click opened no editor";
        Key(TableWindow(), Qt::Key_A, Qt::ControlModifier);
        Type(TableWindow(), typed);
        Key(TableWindow(), Qt::Key_Return);
        Settle();
        return editor;
    }
    // The same in a number field of a panel, clicked into; the text stays in
    // the field, refused or not.
    static QWidget* TypeIntoField(int panel, int control, const std::string& typed) {
        QWidget* field = Control(panel, control);
        EXPECT_NE(field, nullptr) << "no such field";
        if (field == nullptr) {
            return nullptr;
        }
        Click(field, QPoint(5, field->height() / 2));
        Key(field->window(), Qt::Key_A, Qt::ControlModifier);
        Type(field->window(), typed);
        Key(field->window(), Qt::Key_Return);
        Settle();
        EXPECT_EQ(qobject_cast<QAbstractSpinBox*>(field)->text().toStdString(), typed)
            << "the field dropped the text";
        return field;
    }
    // The refused text is on screen: in its editor, which lies within the
    // table's view and has the focus, marked, with its reason beside it.
    static void ExpectRefusalShown(const QPointer<QLineEdit>& editor, const std::string& typed) {
        ASSERT_FALSE(editor.isNull()) << "the editor closed";
        EXPECT_TRUE(ShownInItsView(editor)) << "the refused cell is out of view";
        EXPECT_EQ(FocusWidget(), editor.data()) << "the keys go elsewhere";
        EXPECT_EQ(editor->text().toStdString(), typed);
        EXPECT_EQ(editor->palette().color(QPalette::Base), kRefusedMark) << "no mark";
        EXPECT_NE(Note(editor->window()), "") << "no reason shown";
        EXPECT_EQ(OpenNumberEditors(), 1) << "another cell's edit began";
    }
    static int TimeColumn() { return ColumnOf(kTime); }
};

// A way the operator turns from the refused text to something else.
struct Turn {
    const char* name;
    std::function<void()> act;
};

std::vector<Turn> Turns() {
    using W = DemoWindow;
    return {
        {"a double click on another cell",
         [] { W::DoubleClick(W::Table()->viewport(), QPoint(60, 8)); }},
        {"a click on another cell", [] { W::Click(W::Table()->viewport(), QPoint(60, 8)); }},
        {"a right click on another cell",
         [] { W::Click(W::Table()->viewport(), QPoint(60, 8), Qt::RightButton); }},
        {"a right click on the refused text itself",
         [] {
             QWidget* editor = W::FocusWidget();
             W::Click(editor, editor->rect().center(), Qt::RightButton);
         }},
        {"the wheel over the table", [] { W::Wheel(W::Table()->viewport(), QPoint(60, 8), 20); }},
        {"a click on the scroll bar above its handle",
         [] {
             QScrollBar* bar = W::Table()->verticalScrollBar();
             W::Click(bar, QPoint(bar->width() / 2, bar->width() + 2));
         }},
        {"a click on a column label",
         [] {
             QHeaderView* header = W::Table()->horizontalHeader();
             const int column = W::ColumnOf("Alias") - 1;
             W::Click(header->viewport(),
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
         }},
        {"a click on the panel beside the table",
         [] {
             QWidget* window = W::TableWindow();
             W::Click(window, QPoint(window->width() - 3, window->height() - 3));
         }},
        {"the Up key", [] { W::Key(W::TableWindow(), Qt::Key_Up); }},
        {"the Page Up key", [] { W::Key(W::TableWindow(), Qt::Key_PageUp); }},
        {"Tab", [] { W::Key(W::TableWindow(), Qt::Key_Tab); }},
    };
}

}  // namespace

TEST_F(TableRefusalWindow, ARefusedTextStaysOnScreenWhateverTheOperatorTurnsTo) {
    if (EDITION == EDITION_BASIC) {
        GTEST_SKIP() << "no numeric column";
    }
    ShowEntries(40);
    const int last = ::Table.rows;
    for (const Turn& turn : Turns()) {
        SCOPED_TRACE(turn.name);
        const std::string before = CellText(last, TimeColumn());
        const auto cells = Cells();
        const std::string configuration = ConfigurationText();
        const QPointer<QLineEdit> editor = TypeIntoCell(last, TimeColumn(), "2.5");
        ASSERT_NO_FATAL_FAILURE(ExpectRefusalShown(editor, "2.5"));

        turn.act();
        Settle();
        ASSERT_NO_FATAL_FAILURE(ExpectRefusalShown(editor, "2.5"));
        EXPECT_FALSE(MenuShown()) << "a context menu opened";
        EXPECT_TRUE(TakeDialogs().empty()) << "a dialog came";
        EXPECT_EQ(Cells(), cells) << "the table changed";
        EXPECT_EQ(ConfigurationText(), configuration);

        // Escape gives the number before back, however the operator turned.
        Key(TableWindow(), Qt::Key_Escape);
        Settle();
        EXPECT_TRUE(editor.isNull() || !editor->isVisible()) << "Escape left the editor open";
        EXPECT_EQ(Note(TableWindow()), "");
        EXPECT_EQ(CellText(last, TimeColumn()), before);
    }
}

// The next value typed lands in the refused cell, the one on screen: after
// a double click on another cell (the cable demo's row 1 and row 2), and
// after the operator scrolled to the top of a long table and double-clicked
// a cell there (the TS Router's row 126).
TEST_F(TableRefusalWindow, TheNextValueTypedLandsInTheCellOnScreen) {
    if (EDITION == EDITION_BASIC) {
        GTEST_SKIP() << "no numeric column";
    }
    ShowEntries(126);
    struct Case {
        const char* name;
        int row;
        std::function<void()> away;
    };
    const std::vector<Case> cases = {
        {"a double click on the next row", 1, [] { DoubleClickCell(2, ColumnOf(kTime)); }},
        {"the wheel to the top, then a double click there", 126,
         [] {
             Wheel(Table()->viewport(), QPoint(60, 8), 60);
             DoubleClick(Table()->viewport(),
                         Table()->visualRect(Table()->indexAt(QPoint(60, 8))).center());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cells = Cells();
        const QPointer<QLineEdit> editor = TypeIntoCell(c.row, TimeColumn(), "3.5");
        ASSERT_NO_FATAL_FAILURE(ExpectRefusalShown(editor, "3.5"));
        c.away();
        Settle();
        ASSERT_NO_FATAL_FAILURE(ExpectRefusalShown(editor, "3.5"));
        Type(TableWindow(), "9");
        Key(TableWindow(), Qt::Key_Return);
        Settle();
        cells[static_cast<std::size_t>(c.row) - 1][static_cast<std::size_t>(TimeColumn()) - 1] =
            "9";
        EXPECT_EQ(Cells(), cells) << "the value went elsewhere";
    }
}

namespace {

// A command the operator gives while a text is refused, and how to tell
// that it went ahead.
struct Command {
    const char* name;
    std::function<void()> prepare;  // before the refusal; may be empty
    std::function<void()> give;
    std::function<bool()> wentAhead;
};

std::vector<Command> Commands() {
    using W = DemoWindow;
    auto button = [](int control) {
        return [control] { W::ClickControl(Gui.mainPanel, control); };
    };
    static int sets = 0;
    static std::string configuration;
    static int dialogs = 0;
    auto asked = [] {
        dialogs += static_cast<int>(W::TakeDialogs().size());
        return dialogs > 0;
    };
    // A confirmed edit of row 1: an undo step to take back, or, taken back,
    // one to redo.
    auto edit = [] {
        W::DoubleClickCell(1, W::ColumnOf("Alias"));
        W::Type(W::TableWindow(), "x");
        W::Key(W::TableWindow(), Qt::Key_Return);
        W::Settle();
    };
    auto before = [] {
        sets = W::Sets();
        configuration = W::ConfigurationText();
        dialogs = 0;
    };
    std::vector<Command> commands = {
        {"Run", before, button(PICTUREBUTTON_RUN), [] { return Main.state != STATE_READY; }},
        {"Save", before, button(PICTUREBUTTON_SAVE), asked},
        {"Load", before, button(PICTUREBUTTON_LOAD), asked},
        {"Create new table", before, button(PICTUREBUTTON_NEW), [] { return ::Table.rows == 0; }},
        {"Undo",
         [=] {
             edit();
             before();
         },
         button(PICTUREBUTTON_UNDO), [] { return W::ConfigurationText() != configuration; }},
        {"Redo",
         [=] {
             edit();
             W::ClickControl(Gui.mainPanel, PICTUREBUTTON_UNDO);
             W::Settle();
             before();
         },
         button(PICTUREBUTTON_REDO), [] { return W::ConfigurationText() != configuration; }},
        {"Connect (disconnect)", before, button(PICTUREBUTTON_SET_QVX), asked},
        {"a row's apply", before, [] { W::ClickCell(1, 2); },
         [] { return W::Sets() > sets || W::ApplyRequested() != 0; }},
        {"the fill-column click",
         // The active cell in another column (the key opens no list): the
         // click asks for a single value, which shows the command went
         // ahead without filling.
         [=] {
             W::ClickCell(1, W::ColumnOf("Alias"));
             W::Key(W::TableWindow(), Qt::Key_Right);
             W::Settle();
             before();
         },
         [] {
             QHeaderView* header = W::Table()->horizontalHeader();
             const int column = W::ColumnOf("Alias") - 1;
             W::Click(header->viewport(),
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
         },
         asked},
        {"the context menu (paste, IP preset)", before,
         [] { W::ClickCell(1, W::ColumnOf("Alias"), Qt::RightButton); }, MenuShown},
    };
    return commands;
}

// Where the operator leaves a refused text: a table cell or a number field.
struct Holder {
    const char* name;
    bool table;
};

}  // namespace

// Every command that takes the table waits for a refused text, in a cell or
// in the panel's number field, as the close box does; once Escape has given
// the number before back, the same click goes ahead.
TEST_F(TableRefusalWindow, ACommandWaitsForARefusedText) {
    const std::vector<Holder> holders = {{"a table cell", true},
                                         {"the extra switching time", false}};
    for (const Holder& holder : holders) {
        if (holder.table && EDITION == EDITION_BASIC) {
            continue;
        }
        for (const Command& command : Commands()) {
            SCOPED_TRACE(std::string(command.name) + ", the text refused in " + holder.name);
            if (command.prepare) {
                command.prepare();
            }
            QPointer<QWidget> refused;
            if (holder.table) {
                refused = TypeIntoCell(2, TimeColumn(), "2.5");
                ASSERT_NO_FATAL_FAILURE(
                    ExpectRefusalShown(qobject_cast<QLineEdit*>(refused), "2.5"));
            } else {
                refused = TypeIntoField(Gui.mainPanel, NUMERIC_EXTRA_S_TIME, "2.5");
                ASSERT_NE(refused, nullptr);
                EXPECT_NE(Note(refused->window()), "") << "no reason shown";
            }
            const auto cells = Cells();
            command.give();
            Settle();
            EXPECT_FALSE(command.wentAhead()) << "the command went ahead";
            EXPECT_EQ(Cells(), cells) << "the table changed";
            ASSERT_FALSE(refused.isNull());
            EXPECT_EQ(FocusWidget(), refused.data()) << "the refused text lost the focus";
            EXPECT_NE(Note(refused->window()), "") << "the reason went";

            // Escape closes a cell's editor, so the window is kept first.
            QWidget* window = refused->window();
            Key(window, Qt::Key_Escape);
            Settle();
            EXPECT_EQ(Note(window), "");
            command.give();
            Settle();
            EXPECT_TRUE(command.wentAhead()) << "the click missed its command";
            TearDown();
            SetUp();
        }
    }
}

// The active-period editor holds a refused text as the main panel does: in
// its hour field and in its copy of the table, "Back to configuration" and
// a day's box wait for it; once Escape has given the number before back,
// the same click goes ahead.
TEST_F(TableRefusalWindow, TheEditorHoldsARefusedTextInItsFieldsAndItsTable) {
    const std::vector<Holder> holders = {{"the editor's table", true}, {"the start hour", false}};
    for (const Holder& holder : holders) {
        if (holder.table && EDITION == EDITION_BASIC) {
            continue;
        }
        SCOPED_TRACE(holder.name);
        // The editor's copy shows the entries of row 1's input: row 1 is
        // its first.
        ClickCell(1, ColumnOf("Active period"));
        Settle();
        ASSERT_EQ(::Table.panel, Gui.apePanel) << "the editor did not open";
        QPointer<QWidget> refused;
        if (holder.table) {
            refused = TypeIntoCell(1, TimeColumn(), "2.5");
            ASSERT_NO_FATAL_FAILURE(ExpectRefusalShown(qobject_cast<QLineEdit*>(refused), "2.5"));
        } else {
            refused = TypeIntoField(Gui.apePanel, ApePanel::NUMERIC_FROM_HOUR, "7.5");
            ASSERT_NE(refused, nullptr);
        }
        QWidget* window = refused->window();
        ASSERT_NE(Note(window), "") << "no reason shown";

        int monday = 0;
        GetCtrlVal(Gui.apePanel, ApePanel::CHECKBOX_MO, monday);
        ClickControl(Gui.apePanel, ApePanel::CHECKBOX_MO);
        ClickControl(Gui.apePanel, ApePanel::PICTUREBUTTON_TABLE);
        Settle();
        int mondayAfter = 0;
        GetCtrlVal(Gui.apePanel, ApePanel::CHECKBOX_MO, mondayAfter);
        EXPECT_EQ(mondayAfter, monday) << "the day's box changed";
        EXPECT_EQ(::Table.panel, Gui.apePanel) << "the editor closed";
        ASSERT_FALSE(refused.isNull());
        EXPECT_EQ(FocusWidget(), refused.data()) << "the refused text lost the focus";
        EXPECT_NE(Note(window), "") << "the reason went";

        Key(window, Qt::Key_Escape);
        Settle();
        EXPECT_EQ(Note(window), "");
        ClickControl(Gui.apePanel, ApePanel::PICTUREBUTTON_TABLE);
        Settle();
        EXPECT_EQ(::Table.panel, Gui.mainPanel) << "the click missed its command";
    }
}
