// The table's events through the real window, offscreen: a cell typed into
// with the keyboard is checked and recorded, a mouse click on an "Active
// period" cell opens the active-period editor's window on it, and there a
// click on an alias label of the week graph selects that alias's entry,
// however quickly the click follows the pointer's arrival.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QRect>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ActivePeriod.h"
#include "ApeControl.h"
#include "ApeGraph.h"
#include "CheckedTableFixture.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "QtView.h"
#include "QvxControl.h"
#include "Startup.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "TempFolder.h"
#include "TestEdition.h"
#include "UiGraph.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"
#include "WindowEvidence.h"
#include "WindowSuite.h"
#include "ape.h"
#include "gui.h"

namespace {

using namespace ApePanel;

// Entries that pass every check, as the table tests make them.
struct ValidEntries : CheckedTable {
    using CheckedTable::Valid;
};

std::string ShownAlias(int index) {
    const ConfigurationList* current = TableGetLastUndoRedoStep();
    return current != nullptr && current->size() > static_cast<std::size_t>(index)
               ? (*current)[static_cast<std::size_t>(index)].alias
               : std::string();
}

// The plot area of the editor's week graph, in the graph's coordinates.
QRect PlotArea() {
    int top = 0;
    int left = 0;
    int height = 0;
    int width = 0;
    GetCtrlAttribute(Gui.apePanel, GRAPH, CtrlAttr::PlotAreaTop, top);
    GetCtrlAttribute(Gui.apePanel, GRAPH, CtrlAttr::PlotAreaLeft, left);
    GetCtrlAttribute(Gui.apePanel, GRAPH, CtrlAttr::PlotAreaHeight, height);
    GetCtrlAttribute(Gui.apePanel, GRAPH, CtrlAttr::PlotAreaWidth, width);
    return QRect(left, top, width, height);
}

class TableEventsWindow : public WindowSuite {
  protected:
    // The program with an instrument of two analyzers as a connect leaves
    // it, and a table of these entries.
    void SetUp() override {
        ASSERT_EQ(StartUpProgram(ProgramArgc(), ProgramArgv()), 0);
        CheckedTable::TwoAnalyzerInstrument();
        Qvx.monitorConfigurations = {{"Default", {}}};
        Main.state = STATE_CONFIGURING;
    }
    void TearDown() override {
        TableClearUndoRedoSteps();
        TearDownProgram();
        view_->Refresh();
        Qvx = QvxInstrument{};
        Main.state = STATE_NO_DEVICE;
    }

    static void Show(ConfigurationList entries) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].row = static_cast<int>(i) + 1;
        }
        SetConfigurationListToTable({}, 0);
        SetConfigurationListToTable(entries, 0);
        TableAddUndoRedoStep(0);
        CheckTable();
        view_->Refresh();
        ASSERT_TRUE(WaitForWindowExposed(MainWindow()));
    }
    static QWidget* MainWindow() { return view_->PanelWidget(Gui.mainPanel); }
    static QTableView* MainTable() {
        return qobject_cast<QTableView*>(view_->ControlWidget(Gui.mainPanel, TABLE_CONFIGURATION));
    }
    // A left or right click at a point of a widget of the panel's window, as
    // the window system delivers it.
    static void ClickAt(int panel, QWidget* widget, QPoint at, Qt::MouseButton button) {
        view_->Refresh();
        QWidget* window = view_->PanelWidget(panel);
        QTest::mouseClick(window->windowHandle(), button, {}, widget->mapTo(window, at));
    }
    // A click on the "Active period" button of a row of the main table.
    static void ClickActivePeriod(int row) {
        QTableView* table = MainTable();
        const int period = TableGetColumn("Active period");
        const QPoint cell = table->visualRect(table->model()->index(row - 1, period - 1)).center();
        ClickAt(Gui.mainPanel, table->viewport(), cell, Qt::LeftButton);
    }
};

ConfigurationEntry OnA1P1(const std::string& alias, const std::string& period, double frequency) {
    ConfigurationEntry entry = ValidEntries::Valid(1).front();
    entry.alias = alias;
    entry.activePeriod = period;
    StringToAps(period, &entry.aps);
    entry.frequency = frequency;
    return entry;
}

}  // namespace

TEST_F(TableEventsWindow, ATypedCellIsRecordedAndAnActivePeriodClickOpensTheEditor) {
    Show(ValidEntries::Valid(3));
    QWidget* window = MainWindow();
    QTableView* table = MainTable();
    ASSERT_NE(table, nullptr);

    // The alias of row 2 typed in and confirmed with Return.
    const int alias = TableGetColumn("Alias");
    table->setCurrentIndex(table->model()->index(1, alias - 1));
    table->edit(table->currentIndex());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "typed");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(WaitForState([] { return ShownAlias(1) == "typed"; }, 5000));
    EXPECT_EQ(ShownAlias(0), "entry1");

    // A click on the "Active period" button of row 3, as the window system
    // delivers it.
    ClickActivePeriod(3);
    ASSERT_TRUE(WaitForState([] { return Table.panel == Gui.apePanel; }, 5000));
    view_->Refresh();
    QWidget* apeWindow = view_->PanelWidget(Gui.apePanel);
    ASSERT_NE(apeWindow, nullptr);
    EXPECT_TRUE(WaitForWindowExposed(apeWindow));
    EXPECT_FALSE(window->isVisible()) << "the editor takes the main panel's place";
    auto* apeTable = qobject_cast<QTableView*>(view_->ControlWidget(Gui.apePanel, Table.control));
    ASSERT_NE(apeTable, nullptr);
    ASSERT_GE(Ape.selectedRow, 1);
    EXPECT_EQ(apeTable->model()->index(Ape.selectedRow - 1, alias - 1).data().toString(), "entry3");
}

// A right click on the week graph labels the aliases of the entries under
// the pointer; a left click on a label selects that alias's entry, also
// where the label lies over the periods of other entries, which a click on
// the graph there would select in turn.
TEST_F(TableEventsWindow, AClickOnAnAliasLabelSelectsThatAliasesEntry) {
    Show({OnA1P1("all week", "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59", 474.0),
          OnA1P1("thursday", "Th 05:00-07:00", 482.0),
          OnA1P1("whole week", "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59", 490.0)});
    ClickActivePeriod(1);
    ASSERT_TRUE(WaitForState([] { return Table.panel == Gui.apePanel; }, 5000));
    ASSERT_TRUE(WaitForWindowExposed(view_->PanelWidget(Gui.apePanel)));
    WaitForApeDraw();
    ASSERT_EQ(Ape.selectedRow, 1) << "all week";
    QWidget* graph = view_->ControlWidget(Gui.apePanel, GRAPH);
    ASSERT_NE(graph, nullptr);
    const QRect plot = PlotArea();

    // Thursday, 06:00: the three entries are active there.
    const QPoint thursday(plot.left() + plot.width() / 4,
                          plot.top() + static_cast<int>((7.5 - 4.0) / 7.0 * plot.height()));
    ClickAt(Gui.apePanel, graph, thursday, Qt::RightButton);
    ASSERT_TRUE(WaitForState(
        [] {
            int labels = 0;
            GetNumGraphAnnotations(Gui.apePanel, GRAPH, labels);
            return labels == 3;
        },
        5000));
    std::string caption;
    GetAnnotationAttribute(Gui.apePanel, GRAPH, 2, AnnotationAttr::Caption, caption);
    ASSERT_EQ(caption, "thursday");
    int xOffset = 0;
    int yOffset = 0;
    GetAnnotationAttribute(Gui.apePanel, GRAPH, 2, AnnotationAttr::XOffset, xOffset);
    GetAnnotationAttribute(Gui.apePanel, GRAPH, 2, AnnotationAttr::YOffset, yOffset);
    view_->Refresh();
    QCoreApplication::processEvents();
    // Inside the label, which the view draws from the plot area's corner.
    const QPoint label(plot.left() + xOffset + 4, plot.top() + yOffset + 5);
    Rect bounds;
    GetCtrlBoundingRect(Gui.apePanel, GRAPH, bounds);
    double hours = 0.0;
    double day = 0.0;
    ASSERT_EQ(GetGraphCoordsFromPoint(Gui.apePanel, GRAPH,
                                      MakePoint(bounds.left + label.x(), bounds.top + label.y()),
                                      hours, day),
              1);
    ASSERT_GT(day, 6.5) << "the label lies over Monday, where the other two are active";

    ClickAt(Gui.apePanel, graph, label, Qt::LeftButton);
    ASSERT_TRUE(WaitForState(
        [] {
            int labels = 0;
            GetNumGraphAnnotations(Gui.apePanel, GRAPH, labels);
            return labels == 0;
        },
        5000))
        << "the click selected nothing";
    WaitForApeDraw();
    std::string selected;
    GetTableCellVal(Table.panel, Table.control, MakePoint(TableGetColumn("Alias"), Ape.selectedRow),
                    selected);
    EXPECT_EQ(selected, "thursday");
}

namespace {

// How the pointer reaches a label: in small steps, as a hand moves it, or
// in one jump.
enum class Arrival { Steps, Jump };

struct LabelClick {
    Arrival arrival;
    int restMs;  // from the pointer's arrival to the press
};

std::string Describe(const LabelClick& c) {
    return std::string(c.arrival == Arrival::Steps ? "in steps" : "in one jump") + ", pressed " +
           std::to_string(c.restMs) + " ms after arriving";
}

// The row of the table in use that holds this alias; 0 for none.
int RowOf(const std::string& alias) {
    for (int row = 1; row <= Table.rows; ++row) {
        std::string text;
        GetTableCellVal(Table.panel, Table.control, MakePoint(TableGetColumn("Alias"), row), text);
        if (text == alias) {
            return row;
        }
    }
    return 0;
}

std::string SelectedAlias() {
    std::string alias;
    GetTableCellVal(Table.panel, Table.control, MakePoint(TableGetColumn("Alias"), Ape.selectedRow),
                    alias);
    return alias;
}

int Labels() {
    int labels = 0;
    GetNumGraphAnnotations(Gui.apePanel, GRAPH, labels);
    return labels;
}

}  // namespace

// A label lies over the selected entry's window, where a press starts a drag
// of the window, and over another entry, which a click on the graph there
// would select. A quick click on the label selects the label's entry and
// leaves the selected one's window where it was, however the pointer came
// and however soon the press followed its arrival: at once (before the
// program has seen the pointer arrive), or after 0.15 or 0.3 s.
TEST_F(TableEventsWindow, AQuickClickOnALabelSelectsTheLabelsEntryAndMovesNothing) {
    const LabelClick cases[] = {{Arrival::Steps, 0}, {Arrival::Steps, 150}, {Arrival::Steps, 300},
                                {Arrival::Jump, 0},  {Arrival::Jump, 150},  {Arrival::Jump, 300}};
    for (const LabelClick& c : cases) {
        SCOPED_TRACE(Describe(c));
        Show({OnA1P1("selected", "Mo,Tu,We,Th,Fr,Sa,Su 08:00-14:59", 474.0),
              OnA1P1("labelled", "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59", 482.0),
              OnA1P1("beneath", "Mo 09:00-12:00", 490.0)});
        ClickActivePeriod(RowOf("selected"));
        ASSERT_TRUE(WaitForState([] { return Table.panel == Gui.apePanel; }, 5000));
        QWidget* apeWindow = view_->PanelWidget(Gui.apePanel);
        ASSERT_TRUE(WaitForWindowExposed(apeWindow));
        WaitForApeDraw();
        ASSERT_EQ(SelectedAlias(), "selected");
        QWidget* graph = view_->ControlWidget(Gui.apePanel, GRAPH);
        ASSERT_NE(graph, nullptr);
        const QRect plot = PlotArea();
        QWindow* window = apeWindow->windowHandle();
        // Monday 07:00, before the selected window: "labelled" alone is
        // labelled, to the right of the pointer, over the selected window.
        const QPoint monday = graph->mapTo(
            apeWindow, QPoint(plot.left() + plot.width() * 7 / 24,
                              plot.top() + static_cast<int>((7.5 - 7.0) / 7.0 * plot.height())));
        QTest::mouseMove(window, monday);
        QTest::mouseClick(window, Qt::RightButton, {}, monday);
        ASSERT_TRUE(WaitForState([] { return Labels() == 1; }, 5000));
        int xOffset = 0;
        int yOffset = 0;
        GetAnnotationAttribute(Gui.apePanel, GRAPH, 1, AnnotationAttr::XOffset, xOffset);
        GetAnnotationAttribute(Gui.apePanel, GRAPH, 1, AnnotationAttr::YOffset, yOffset);
        view_->Refresh();
        const QPoint label =
            graph->mapTo(apeWindow, QPoint(plot.left() + xOffset + 30, plot.top() + yOffset + 6));
        double hours = 0.0;
        double day = 0.0;
        ASSERT_EQ(GetGraphCoordsFromPoint(Gui.apePanel, GRAPH, MakePoint(label.x(), label.y()),
                                          hours, day),
                  1);
        ASSERT_GT(hours, 9.0) << "the label lies where all three entries are active";
        ASSERT_LT(hours, 12.0);

        // A hand's steps of four pixels, some hundred a second.
        std::vector<QPoint> path;
        if (c.arrival == Arrival::Steps) {
            for (QPoint at = monday; at != label;) {
                const QPoint d = label - at;
                at += QPoint(std::clamp(d.x(), -4, 4), std::clamp(d.y(), -4, 4));
                path.push_back(at);
            }
        } else {
            path.push_back(label);
        }
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            QTest::mouseMove(window, path[i]);
            QTest::qWait(8);
        }
        if (c.restMs == 0) {
            // The arrival and the press reach the window together, as from
            // a busy X server: nothing runs between them.
            qt_handleMouseEvent(window, label, window->mapToGlobal(label), Qt::NoButton,
                                Qt::NoButton, QEvent::MouseMove, {}, 0);
        } else {
            QTest::mouseMove(window, label);
            QTest::qWait(c.restMs);
        }
        QTest::mousePress(window, Qt::LeftButton, {}, label);
        QTest::qWait(60);
        QTest::mouseRelease(window, Qt::LeftButton, {}, label);
        EXPECT_TRUE(WaitForState([] { return SelectedAlias() == "labelled"; }, 5000))
            << "selected: " << SelectedAlias();
        WaitForApeDraw();
        std::string period;
        GetTableCellVal(Table.panel, Table.control,
                        MakePoint(TableGetColumn("Active period"), RowOf("selected")), period);
        EXPECT_EQ(period, "Mo,Tu,We,Th,Fr,Sa,Su 08:00-14:59");
        // The next case opens the editor afresh, its pointer away from it.
        QTest::mouseMove(window, QPoint(2, apeWindow->height() - 2));
        TearDown();
        SetUp();
    }
}
