// The active-period editor as the operator sees it with a week of entries:
// opened on one input whose entries overlap, two of them on the same
// channel (a conflict), one selected, three at once on one Monday morning. Drawn by the Qt view
// offscreen and written as screenshots/<program>-ape-week.png into the build folder.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <string>

#include "ActivePeriod.h"
#include "ApeControl.h"
#include "ApeEditor.h"
#include "ApeEditorPanels.h"
#include "ApeGraph.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "PanelResources.h"
#include "ProgressControl.h"
#include "QtView.h"
#include "QvxControl.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "TestEdition.h"
#include "UiResponder.h"
#include "UiView.h"
#include "UserInterface.h"
#include "ape.h"
#include "gui.h"

namespace {

ConfigurationEntry Entry(const std::string& alias, const std::string& period, double frequency) {
    ConfigurationEntry entry;
    entry.alias = alias;
    entry.input = "A1 P1";
    entry.activePeriod = period;
    StringToAps(period, &entry.aps);
    entry.measurementTime = 20;
    entry.frequency = frequency;
    return entry;
}

int CountPixels(const QImage& image, QRgb colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixel(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

TEST(ApeScreenshot, AWeekOfEntriesWithAConflict) {
    static int argc = 1;
    static std::string name = TestProgramName();
    static char* argv[] = {name.data(), nullptr};
    QtView view(argc, argv);
    AttachUserInterfaceView(&view);
    RegisterOrvanePanelResources();
    LoadApeEditorPanels(1);
    if (HasFatalFailure()) {
        return;
    }

    ConfigurationList week = {Entry("Morning news", "Mo,Tu,We,Th,Fr 06:00-09:00", 474.0),
                              Entry("Sport", "Mo,We,Fr 08:00-12:00", 474.0),
                              Entry("Weekend", "Sa,Su 07:00-20:00", 506.0),
                              Entry("Night", "Mo,Tu,We,Th,Fr,Sa,Su 22:00-23:59", 538.0),
                              Entry("Lunch", "Tu,Th 11:30-14:15", 506.0),
                              Entry("Markets", "Mo 08:30-08:45", 506.0)};
    for (std::size_t i = 0; i < week.size(); ++i) {
        week[i].row = static_cast<int>(i) + 1;
    }
    SetConfigurationListToTable(week, 0);
    TableAddUndoRedoStep(0);
    Ape.selectedRow = 2;  // Sport: a conflict with the news on three mornings
    StartApe();
    SetApeRow();
    WaitForApeDraw();

    view.Refresh();
    QCoreApplication::processEvents();
    QWidget* panel = view.PanelWidget(Gui.apePanel);
    ASSERT_NE(panel, nullptr);
    const QImage image = panel->grab().toImage();
    const char* build = std::getenv("ORVANE_TEST_BUILD_DIR");
    const QString folder = QString::fromLocal8Bit(build != nullptr ? build : ".") + "/screenshots";
    QDir().mkpath(folder);
    EXPECT_TRUE(
        image.save(folder + "/" + QString::fromStdString(TestProgramName()) + "-ape-week.png"));
    EXPECT_EQ(image.size(), QSize(1000, 710));
    // The selected entry's conflict minutes are drawn in their own orange.
    EXPECT_GT(CountPixels(image, qRgb(255, 220, 150)), 100);

    WaitForApeDraw();
    DiscardPanel(Gui.apePanel);
    DiscardPanel(Gui.mainPanel);
    view.Refresh();
    AttachUserInterfaceView(nullptr);
}
