// An instrument outage as the operator sees it in the real window (the Qt
// view offscreen): the edition's demo table running against the simulated
// instrument, which is then stopped (SIGSTOP) and continued (SIGCONT), at
// the test's time scale of 0.01 and again at real speed. The window is
// looked at every few milliseconds through the whole outage: from the first
// error on, every look must show it (the retry text, the Abort button and a
// row's warning picture), never the normal running that the repeats' reply
// time-outs used to show between short flashes of the error; several
// inputs failing at once say so; after the continue the window is back to
// normal and the cycles measure again.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Clock.h"
#include "CycleResults.h"
#include "DemoProgram.h"
#include "DeviceActivation.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "QtView.h"
#include "QvxSim.h"
#include "Startup.h"
#include "TableControl.h"
#include "TempFolder.h"
#include "TestEdition.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"
#include "WindowEvidence.h"
#include "WindowSuite.h"
#include "gui.h"

namespace {

using Clock = std::chrono::steady_clock;

// What one look at the window saw.
struct Look {
    double at = 0;  // seconds since the instrument went silent
    std::string text;
    bool abort = false;
    int warnings = 0;  // rows whose state cell shows the warning picture

    bool Error() const {
        return text.find("Retrying shortly...") != std::string::npos && abort && warnings > 0;
    }
    std::string Told() const {
        std::ostringstream told;
        told << "at " << at << " s: \"" << text << "\", Abort " << (abort ? "shown" : "hidden")
             << ", " << warnings << " warning rows";
        return told.str();
    }
};

class OutageWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_ = std::make_unique<QvxSim>(DemoSource("sim/scenarios/demo.json"));
        const std::string path = registry_ / "demo.cfg";
        std::ofstream(path, std::ios::binary) << DemoSettingsFile(sim_->Address(), output_.path());
        chmod(path.c_str(), 0600);
        setenv("ORVANE_REGISTRY", (registry_ / "registry").c_str(), 1);
        setenv("ORVANE_INSTRUMENT_ADDRESS", sim_->Address().c_str(), 1);
        setenv("ORVANE_SETTINGS_FILE", path.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ORVANE_SETTINGS_FILE");
        unsetenv("ORVANE_INSTRUMENT_ADDRESS");
        unsetenv("ORVANE_REGISTRY");
        sim_.reset();
    }

    Look LookAtWindow(QtView& view, Clock::time_point silent) {
        view.Refresh();
        QCoreApplication::processEvents();
        Look look;
        look.at = std::chrono::duration<double>(Clock::now() - silent).count();
        QWidget* status = view.ControlWidget(Gui.mainPanel, TEXT_STATUS);
        auto* label = qobject_cast<QLabel*>(status);
        if (label == nullptr && status != nullptr) {
            label = status->findChild<QLabel*>();
        }
        if (label != nullptr) {
            look.text = label->text().toStdString();
        }
        QWidget* abort = view.ControlWidget(Gui.mainPanel, BUTTON_SNMP_ERROR);
        look.abort = abort != nullptr && abort->isVisible();
        for (int row = 1; row <= Table.rows; ++row) {
            int picture = 0;
            GetTableCellVal(Table.panel, Table.control, MakePoint(1, row), picture);
            look.warnings += picture == Gui.pictures.warningPicture ? 1 : 0;
        }
        return look;
    }

    // Silences the instrument, looks at the window until its error has
    // shown for `judged` of real time, continues the instrument and waits
    // for the window to be back to normal and the cycles to measure again.
    void RideOutOutage(QtView& view, std::chrono::milliseconds judged, const std::string& scale) {
        SCOPED_TRACE("time scale " + scale);
        const int linesBefore = ReadMeasureFiles(output_.path()).data;
        sim_->Silence();
        const Clock::time_point silent = Clock::now();
        std::vector<Look> looks;
        // The first request after the silence waits out its reply time-out
        // (5 s) before anything can show; a busy machine may take longer.
        const Clock::time_point firstLimit = silent + std::chrono::seconds(60);
        std::optional<Clock::time_point> firstError;
        for (;;) {
            const Look look = LookAtWindow(view, silent);
            if (!firstError && look.Error()) {
                firstError = Clock::now();
            }
            if (firstError) {
                looks.push_back(look);
                if (Clock::now() - *firstError >= judged) {
                    break;
                }
            } else if (Clock::now() > firstLimit) {
                break;
            }
            QTest::qWait(20);
        }
        sim_->Continue();
        ASSERT_TRUE(firstError) << "no error showed within a minute of the silence; last look "
                                << LookAtWindow(view, silent).Told();
        int normal = 0;
        std::string firstNormal;
        bool several = false;
        for (const Look& look : looks) {
            if (!look.Error()) {
                if (normal++ == 0) {
                    firstNormal = look.Told();
                }
            }
            several = several || look.text.find("threads failing)") != std::string::npos;
        }
        EXPECT_EQ(normal, 0) << normal << " of " << looks.size()
                             << " looks during the outage did not show it; the first "
                             << firstNormal;
        EXPECT_TRUE(several) << "no look said that several threads fail; the last "
                             << looks.back().Told();

        const bool back = WaitForState(
            [&] {
                const Look look = LookAtWindow(view, silent);
                return look.text.find("Retrying") == std::string::npos && !look.abort &&
                       look.warnings == 0 && ReadMeasureFiles(output_.path()).data > linesBefore;
            },
            120000);
        EXPECT_TRUE(back) << "after the continue: " << LookAtWindow(view, silent).Told();
    }

    TempFolder registry_;
    TempFolder output_;
    std::unique_ptr<QvxSim> sim_;
};

}  // namespace

TEST_F(OutageWindow, TheErrorShowsThroughTheWholeOutageAtBothSpeeds) {
    QtView view(ProgramArgc(), ProgramArgv());
    // ThreadSanitizer sees the window's first shaping of a text (HarfBuzz,
    // on this thread) read memory that the SNMP library's start-up, in the
    // thread of the load that the program starts at once, has just written:
    // a meeting of the two libraries at the program's start that is not this
    // test's matter. A text shaped before the start keeps them apart.
    {
        QLabel first("Tarvik Orvane");
        first.grab();
    }
    AttachUserInterfaceView(&view);
    ASSERT_EQ(StartUpProgram(ProgramArgc(), ProgramArgv()), 0);
    view.Refresh();
    ASSERT_TRUE(WaitForWindowExposed(view.PanelWidget(Gui.mainPanel)));
    ASSERT_TRUE(WaitForState(
        [] { return DeviceActivationRunning() == 0 && Main.state == STATE_READY; }, 120000));
    // The load's last steps may still dim the button for a moment.
    ASSERT_TRUE(WaitForState([&] {
        view.Refresh();
        QWidget* run = view.ControlWidget(Gui.mainPanel, PICTUREBUTTON_RUN);
        return run != nullptr && run->isVisible() && run->isEnabled() && Gui.busyTsv.Get() == 0;
    }));
    QTest::mouseClick(view.ControlWidget(Gui.mainPanel, PICTUREBUTTON_RUN), Qt::LeftButton);
    ASSERT_TRUE(WaitForState([] { return Main.state == STATE_RUNNING; }, 60000));
    ASSERT_TRUE(WaitForState([&] { return ReadMeasureFiles(output_.path()).data >= 2; }, 120000));

    ASSERT_NO_FATAL_FAILURE(RideOutOutage(view, std::chrono::seconds(8), "0.01"));
    // At real speed the countdown between the repeats lasts 2.8 s, the
    // repeat's time-out 5 s: the span judged holds both.
    SetClockScale(1.0);
    ASSERT_NO_FATAL_FAILURE(RideOutOutage(view, std::chrono::seconds(9), "1"));
    SetClockScale(0.01);

    // Closing the window quits, after Yes to ending the cycles and No to
    // saving.
    QTimer answers;
    int asked = 0;
    QObject::connect(&answers, &QTimer::timeout, [&asked] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box != nullptr && box->isVisible() && box->button(QMessageBox::Yes) != nullptr) {
                box->button(asked++ == 0 ? QMessageBox::Yes : QMessageBox::No)->click();
            }
        }
    });
    answers.start(20);
    view.Refresh();
    view.PanelWidget(Gui.mainPanel)->close();
    RunUserInterface();
    answers.stop();
    TearDownProgram();
    EXPECT_EQ(Measure.threadCount, 0);
    view.Refresh();
    AttachUserInterfaceView(nullptr);
}
