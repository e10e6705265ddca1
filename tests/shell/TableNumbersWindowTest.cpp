// Numbers typed into the real window (the Qt view offscreen, keys through
// QTest) are taken whole or not at all: in every numeric column of the
// build's configuration table, texts beyond an int, negative numbers, a
// decimal comma, exponent forms, blanks around the number, a sign alone,
// letters and an emptied cell. For each, the cell shows exactly the number
// the entry holds; an edit that is taken is one undo step, an undo and a
// redo give both numbers back, and a save and a load keep it. A key that
// can be part of no number does not go in, with a word why; a text refused
// stays in its editor, marked and with its reason, until it is mended or
// Escape leaves the cell, the entry and the undo history as they were. The main panel's "Extra
// switching time" field takes its range's nearest end for a number beyond it.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ConfigurationEntry.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "QtView.h"
#include "SettingsFile.h"
#include "SettingsFixture.h"
#include "Startup.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "TempFolder.h"
#include "TestEdition.h"
#include "Tools.h"
#include "UiDriver.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"
#include "WindowEvidence.h"
#include "WindowSuite.h"
#include "gui.h"

namespace {

constexpr int kRow = 1;

// A typed text, what the cell's editor then shows (keys that cannot be part
// of a number do not go in; null: the text as typed), and the number Return
// gives. With no number the text is refused: the editor stays open with it,
// marked, and a reason that holds `why`, until Escape.
struct Case {
    const char* typed;
    std::optional<double> number;
    const char* why = nullptr;
    const char* shows = nullptr;
};

const std::vector<Case> kIntegerCases = {
    {"99999999999", std::nullopt, "from -2147483648 to 2147483647"},  // once its low 32 bits
    {"2147483647", 2147483647.0},                                     // the largest int
    {"2147483648", std::nullopt, "from -2147483648 to 2147483647"},   //
    {"-2147483648", -2147483648.0},                                   // the smallest
    {"-2147483649", std::nullopt, "from -2147483648 to 2147483647"},  //
    {"-7", -7.0},                                                     //
    {"177,5", std::nullopt, "whole numbers only"},                    // a decimal comma
    {"17.5", std::nullopt, "whole numbers only"},                     // no integer
    {"1e3", std::nullopt, "whole numbers only"},                      // once read as 13
    {"  42 ", 42.0},                                                  // blanks around it
    {"+15", 15.0},                                                    //
    {"-", std::nullopt, "no number"},                                 // a sign alone
    {"+", std::nullopt, "no number"},                                 //
    {"1 000", std::nullopt, "no blanks inside"},                      //
    {"12x", 12.0, nullptr, "12"},                                     // the "x" does not go in
    {"", std::nullopt, "needs a number"},                             // the cell emptied
};

const std::vector<Case> kRealCases = {
    {"177,5", std::nullopt, "a point, not a comma"},  // once read as 1775
    {"177.5", 177.5},                                 //
    {"1e3", 1000.0},                                  // once read as 13
    {"2.5E-1", 0.25},                                 //
    {" 474.25  ", 474.25},                            //
    {"-12.5", -12.5},                                 //
    {".5", 0.5},                                      //
    {"5.", 5.0},                                      //
    {"99999999999", 99999999999.0},
    {"1e400", std::nullopt, "too large"},             // beyond a double
    {"1.0000001", std::nullopt, "keeps 6 decimals"},  // more decimals than the cell keeps
    {"1e-7", std::nullopt, "keeps 6 decimals"},       //
    {"-", std::nullopt, "no number"},                 //
    {"1,000.5", std::nullopt, "a point, not a comma"},
    {"474.25 MHz", 474.25, nullptr, "474.25 "},  // the unit's letters do not go in
    {"", std::nullopt, "needs a number"},        //
};

using Field = std::function<double(const ConfigurationEntry&)>;

// The entry's field behind each numeric column of the configuration
// layouts; a numeric column missing here fails the test.
const std::map<std::string, Field>& Fields() {
    using E = const ConfigurationEntry&;
    static const std::map<std::string, Field> fields = {
        {"Meas. time [s]", [](E e) { return e.measurementTime; }},
        {"Add. Cycles on error", [](E e) { return e.additionalCyclesOnError; }},
        {"Frequency [MHz]", [](E e) { return e.frequency; }},
        {"Frequen- cy [MHz]", [](E e) { return e.frequency; }},
        {"PLP ID", [](E e) { return e.plpId; }},
        {"Symbol Rate [MS/s]", [](E e) { return e.dvbsSymbolRate; }},
        {"Search range [MHz]", [](E e) { return e.dvbsSearchRange; }},
        {"Symbol Rate [MSymb/s]", [](E e) { return e.cableSymbolRate; }},
        {"Port", [](E e) { return e.ipPort; }},
    };
    return fields;
}

double Number(const std::string& text) {
    double number = 0.0;
    const std::from_chars_result read =
        std::from_chars(text.data(), text.data() + text.size(), number);
    return read.ptr == text.data() + text.size() && !text.empty() ? number : -0.123456789;
}

class TableNumbers : public WindowSuite {
  protected:
    static void SetUpTestSuite() {
        WindowSuite::SetUpTestSuite();
        ASSERT_EQ(StartUpProgram(ProgramArgc(), ProgramArgv()), 0);
        SettingsTest::Connect();
        // The IP edition's inputs each with a transcoding port.
        for (int a = 0; a < 8; ++a) {
            for (int p = 0; p < 4; ++p) {
                SetCtrlVal(Gui.mainPanel, IpIndicesToCtrlId(a, p), std::string("1"));
            }
        }
        view_->Refresh();
        ASSERT_TRUE(WaitForWindowExposed(view_->PanelWidget(Gui.mainPanel)));
    }

    static void TearDownTestSuite() {
        TableClearUndoRedoSteps();
        TearDownProgram();
        view_->Refresh();
        Qvx = QvxInstrument{};
        Main.state = STATE_NO_DEVICE;
        WindowSuite::TearDownTestSuite();
    }

    void SetUp() override {
        // One entry of the edition's defaults.
        TableClearUndoRedoSteps();
        SetConfigurationListToTable({}, 0);
        NewTableRow(0);
        CheckTable();
        TableAddUndoRedoStep(0);
        Settle();
        ASSERT_EQ(Main.state, STATE_READY) << Status();
    }

    // The window has handed in what the operator did (a line's Return
    // commits on the next turn of the event loop), the callbacks have run,
    // and the window shows their outcome.
    static void Settle() {
        QCoreApplication::processEvents();
        DispatchPending();
        view_->Refresh();
        QCoreApplication::processEvents();
    }
    static std::string Status() {
        std::string text;
        GetCtrlVal(Gui.mainPanel, TEXT_STATUS, text);
        return text;
    }
    static QTableView* View() {
        return qobject_cast<QTableView*>(view_->ControlWidget(Gui.mainPanel, TABLE_CONFIGURATION));
    }
    static const ConfigurationEntry& Entry() { return TableGetLastUndoRedoStep()->front(); }
    static double Cell(int column) {
        double number = 0.0;
        GetTableCellVal(Gui.mainPanel, TABLE_CONFIGURATION, MakePoint(column, kRow), number);
        return number;
    }
    static std::string Shown(int column) {
        Settle();
        return View()->model()->index(kRow - 1, column - 1).data().toString().toStdString();
    }

    // The operator opens the cell's editor and types the text over its
    // number (nothing: the number deleted); the editor, with what it shows.
    static QLineEdit* TypeOver(int column, const std::string& typed) {
        QTableView* view = View();
        view->setFocus();
        const QModelIndex index = view->model()->index(kRow - 1, column - 1);
        view->setCurrentIndex(index);
        view->edit(index);
        auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        EXPECT_NE(line, nullptr) << "no line to type into";
        if (line == nullptr) {
            return nullptr;
        }
        line->selectAll();
        if (typed.empty()) {
            QTest::keyClick(line, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(line, QString::fromStdString(typed));
        }
        return line;
    }
    // The note the editor shows beside it; empty when none shows.
    static std::string Note(const QLineEdit* line) {
        if (line == nullptr) {
            return "";
        }
        auto* note = line->window()->findChild<QLabel*>("orvaneNumberNote");
        return note != nullptr && note->isVisible() ? note->text().toStdString() : "";
    }
    // The number editor still open, holding the text refused: all of it
    // marked, in the red of a cell in error, with its reason. False when
    // it has closed.
    static bool ExpectRefused(const QPointer<QLineEdit>& line, const std::string& shows,
                              const char* why) {
        Settle();
        if (line.isNull() || QApplication::focusWidget() != line) {
            ADD_FAILURE() << "the editor closed";
            return false;
        }
        EXPECT_EQ(line->text().toStdString(), shows);
        EXPECT_EQ(line->selectedText(), line->text()) << "the text is not marked";
        EXPECT_EQ(line->palette().color(QPalette::Base), QColor(255, 220, 220));
        EXPECT_NE(Note(line).find(why), std::string::npos) << "the reason given: " << Note(line);
        EXPECT_EQ(line->toolTip().toStdString(), Note(line));
        return true;
    }
    // Escape ends the edit with the number before.
    static void Escape(const QPointer<QLineEdit>& line) {
        QTest::keyClick(line, Qt::Key_Escape);
        Settle();
        EXPECT_NE(QApplication::focusWidget(), line) << "Escape left the editor open";
        EXPECT_EQ(Note(line), "") << "the note stays";
    }

    // The cell shows the number the entry holds, and the cell holds it too.
    static void ExpectCellIsEntry(int column, const Field& field, double expected,
                                  const char* when) {
        const double entry = field(Entry());
        EXPECT_EQ(entry, expected) << when;
        EXPECT_EQ(Cell(column), entry) << when;
        EXPECT_EQ(Number(Shown(column)), entry) << when << ": the cell shows " << Shown(column);
    }

    TempFolder files_;
};

}  // namespace

TEST_F(TableNumbers, ATypedNumberIsTakenWholeOrNotAtAll) {
    int columns = 0;
    GetNumTableColumns(Gui.mainPanel, TABLE_CONFIGURATION, columns);
    int numeric = 0;
    for (int column = 1; column <= columns; ++column) {
        int type = 0;
        GetTableColumnAttribute(Gui.mainPanel, TABLE_CONFIGURATION, column, ColumnAttr::CellType,
                                type);
        if (type != CELL_NUMERIC) {
            continue;
        }
        ++numeric;
        std::string title;
        GetTableColumnAttribute(Gui.mainPanel, TABLE_CONFIGURATION, column, ColumnAttr::LabelText,
                                title);
        const auto found = Fields().find(title);
        ASSERT_NE(found, Fields().end()) << "no entry field for \"" << title << "\"";
        const Field& field = found->second;
        int dataType = 0;
        GetTableColumnAttribute(Gui.mainPanel, TABLE_CONFIGURATION, column, ColumnAttr::DataType,
                                dataType);
        const std::vector<Case>& cases = dataType == DATA_INT ? kIntegerCases : kRealCases;
        for (const Case& c : cases) {
            SCOPED_TRACE("\"" + title + "\" typed \"" + c.typed + "\"");
            const double before = field(Entry());
            const std::shared_ptr<const ConfigurationList> shown = TableGetCurrentConfiguration();
            const QPointer<QLineEdit> line = TypeOver(column, c.typed);
            ASSERT_FALSE(line.isNull());
            const std::string shows = c.shows != nullptr ? c.shows : c.typed;
            EXPECT_EQ(line->text().toStdString(), shows) << "what went in";
            if (c.shows != nullptr) {
                EXPECT_EQ(Note(line).rfind("Only a number goes into this cell", 0), 0u)
                    << "no word on the key refused: " << Note(line);
            }
            QTest::keyClick(line, Qt::Key_Return);
            Settle();
            if (!c.number && ExpectRefused(line, shows, c.why)) {
                Escape(line);
            }
            if (!c.number || *c.number == before) {
                ExpectCellIsEntry(column, field, before, "refused");
                EXPECT_EQ(TableGetCurrentConfiguration(), shown) << "an undo step for nothing";
                continue;
            }
            ExpectCellIsEntry(column, field, *c.number, "typed");
            TableUndoStep();
            Settle();
            ExpectCellIsEntry(column, field, before, "undone");
            TableRedoStep();
            Settle();
            ExpectCellIsEntry(column, field, *c.number, "redone");

            const std::string path = files_ / "numbers.cfg";
            ASSERT_EQ(SaveSettings(path.c_str()), 1);
            ASSERT_EQ(LoadSettings(path.c_str()), 1) << Status();
            Settle();
            ExpectCellIsEntry(column, field, *c.number, "saved and loaded");
        }
    }
    EXPECT_EQ(numeric > 0, EDITION != EDITION_BASIC) << numeric << " numeric columns";
}

// A refused text waits for the operator: a click on another cell leaves it in
// its editor, which keeps the focus; mended, Return takes it.
TEST_F(TableNumbers, ARefusedNumberWaitsInItsEditorUntilMended) {
    if (EDITION == EDITION_BASIC) {
        GTEST_SKIP() << "no numeric column";
    }
    const int column = TableGetColumn("Meas. time [s]");
    ASSERT_GT(column, 0);
    const double before = Entry().measurementTime;
    const QPointer<QLineEdit> line = TypeOver(column, "177,5");
    ASSERT_FALSE(line.isNull());
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_TRUE(ExpectRefused(line, "177,5", "whole numbers only"));

    QTableView* view = View();
    QWidget* window = view_->PanelWidget(Gui.mainPanel);
    const QPoint alias =
        view->visualRect(view->model()->index(kRow - 1, TableGetColumn("Alias") - 1)).center();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      view->viewport()->mapTo(window, alias));
    ASSERT_TRUE(ExpectRefused(line, "177,5", "whole numbers only")) << "after a click elsewhere";
    EXPECT_EQ(Entry().measurementTime, before);

    QTest::keyClicks(line, "177");
    EXPECT_NE(line->palette().color(QPalette::Base), QColor(255, 220, 220)) << "mended, not marked";
    EXPECT_EQ(Note(line), "");
    QTest::keyClick(line, Qt::Key_Return);
    Settle();
    EXPECT_EQ(Entry().measurementTime, 177);
    EXPECT_NE(QApplication::focusWidget(), line);
}

// The panel's numeric field of 0 to 9 seconds: a number typed whole takes
// its range's nearest end beyond it, any other text is refused as a cell
// refuses it (it stays, marked, with its reason, until Escape gives the
// number before back); the field, the model and the saved file hold the
// same number.
TEST_F(TableNumbers, APanelNumberIsTakenWholeOrAtItsRangesNearestEnd) {
    auto* box =
        qobject_cast<QAbstractSpinBox*>(view_->ControlWidget(Gui.mainPanel, NUMERIC_EXTRA_S_TIME));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible() && box->isEnabled());
    const std::vector<Case> cases = {
        {"7", 7.0},
        {"12", 9.0},  // once the "2" was dropped: 1
        {"-3", 0.0},
        {" 4 ", 4.0},  //
        {"+2", 2.0},
        {"99999999999", std::nullopt},
        {"1e3", std::nullopt},
        {"7,5", std::nullopt},  // once 13 and 75, cut to 1 and 7
        {"3.5", std::nullopt},
        {"-", std::nullopt},  //
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        int before = -1;
        GetCtrlVal(Gui.mainPanel, NUMERIC_EXTRA_S_TIME, before);
        box->setFocus();
        box->selectAll();
        if (*c.typed == '\0') {
            QTest::keyClick(box, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(box, c.typed);
        }
        QTest::keyClick(box, Qt::Key_Return);
        Settle();
        if (!c.number) {
            auto* line = box->findChild<QLineEdit*>();
            EXPECT_EQ(box->text().toStdString(), c.typed) << "the refused text went";
            EXPECT_EQ(QApplication::focusWidget(), box) << "the field lost the focus";
            EXPECT_EQ(line->palette().color(QPalette::Base), QColor(255, 220, 220));
            EXPECT_NE(Note(line), "") << "no reason given";
            QTest::keyClick(box, Qt::Key_Escape);
            Settle();
            EXPECT_EQ(Note(line), "") << "the note stays";
        }
        const int expected = c.number ? static_cast<int>(*c.number) : before;
        int held = -1;
        GetCtrlVal(Gui.mainPanel, NUMERIC_EXTRA_S_TIME, held);
        EXPECT_EQ(held, expected);
        EXPECT_EQ(box->text().toStdString(), std::to_string(held)) << "the field shows";

        const std::string path = files_ / "field.cfg";
        ASSERT_EQ(SaveSettings(path.c_str()), 1);
        SetCtrlVal(Gui.mainPanel, NUMERIC_EXTRA_S_TIME, expected == 5 ? 6 : 5);
        ASSERT_EQ(LoadSettings(path.c_str()), 1) << Status();
        GetCtrlVal(Gui.mainPanel, NUMERIC_EXTRA_S_TIME, held);
        EXPECT_EQ(held, expected) << "saved and loaded";
    }
}
