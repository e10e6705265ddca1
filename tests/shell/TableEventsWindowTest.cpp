// The table's events through the real window, offscreen: a cell typed into
// with the keyboard is checked and recorded, and a mouse click on an
// "Active period" cell opens the active-period editor's window on it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <string>

#include "ApeControl.h"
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
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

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

}  // namespace

TEST(TableEventsWindow, ATypedCellIsRecordedAndAnActivePeriodClickOpensTheEditor) {
    TempFolder registry;
    setenv("ORVANE_REGISTRY", registry.path().c_str(), 1);
    static int argc = 1;
    static std::string name = TestProgramName();
    static char* argv[] = {name.data(), nullptr};
    QtView view(argc, argv);
    AttachUserInterfaceView(&view);
    ASSERT_EQ(StartUpProgram(argc, argv), 0);

    // An instrument of two analyzers as a connect leaves it, with a table of
    // three entries.
    Qvx.agentAddress = "127.0.0.2";
    Qvx.community = "private";
    Qvx.analyzerCount = 2;
    for (int a = 0; a < 2; ++a) {
        Analyzer& analyzer = Qvx.analyzers[static_cast<std::size_t>(a)];
        analyzer.portCount = 4;
        for (AnalyzerPort& port : analyzer.ports) {
            port.usable = 1;
            port.capability.fill(1);
            port.type = 2;
        }
    }
    Qvx.monitorConfigurations = {{"Default", {}}};
    Main.state = STATE_CONFIGURING;
    SetConfigurationListToTable({}, 0);
    SetConfigurationListToTable(ValidEntries::Valid(3), 0);
    TableAddUndoRedoStep(0);
    CheckTable();

    view.Refresh();
    QWidget* window = view.PanelWidget(Gui.mainPanel);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* table = qobject_cast<QTableView*>(view.ControlWidget(Gui.mainPanel, TABLE_CONFIGURATION));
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
    EXPECT_TRUE(QTest::qWaitFor([] { return ShownAlias(1) == "typed"; }, 5000));
    EXPECT_EQ(ShownAlias(0), "entry1");

    // A click on the "Active period" button of row 3, as the window system
    // delivers it.
    const int period = TableGetColumn("Active period");
    const QPoint cell = table->visualRect(table->model()->index(2, period - 1)).center();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      table->viewport()->mapTo(window, cell));
    ASSERT_TRUE(QTest::qWaitFor([] { return Table.panel == Gui.apePanel; }, 5000));
    view.Refresh();
    QWidget* apeWindow = view.PanelWidget(Gui.apePanel);
    ASSERT_NE(apeWindow, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(apeWindow));
    EXPECT_FALSE(window->isVisible()) << "the editor takes the main panel's place";
    auto* apeTable = qobject_cast<QTableView*>(view.ControlWidget(Gui.apePanel, Table.control));
    ASSERT_NE(apeTable, nullptr);
    ASSERT_GE(Ape.selectedRow, 1);
    EXPECT_EQ(apeTable->model()->index(Ape.selectedRow - 1, alias - 1).data().toString(), "entry3");

    TableClearUndoRedoSteps();
    TearDownProgram();
    view.Refresh();
    AttachUserInterfaceView(nullptr);
    Qvx = QvxInstrument{};
    Main.state = STATE_NO_DEVICE;
    unsetenv("ORVANE_REGISTRY");
}
