// The operator's main road through the real window (the Qt view offscreen,
// real widget events): connect, run for two passes, pause, continue, stop,
// and the window closed, which quits. Writes screenshots/<program>-ready.png,
// <program>-running.png and <program>-paused.png into the build folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CycleResults.h"
#include "DeviceActivation.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "QtView.h"
#include "QvxSim.h"
#include "Startup.h"
#include "TempFolder.h"
#include "TestEdition.h"
#include "UiView.h"
#include "UserInterface.h"
#include "WindowEvidence.h"
#include "gui.h"

namespace {

// ORVANE_TEST_BUILD_DIR picks the build folder; when it is unset, the screenshots go below the
// working directory. mkpath creates missing parents too and accepts a folder that already exists,
// so each shot can call this again.
QString ScreenshotFolder() {
    const char* build = std::getenv("ORVANE_TEST_BUILD_DIR");
    const QString folder = QString::fromLocal8Bit(build != nullptr ? build : ".") + "/screenshots";
    QDir().mkpath(folder);
    return folder;
}

// Only the DVB-S edition gets its own standard here; every other edition is simulated with DVBT2
// ports.
const char* Capability() {
    return EDITION == EDITION_DVB_S ? "DVBS" : "DVBT2";
}

// Two analyzers of two ports of the edition's standard.
std::string Scenario() {
    using nlohmann::json;
    json port = {{"capability", {Capability()}}, {"behaviour", {{"ledDelay", 0}}}};
    json analyzer = {{"ports", json::array({port, port})}};
    json scenario = {{"analyzers", json::array({analyzer, analyzer})},
                     {"monitoringConfigurations", json::array({{{"name", "Default"}}})}};
    return scenario.dump();
}

// Keeps only a reference to the view, so the view must outlive it. Gui.mainPanel is read afresh on
// each call.
class Window {
  public:
    explicit Window(QtView& view) : view_(view) {}

    // Refreshes before the lookup, so that a caller judges visibility and enabling after the
    // latest changes, not before them.
    QWidget* Control(int control) const {
        view_.Refresh();
        return view_.ControlWidget(Gui.mainPanel, control);
    }
    // A left click on the control's widget, as the window system gives it.
    void Click(int control) const {
        // A failed ASSERT returns from Click alone, not from the test. The failure is recorded
        // with the control's number, and the test goes on to its next wait or check.
        QWidget* widget = Control(control);
        ASSERT_NE(widget, nullptr) << control;
        ASSERT_TRUE(widget->isVisible() && widget->isEnabled()) << control;
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    // Runs the window (and so the callbacks) until done() holds.
    static bool Until(const std::function<bool()>& done, int ms = 30000,
                      std::source_location where = std::source_location::current()) {
        // The default argument is evaluated at the call, so the location handed on is that of the
        // waiting line in the test, not of this helper.
        return WaitForState(done, ms, where);
    }
    // Lets pending events run after the refresh, so that layout and repaint requests are handled
    // before the panel is grabbed.
    QImage Shot(const QString& name) const {
        view_.Refresh();
        QCoreApplication::processEvents();
        const QImage image = view_.PanelWidget(Gui.mainPanel)->grab().toImage();
        // The program's name leads the file name, so test programs sharing the build folder keep
        // their shots apart.
        image.save(ScreenshotFolder() + "/" + QString::fromStdString(TestProgramName()) + "-" +
                   name + ".png");
        return image;
    }
    // The label the panel gives the control.
    static std::string Label(int control) {
        std::string label;
        GetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::LabelText, label);
        return label;
    }

  private:
    QtView& view_;
};

}  // namespace

TEST(MainRoadWindow, ConnectRunPauseContinueStopAndClose) {
    // The folders and the simulator are declared before the view, so they are destroyed after it.
    TempFolder registry;
    TempFolder output;
    QvxSim sim(Scenario());
    // Both variables are set before StartUpProgram, so that they are in place for anything it
    // reads from the environment.
    setenv("ORVANE_REGISTRY", registry.path().c_str(), 1);
    setenv("ORVANE_INSTRUMENT_ADDRESS", sim.Address().c_str(), 1);
    // Static, because a QApplication refers to argc and argv for its whole life instead of copying
    // them.
    static int argc = 1;
    static std::string name = TestProgramName();
    static char* argv[] = {name.data(), nullptr};
    QtView view(argc, argv);
    AttachUserInterfaceView(&view);
    ASSERT_EQ(StartUpProgram(argc, argv), 0);
    // Installed before the first connect, so that the recovery statuses checked below are recorded
    // from the start.
    MeasureHooks.setRecoverAfterRebootStatus = RecordRecoverStatus;
    Io.measurementFolder.Set(output.path());
    Window window(view);
    view.Refresh();
    ASSERT_NE(view.PanelWidget(Gui.mainPanel), nullptr);
    ASSERT_TRUE(WaitForWindowExposed(view.PanelWidget(Gui.mainPanel)));

    window.Click(PICTUREBUTTON_SET_QVX);
    // Both conditions are needed: an activation that ends without reaching STATE_READY must run
    // into the timeout, not pass.
    ASSERT_TRUE(
        Window::Until([] { return DeviceActivationRunning() == 0 && Main.state == STATE_READY; }));
    window.Shot("ready");
    EXPECT_EQ(Window::Label(PICTUREBUTTON_RUN), "Run cycles");

    auto* logging = qobject_cast<QCheckBox*>(window.Control(CHECK_LOGGING));
    ASSERT_NE(logging, nullptr);
    // A click toggles the box, so one that is already checked is left alone; clicking it would
    // switch logging off.
    if (!logging->isChecked()) {
        window.Click(CHECK_LOGGING);
    }
    ASSERT_TRUE(Window::Until([] { return Io.loggingEnabled == 1; }));

    window.Click(PICTUREBUTTON_RUN);
    ASSERT_TRUE(Window::Until([&] { return ReadMeasureFiles(output.path()).data >= 2; }));
    EXPECT_EQ(Main.state, STATE_RUNNING);
    window.Shot("running");
    EXPECT_EQ(Window::Label(PICTUREBUTTON_RUN), "Stop cycles");

    window.Click(PICTUREBUTTON_PAUSE);
    // Waits for the busy flag as well as the state, so that the shot and the next click meet a
    // settled window.
    ASSERT_TRUE(Window::Until([] { return Main.state == STATE_PAUSED && Gui.busyTsv.Get() == 0; }));
    window.Shot("paused");
    EXPECT_EQ(Window::Label(PICTUREBUTTON_PAUSE), "Continue cycles");
    // Run is disabled while paused, so the road to Stop leads through Continue.
    EXPECT_FALSE(window.Control(PICTUREBUTTON_RUN)->isEnabled());

    // Counted while paused, so a higher count proves that Continue measured again: with 3 lines
    // here, the wait ends at 4 or more.
    const int beforeContinue = ReadMeasureFiles(output.path()).data;
    window.Click(PICTUREBUTTON_PAUSE);
    ASSERT_TRUE(Window::Until([&] {
        return Main.state == STATE_RUNNING && ReadMeasureFiles(output.path()).data > beforeContinue;
    }));
    EXPECT_EQ(Window::Label(PICTUREBUTTON_PAUSE), "Pause cycles");

    window.Click(PICTUREBUTTON_RUN);
    ASSERT_TRUE(
        Window::Until([] { return Main.state == STATE_STOPPED && Gui.busyTsv.Get() == 0; }));
    EXPECT_EQ(Window::Label(PICTUREBUTTON_RUN), "Restart cycles");
    // The baseline for the end of the test: quitting may neither add nor lose a data line.
    const int linesStopped = ReadMeasureFiles(output.path()).data;

    // Asserted first, because back() on an empty list is undefined.
    ASSERT_FALSE(RecoverStatuses().empty());
    // Stopped cycles are restored paused after a reboot.
    EXPECT_EQ(RecoverStatuses().back(), 2);

    // Closing the window is the quit: Yes to ending the stopped cycles, No
    // to saving the connect's unsaved table. The event loop returns, the
    // cycles have ended with their files whole, and so has their recovery.
    std::vector<std::string> asked;
    // A modal message box runs its own event loop and holds up the code that opened it, so the
    // answers have to come from a timer, which still fires inside that loop.
    QTimer answers;
    QObject::connect(&answers, &QTimer::timeout, [&asked] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box != nullptr && box->isVisible() && box->button(QMessageBox::Yes) != nullptr) {
                // Recorded before the button is chosen, so the size is 1 at the first question,
                // giving Yes, and 2 at the second, giving No. A further question would also get No
                // and then fail the comparison below.
                asked.push_back(box->text().toStdString());
                box->button(asked.size() == 1 ? QMessageBox::Yes : QMessageBox::No)->click();
            }
        }
    });
    // Repeats every 20 ms, as the moment at which each question appears is not known.
    answers.start(20);
    view.Refresh();
    view.PanelWidget(Gui.mainPanel)->close();
    RunUserInterface();
    answers.stop();
    TearDownProgram();
    EXPECT_EQ(asked, (std::vector<std::string>{"This will end the cycles. Are you sure?",
                                               "Do you want to save your settings?"}));
    EXPECT_EQ(Measure.threadCount, 0);
    const CsvLines after = ReadMeasureFiles(output.path());
    EXPECT_TRUE(after.whole);
    EXPECT_EQ(after.data, linesStopped);
    // The last status has gone from 2, after the stop, to 0: nothing is left to restore.
    EXPECT_EQ(RecoverStatuses().back(), 0);
    // The hook, the attached view and the variables are process-wide, so they are reset for later
    // tests. The view is detached while it still exists, since the pointer given was to a local.
    MeasureHooks.setRecoverAfterRebootStatus = nullptr;
    view.Refresh();
    AttachUserInterfaceView(nullptr);
    unsetenv("ORVANE_INSTRUMENT_ADDRESS");
    unsetenv("ORVANE_REGISTRY");
}
