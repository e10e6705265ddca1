// The alias tool tip of the measurement table through the real window,
// offscreen: it shows while the pointer lies over an alias, and goes however
// the pointer leaves the alias: in one move onto another control, down the
// column past the table's edge in small steps, out of the window as the
// window system tells it, or onto a field whose own tool tip then shows.
// One tool tip at a time, the program's and the toolkit's together.

#include <gtest/gtest.h>

#include <qpa/qwindowsysteminterface.h>
#include <QApplication>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "CheckedTableFixture.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "MeasureRecord.h"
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
#include "WindowEvidence.h"
#include "WindowSuite.h"
#include "gui.h"

namespace {

struct ValidEntries : CheckedTable {
    using CheckedTable::Valid;
};

bool ProgramTipShows() {
    int visible = 0;
    GetCtrlAttribute(Gui.mainPanel, TEXTMSG_TOOLTIP, CtrlAttr::Visible, visible);
    return visible == 1;
}

class AliasTipWindow : public WindowSuite {
  protected:
    // The measurement table, as the cycles show it; the
    // program's tool tips need no instrument.
    void SetUp() override {
        ASSERT_EQ(StartUpProgram(ProgramArgc(), ProgramArgv()), 0);
        CheckedTable::TwoAnalyzerInstrument();
        Qvx.monitorConfigurations = {{"Default", {}}};
        Main.state = STATE_CONFIGURING;
        // Rows down to the table's bottom edge and beyond.
        ConfigurationList entries = ValidEntries::Valid(30);
        SetConfigurationListToTable(entries, 0);
        TableAddUndoRedoStep(0);
        CheckTable();
        Main.state = STATE_RUNNING;
        ChangeToMeasurementTable();
        view_->Refresh();
        window_ = view_->PanelWidget(Gui.mainPanel);
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(WaitForWindowExposed(window_));
        table_ =
            qobject_cast<QTableView*>(view_->ControlWidget(Gui.mainPanel, TABLE_CONFIGURATION));
        ASSERT_NE(table_, nullptr);
    }
    void TearDown() override {
        SetCtrlAttribute(Gui.mainPanel, TEXTMSG_TOOLTIP, CtrlAttr::Visible, 0);
        Measure.tooltipRow = 0;
        QToolTip::hideText();
        TableClearUndoRedoSteps();
        TearDownProgram();
        view_->Refresh();
        Qvx = QvxInstrument{};
        Main.state = STATE_NO_DEVICE;
    }

    // A point of a widget in the main window's coordinates.
    QPoint InWindow(QWidget* widget, QPoint at) const { return widget->mapTo(window_, at); }
    QPoint AliasCell(int row) const {
        const int alias = TableGetColumn("Alias");
        return InWindow(table_->viewport(),
                        table_->visualRect(table_->model()->index(row - 1, alias - 1)).center());
    }
    void MoveTo(QPoint at) { QTest::mouseMove(window_->windowHandle(), at); }
    // The pointer onto the alias of row 1 until its tool tip shows there. A
    // move to where the pointer stands goes nowhere: each try is a pixel
    // from the last.
    bool ShowTip() {
        const QPoint at = AliasCell(1);
        int tries = 0;
        return WaitForState(
            [&] {
                if (ProgramTipShows() && Measure.tooltipRow == 1) {
                    return true;
                }
                if (tries++ % 20 == 0) {
                    MoveTo(at + QPoint((tries / 20) % 2, 0));
                }
                return false;
            },
            10000);
    }

    QWidget* window_ = nullptr;
    QTableView* table_ = nullptr;
};

}  // namespace

TEST_F(AliasTipWindow, TheTipGoesHoweverThePointerLeavesTheAlias) {
    struct Way {
        const char* what;
        std::function<void()> leave;
    };
    const Way ways[] = {
        {"in one move into the status bar",
         [this] {
             QWidget* status = view_->ControlWidget(Gui.mainPanel, TEXT_STATUS);
             ASSERT_NE(status, nullptr);
             MoveTo(InWindow(status, status->rect().center()));
         }},
        {"down the Alias column past the table's bottom edge in 10-pixel steps",
         [this] {
             const QPoint start = AliasCell(1);
             const int bottom = InWindow(table_, QPoint(0, table_->height())).y();
             for (QPoint at = start + QPoint(0, 10); at.y() < bottom + 30; at += QPoint(0, 10)) {
                 MoveTo(at);
                 QTest::qWait(5);
             }
         }},
        {"out of the window",
         [this] {
             QWindowSystemInterface::handleLeaveEvent<QWindowSystemInterface::SynchronousDelivery>(
                 window_->windowHandle());
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_TRUE(ShowTip());
        view_->Refresh();
        way.leave();
        EXPECT_TRUE(WaitForState(
            [] {
                QWidget* tip = view_->ControlWidget(Gui.mainPanel, TEXTMSG_TOOLTIP);
                return !ProgramTipShows() && tip != nullptr && !tip->isVisible();
            },
            5000))
            << "the tip stays after the pointer left " << way.what;
        EXPECT_EQ(Measure.tooltipRow, 0);
        // Back to the panel's empty corner, away from the table.
        MoveTo(QPoint(window_->width() - 3, 3));
    }
}

// The instrument address field's own tool tip shows only once the alias's
// is gone, and the alias's never comes back over it.
TEST_F(AliasTipWindow, AFieldsOwnTipShowsAlone) {
    QWidget* field = view_->ControlWidget(Gui.mainPanel, TEXT_QVX_IP);
    ASSERT_NE(field, nullptr);
    ASSERT_FALSE(field->toolTip().isEmpty());
    ASSERT_TRUE(ShowTip());
    MoveTo(InWindow(field, field->rect().center()));
    bool together = false;
    EXPECT_TRUE(WaitForState(
        [&] {
            QCoreApplication::processEvents();
            if (QToolTip::isVisible() && QToolTip::text() == field->toolTip()) {
                QWidget* tip = view_->ControlWidget(Gui.mainPanel, TEXTMSG_TOOLTIP);
                together = ProgramTipShows() || (tip != nullptr && tip->isVisible());
                return true;
            }
            return false;
        },
        10000))
        << "the field's own tool tip never showed";
    EXPECT_FALSE(together) << "the alias's tool tip stayed beside the field's";
}
