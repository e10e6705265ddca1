// The main panel drawn by the Qt view offscreen after a connect to the demo
// instrument and during a retried failure, written as PNG files into the
// build folder (screenshots/<program>-connected.png and
// <program>-retry.png) to be looked at. What the eye would look for is
// checked too: the input overview in place of its placeholder, the port
// frames, the error with its Abort button.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Clock.h"
#include "DeviceActivation.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "QtView.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "Startup.h"
#include "TempFolder.h"
#include "TestEdition.h"
#include "Tools.h"
#include "UiView.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

QString ScreenshotFolder() {
    const char* build = std::getenv("ORVANE_TEST_BUILD_DIR");
    const QString folder = QString::fromLocal8Bit(build != nullptr ? build : ".") + "/screenshots";
    QDir().mkpath(folder);
    return folder;
}

std::string Demo() {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

QImage Shot(QtView& view, const QString& name) {
    view.Refresh();
    QCoreApplication::processEvents();
    QWidget* widget = view.PanelWidget(Gui.mainPanel);
    if (widget == nullptr) {
        return {};
    }
    const QImage image = widget->grab().toImage();
    image.save(ScreenshotFolder() + "/" + name + ".png");
    return image;
}

// Whether the picture of analyzer a, port p shows a frame of this colour
// along its top edge.
bool Framed(const QImage& image, int a, int p, const QColor& colour) {
    int picture = 0;
    AnalyzerPortToCtrlIds(a, p, nullptr, nullptr, &picture, nullptr);
    Rect rect;
    GetCtrlBoundingRect(Gui.mainPanel, picture, rect);
    for (int x = rect.left + 2; x < rect.left + rect.width - 2; ++x) {
        for (int y = rect.top; y < rect.top + 3; ++y) {
            if (image.pixelColor(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

// The address the next connect goes to, as the operator typed it.
void Target(const std::string& address) {
    SetCtrlVal(Gui.mainPanel, TEXT_QVX_IP, address);
    Qvx.agentAddress = address;
    Qvx.community = "private";
}

// The first analyzer with a usable first port.
int FirstUsableAnalyzer() {
    for (int a = 0; a < Qvx.analyzerCount; ++a) {
        if (Qvx.analyzers[static_cast<std::size_t>(a)].ports[0].usable == 1) {
            return a;
        }
    }
    return -1;
}

}  // namespace

TEST(ActivationScreenshots, ConnectedToTheDemoAndRetryingAFailure) {
    TempFolder registry;
    setenv("ORVANE_REGISTRY", registry.path().c_str(), 1);
    static int argc = 1;
    static std::string name = TestProgramName();
    static char* argv[] = {name.data(), nullptr};
    QtView view(argc, argv);
    AttachUserInterfaceView(&view);
    ASSERT_EQ(StartUpProgram(argc, argv), 0);
    const QString program = QString::fromStdString(TestProgramName());

    // An error while connecting: the status line and the Abort button.
    Target("127.0.0.256");
    ASSERT_EQ(StartActivateConfigurationTable(1), 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int abortShown = 0;
    while (abortShown == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        GetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, abortShown);
    }
    ASSERT_EQ(abortShown, 1);
    Shot(view, program + "-retry");
    EXPECT_TRUE(view.ControlWidget(Gui.mainPanel, BUTTON_SNMP_ERROR)->isVisible());
    EndDeviceActivation(static_cast<int>(30000 / ClockScale()));

    {
        QvxSim sim(Demo());
        Target(sim.Address());
        ActivateConfigurationTable(1);
    }
    ASSERT_TRUE(Main.state == STATE_CONFIGURING || Main.state == STATE_READY);
    const QImage connected = Shot(view, program + "-connected");
    EXPECT_EQ(connected.size(), QSize(1000, 710));
    EXPECT_FALSE(view.ControlWidget(Gui.mainPanel, TEXT_NO_RF)->isVisible());
    EXPECT_TRUE(view.ControlWidget(Gui.mainPanel, PICTURE_PORT_11)->isVisible());
    const int usable = FirstUsableAnalyzer();
    ASSERT_GE(usable, 0);
    if (EDITION == EDITION_IP) {
        // No IP input is transcoded to it yet ("X"): light yellow.
        EXPECT_TRUE(Framed(connected, usable, 0, QColor(255, 255, 100)));
    }

    TearDownProgram();
    view.Refresh();
    AttachUserInterfaceView(nullptr);
    unsetenv("ORVANE_REGISTRY");
}
