// The quit through the real window (the Qt view offscreen, real widget
// events): the close box of the main window and of the active-period editor,
// closed through the window system as a window manager closes it, is the
// quit command, with its rights test and its questions, answered in the
// dialogs as the operator answers them; SIGTERM instead ends the program at
// once and keeps the recovery state. And a quit while a load connects to a
// silent instrument ends the connect's retries.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <qpa/qwindowsysteminterface.h>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ButtonThreads.h"
#include "Clock.h"
#include "CycleResults.h"
#include "DeviceActivation.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainPanelCallbacks.h"
#include "MainRecord.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "OfflineConfiguration.h"
#include "QtView.h"
#include "QvxHostSwControl.h"
#include "QvxSim.h"
#include "Registry.h"
#include "SessionEnd.h"
#include "SettingsFormat.h"
#include "Startup.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "TempFolder.h"
#include "Tools.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"
#include "WindowEvidence.h"
#include "ape.h"
#include "gui.h"

namespace {

const std::string kPlatform = "SOFTWARE\\Tarvik\\SoftwarePlatform\\QVX";
constexpr const char* kSaveQuestion = "Do you want to save your settings?";
constexpr int kInvalidColour = MakeColor(255, 220, 220);
constexpr const char* kFileErrors =
    "The configuration table could not be restored due to errors in the file.";

// The codes the event loop ends with: 0 is the program's quit; the test ends
// it with these when the program still runs.
constexpr int kStillRunning = -7;
constexpr int kTimedOut = -9;

// The real milliseconds each quit is given, from its close to the end of
// the event loop. The quits here take up to 0.9 s in the TSan build on a
// loaded machine (the save through its file dialog; ending running cycles
// 0.2 s), about half that in an idle ASan build.
constexpr int kQuitMs = 8000;
// The quit during the load's connect waits for the connect to give up: at
// once in its retry wait (0.1 s), or after the request under way, which may
// have to time out (5 s, at full program speed in that test).
constexpr int kQuitDuringConnectMs = 15000;

// SIGTERM reaches the program only through its watch, as in the programs:
// blocked before any thread of the test (Qt's included) starts.
class SessionEndWatch : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_TRUE(StartSessionEndWatch()); }
    void TearDown() override { StopSessionEndWatch(); }
};
[[maybe_unused]] const auto* const watch = ::testing::AddGlobalTestEnvironment(new SessionEndWatch);

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One analyzer of two ports of the edition's standard.
std::string Scenario() {
    using nlohmann::json;
    json port = {{"capability", {EDITION == EDITION_DVB_S ? "DVBS" : "DVBT2"}},
                 {"behaviour", {{"ledDelay", 0}}}};
    json analyzer = {{"ports", json::array({port, port})}};
    json scenario = {{"analyzers", json::array({analyzer})},
                     {"monitoringConfigurations", json::array({{{"name", "Default"}}})}};
    return scenario.dump();
}

// A dialog as the operator saw it, and how it was answered.
struct SeenDialog {
    std::string title;
    std::string text;  // message boxes
};

// The operator at the dialogs: every dialog that comes up is answered with
// the next scripted answer, from a timer of the event loop, which also ticks
// in the loop of a dialog the main thread waits in. A dialog that comes with
// no answer left is told and closed as cancelled.
class Dialogs {
  public:
    // Keep leaves the dialog open for the test (Kept()).
    enum class Answer { Yes, No, Ok, Path, Keep };
    Dialogs() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(20);
    }
    void Then(Answer answer, std::string path = "") {
        script_.push_back({answer, std::move(path)});
    }
    const std::vector<SeenDialog>& Seen() const { return seen_; }
    bool ScriptDone() const { return script_.empty(); }
    QDialog* Kept() const { return kept_.data(); }

  private:
    struct Step {
        Answer answer;
        std::string path;
    };

    void Tick() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog == nullptr || !dialog->isVisible() ||
                std::find(handled_.begin(), handled_.end(), dialog) != handled_.end()) {
                continue;
            }
            handled_.emplace_back(dialog);
            auto* box = qobject_cast<QMessageBox*>(dialog);
            seen_.push_back(
                {dialog->windowTitle().toStdString(), box ? box->text().toStdString() : ""});
            if (script_.empty()) {
                ADD_FAILURE() << "unexpected dialog: " << seen_.back().title << ": "
                              << seen_.back().text;
                dialog->reject();
                continue;
            }
            const Step step = script_.front();
            script_.pop_front();
            if (step.answer == Answer::Keep) {
                kept_ = dialog;
                continue;
            }
            Act(dialog, box, step);
        }
    }

    static void Act(QDialog* dialog, QMessageBox* box, const Step& step) {
        if (step.answer == Answer::Path) {
            auto* chooser = qobject_cast<QFileDialog*>(dialog);
            auto* name = chooser ? chooser->findChild<QLineEdit*>("fileNameEdit") : nullptr;
            if (name == nullptr) {
                ADD_FAILURE() << "not a file dialog: " << dialog->windowTitle().toStdString();
                dialog->reject();
                return;
            }
            name->setText(QString::fromStdString(step.path));
            static_cast<QDialog*>(chooser)->accept();
            return;
        }
        const QMessageBox::StandardButton which = step.answer == Answer::Yes  ? QMessageBox::Yes
                                                  : step.answer == Answer::No ? QMessageBox::No
                                                                              : QMessageBox::Ok;
        QAbstractButton* button = box ? box->button(which) : nullptr;
        if (button == nullptr) {
            ADD_FAILURE() << "no such button on: " << dialog->windowTitle().toStdString();
            dialog->reject();
            return;
        }
        button->click();
    }

    QTimer timer_;
    std::deque<Step> script_;
    std::vector<QPointer<QDialog>> handled_;
    std::vector<SeenDialog> seen_;
    QPointer<QDialog> kept_;
};

// A window's close box, as a window manager delivers it: through the window
// system, which holds a close back from a window that a modal dialog
// blocks. Returns whether the window accepted the close.
bool CloseByWindowManager(QWidget* window) {
    return QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
        window->windowHandle());
}

class QuitWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("ORVANE_REGISTRY", registry_.path().c_str(), 1);
        sim_ = std::make_unique<QvxSim>(Scenario());
        setenv("ORVANE_INSTRUMENT_ADDRESS", sim_->Address().c_str(), 1);
        ClearRecoverStatuses();
        view_ = std::make_unique<QtView>(argc_, argv_);
        AttachUserInterfaceView(view_.get());
        Start();
    }
    void TearDown() override {
        if (started_) {
            TearDownProgram();
        }
        MeasureHooks.setRecoverAfterRebootStatus = nullptr;
        view_->Refresh();
        AttachUserInterfaceView(nullptr);
        view_.reset();
        unsetenv("ORVANE_INSTRUMENT_ADDRESS");
        unsetenv("ORVANE_REGISTRY");
    }

    void Start() {
        ASSERT_EQ(StartUpProgram(argc_, argv_), 0);
        started_ = true;
        MeasureHooks.setRecoverAfterRebootStatus = RecordRecoverStatus;
        Io.measurementFolder.Set(output_.path());
        view_->Refresh();
        ASSERT_TRUE(WaitForWindowExposed(view_->PanelWidget(Gui.mainPanel)));
    }

    QWidget* Control(int control) const {
        view_->Refresh();
        return view_->ControlWidget(Gui.mainPanel, control);
    }
    QWidget* Window(int panel) const {
        view_->Refresh();
        return view_->PanelWidget(panel);
    }
    // A left click on the control's widget, as the window system gives it.
    void Click(int control) const {
        QWidget* widget = Control(control);
        ASSERT_NE(widget, nullptr) << control;
        ASSERT_TRUE(widget->isVisible() && widget->isEnabled()) << control;
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    // The panel window's close box. The program decides whether the window
    // goes: the window itself never accepts the close.
    void CloseWindow(int panel) const {
        QWidget* window = Window(panel);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->windowHandle(), nullptr);
        EXPECT_FALSE(CloseByWindowManager(window));
    }
    // Runs the window (and so the callbacks) until done() holds.
    static bool Until(const std::function<bool()>& done, int ms = 60000,
                      std::source_location where = std::source_location::current()) {
        return WaitForState(done, ms, where);
    }
    // Runs the program's own event loop, as main does, until the quit ends
    // it (0), or until done() holds (kStillRunning), or for at most limitMs
    // real milliseconds (kTimedOut). A quit asked for before ends it at
    // once, before done() is looked at.
    static int RunLoop(const std::function<bool()>& done, int limitMs) {
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done && done()) {
                QuitUserInterface(kStillRunning);
            } else if (clock.elapsed() > limitMs) {
                QuitUserInterface(kTimedOut);
            }
        });
        poll.start(10);
        return RunUserInterface();
    }
    static int RunUntilQuit(int limitMs = kQuitMs) { return RunLoop(nullptr, limitMs); }
    // The program's end after the event loop has returned.
    void TearDownNow() {
        TearDownProgram();
        started_ = false;
    }

    void Connect() {
        Click(PICTUREBUTTON_SET_QVX);
        ASSERT_TRUE(
            Until([] { return DeviceActivationRunning() == 0 && Main.state == STATE_READY; }));
    }
    void RunCycles() {
        auto* logging = qobject_cast<QCheckBox*>(Control(CHECK_LOGGING));
        ASSERT_NE(logging, nullptr);
        if (!logging->isChecked()) {
            Click(CHECK_LOGGING);
        }
        ASSERT_TRUE(Until([] { return Io.loggingEnabled == 1; }));
        Click(PICTUREBUTTON_RUN);
        ASSERT_TRUE(Until([this] { return ReadMeasureFiles(output_.path()).data >= 2; }));
        ASSERT_EQ(Main.state, STATE_RUNNING);
    }

    // Saves the settings through the Save button and the file dialog: from
    // here on nothing is unsaved.
    void SaveThroughTheWindow(const std::string& path) {
        Dialogs dialogs;
        dialogs.Then(Dialogs::Answer::Path, path);
        Click(PICTUREBUTTON_SAVE);
        ASSERT_TRUE(Until([&] { return dialogs.ScriptDone() && Io.wantToSave == 0; }));
    }
    // The operator closes the window of panel and answers the save question
    // Yes, naming path in the file dialog: the program ends, having asked
    // that question first.
    void QuitSaving(int panel, const std::string& path) {
        Dialogs dialogs;
        dialogs.Then(Dialogs::Answer::Yes);
        dialogs.Then(Dialogs::Answer::Path, path);
        CloseWindow(panel);
        EXPECT_EQ(RunUntilQuit(), 0);
        TearDownNow();
        ASSERT_GE(dialogs.Seen().size(), 1u) << "the quit asked nothing";
        EXPECT_EQ(dialogs.Seen()[0].title, "Quit program");
        EXPECT_EQ(dialogs.Seen()[0].text, kSaveQuestion);
        EXPECT_TRUE(dialogs.ScriptDone());
    }
    // The operator opens the cell's editor in row 1 and types over its
    // number, pressing neither Return nor Tab; the editor.
    QLineEdit* TypeIntoCell(const char* column, const std::string& typed) {
        auto* table = qobject_cast<QTableView*>(Control(TABLE_CONFIGURATION));
        EXPECT_NE(table, nullptr);
        if (table == nullptr) {
            return nullptr;
        }
        // Typed into the window the operator works in: the active one.
        table->window()->activateWindow();
        EXPECT_TRUE(WaitForWindowActive(table->window()));
        table->setFocus();
        const QModelIndex index = table->model()->index(0, TableGetColumn(column) - 1);
        table->setCurrentIndex(index);
        table->edit(index);
        auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        EXPECT_NE(line, nullptr) << "no editor to type into";
        if (line != nullptr) {
            line->selectAll();
            QTest::keyClicks(line, QString::fromStdString(typed));
        }
        return line;
    }
    // The same into a numeric field of a panel.
    void TypeIntoField(int panel, int control, const std::string& typed) {
        view_->Refresh();
        auto* box = qobject_cast<QAbstractSpinBox*>(view_->ControlWidget(panel, control));
        ASSERT_NE(box, nullptr) << control;
        ASSERT_TRUE(box->isVisible() && box->isEnabled()) << control;
        box->window()->activateWindow();
        ASSERT_TRUE(WaitForWindowActive(box->window()));
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, QString::fromStdString(typed));
    }
    // Opens the active-period editor from row 1's period cell.
    void OpenEditor() {
        auto* table = qobject_cast<QTableView*>(Control(TABLE_CONFIGURATION));
        ASSERT_NE(table, nullptr);
        const QPoint cell =
            table->visualRect(table->model()->index(0, TableGetColumn("Active period") - 1))
                .center();
        QWidget* main = Window(Gui.mainPanel);
        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {},
                          table->viewport()->mapTo(main, cell));
        ASSERT_TRUE(Until([] { return Table.panel == Gui.apePanel; }));
        ASSERT_TRUE(WaitForWindowExposed(Window(Gui.apePanel)));
    }
    static int MeasurementTime() {
        // Held while read: a load's thread may replace the history meanwhile.
        const std::shared_ptr<const ConfigurationList> list = TableGetCurrentConfiguration();
        return list != nullptr && !list->empty() ? list->front().measurementTime : -1;
    }

    static void SetUserMode(std::uint32_t mode) {
        ASSERT_EQ(RegistryWriteString(REGISTRY_LOCAL_MACHINE, kPlatform, "MaterialNumber", "1"),
                  REGISTRY_OK);
        ASSERT_EQ(RegistryWriteDword(REGISTRY_LOCAL_MACHINE, kPlatform + "\\Orvane Info",
                                     "User mode", mode),
                  REGISTRY_OK);
    }

    TempFolder registry_;
    TempFolder output_;
    TempFolder files_;
    std::unique_ptr<QvxSim> sim_;
    std::unique_ptr<QtView> view_;
    bool started_ = false;
    inline static int argc_ = 1;
    inline static char name_[] = "orvane";
    inline static char* argv_[] = {name_, nullptr};
};

}  // namespace

// Ready with the settings the connect changed: the quit asks to save them;
// Yes saves through the file dialog, No quits without saving. Either way the
// event loop ends.
TEST_F(QuitWindow, ClosingWhenReadyOffersToSaveTheSettings) {
    for (const bool save : {true, false}) {
        SCOPED_TRACE(save ? "Yes" : "No");
        if (!started_) {
            Start();
        }
        Connect();
        ASSERT_EQ(Io.wantToSave, 1);
        const std::string path = files_ / (save ? "saved.cfg" : "unsaved.cfg");
        Dialogs dialogs;
        if (save) {
            dialogs.Then(Dialogs::Answer::Yes);
            dialogs.Then(Dialogs::Answer::Path, path);
        } else {
            dialogs.Then(Dialogs::Answer::No);
        }
        CloseWindow(Gui.mainPanel);
        EXPECT_EQ(RunUntilQuit(), 0);
        TearDownNow();
        ASSERT_GE(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, "Quit program");
        EXPECT_EQ(dialogs.Seen()[0].text, kSaveQuestion);
        EXPECT_EQ(dialogs.Seen().size(), save ? 2u : 1u);
        EXPECT_TRUE(dialogs.ScriptDone());
        if (save) {
            EXPECT_NE(ReadText(path).find("# Measurement table entry count\r\n1\r\n"),
                      std::string::npos)
                << "the saved table";
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
}

// While cycles run the close asks first. The question blocks the window: a
// second close meanwhile does not get through, and closing the question's
// own box is No, which leaves the program running and the cycles measuring,
// with nothing of the quit done. Yes then ends them, their recovery state
// with them, and (ready with unsaved settings) offers to save.
TEST_F(QuitWindow, ClosingWhileCyclesRunAsksAndNoKeepsThemMeasuring) {
    Connect();
    RunCycles();
    {
        Dialogs dialogs;
        dialogs.Then(Dialogs::Answer::Keep);
        CloseWindow(Gui.mainPanel);
        ASSERT_TRUE(Until([&] { return dialogs.Kept() != nullptr; }));
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, "Quit program");
        EXPECT_EQ(dialogs.Seen()[0].text, kEndCyclesQuestion);
        // Held back by the window system while the question is open; a
        // second question would come up unscripted and fail the test.
        CloseByWindowManager(Window(Gui.mainPanel));
        EXPECT_TRUE(CloseByWindowManager(dialogs.Kept())) << "the question's own close box";
        ASSERT_TRUE(Until([&] {
            return (dialogs.Kept() == nullptr || !dialogs.Kept()->isVisible()) &&
                   ButtonThreadsRunning() == 0;
        }));
        EXPECT_EQ(dialogs.Seen().size(), 1u);
    }
    EXPECT_EQ(Main.state, STATE_RUNNING);
    EXPECT_EQ(Measure.runControl, RUN_ACTIVE);
    EXPECT_EQ(Gui.busyTsv.Get(), 0);
    int quitTimer = -1;
    GetCtrlAttribute(Gui.mainPanel, TIMER_QUIT, CtrlAttr::Enabled, quitTimer);
    EXPECT_EQ(quitTimer, 0);
    int pauseDimmed = -1;
    GetCtrlAttribute(Gui.mainPanel, PICTUREBUTTON_PAUSE, CtrlAttr::Dimmed, pauseDimmed);
    EXPECT_EQ(pauseDimmed, 0) << "the cycles' buttons stay as they were";
    const int lines = ReadMeasureFiles(output_.path()).data;
    EXPECT_EQ(RunLoop([&] { return ReadMeasureFiles(output_.path()).data >= lines + 2; }, 60000),
              kStillRunning)
        << "the program runs on, and its cycles measure";
    const std::vector<int> statuses = RecoverStatuses();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 0), 0) << "the recovery stays";

    Dialogs dialogs;
    dialogs.Then(Dialogs::Answer::Yes);
    dialogs.Then(Dialogs::Answer::No);
    CloseWindow(Gui.mainPanel);
    EXPECT_EQ(RunUntilQuit(), 0);
    EXPECT_EQ(Measure.threadCount, 0);
    EXPECT_EQ(Main.state, STATE_READY);
    TearDownNow();
    ASSERT_EQ(dialogs.Seen().size(), 2u);
    EXPECT_EQ(dialogs.Seen()[0].text, kEndCyclesQuestion);
    EXPECT_EQ(dialogs.Seen()[1].text, kSaveQuestion);
    ASSERT_FALSE(RecoverStatuses().empty());
    EXPECT_EQ(RecoverStatuses().back(), 0) << "quitting ends the recovery";
}

// The rights test comes first: an operator is told and the window stays,
// with nothing started; an administrator's close then quits.
TEST_F(QuitWindow, ANonAdministratorIsRefusedAndTheWindowStays) {
    SetUserMode(USER_MODE_OPERATOR);
    ASSERT_EQ(GetQvxUserMode(), USER_MODE_OPERATOR);
    {
        Dialogs dialogs;
        dialogs.Then(Dialogs::Answer::Ok);
        CloseWindow(Gui.mainPanel);
        ASSERT_TRUE(Until([&] { return dialogs.ScriptDone(); }));
        ASSERT_TRUE(Until([] { return ButtonThreadsRunning() == 0; }));
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, "Quit Tarvik Orvane");
        EXPECT_EQ(dialogs.Seen()[0].text, kAdministratorRequired);
    }
    int quitTimer = -1;
    GetCtrlAttribute(Gui.mainPanel, TIMER_QUIT, CtrlAttr::Enabled, quitTimer);
    EXPECT_EQ(quitTimer, 0);
    EXPECT_EQ(Gui.busyTsv.Get(), 0);
    // The loop's first pass ends it with 0 when a quit was asked for, or
    // dispatches the quit timer's tick when it was enabled.
    EXPECT_EQ(RunLoop([] { return true; }, kQuitMs), kStillRunning) << "the program runs on";

    SetUserMode(USER_MODE_ADMINISTRATOR);
    Dialogs none;
    CloseWindow(Gui.mainPanel);
    EXPECT_EQ(RunUntilQuit(), 0) << "without a device the quit asks nothing";
    EXPECT_TRUE(none.Seen().empty());
}

// The editor's close box is the same quit: with unsaved settings it closes
// the editor, then asks.
TEST_F(QuitWindow, ClosingTheEditorWindowIsTheSameQuit) {
    Connect();
    auto* table = qobject_cast<QTableView*>(Control(TABLE_CONFIGURATION));
    ASSERT_NE(table, nullptr);
    const QPoint cell =
        table->visualRect(table->model()->index(0, TableGetColumn("Active period") - 1)).center();
    QWidget* main = Window(Gui.mainPanel);
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {},
                      table->viewport()->mapTo(main, cell));
    ASSERT_TRUE(Until([] { return Table.panel == Gui.apePanel; }));
    ASSERT_TRUE(WaitForWindowExposed(Window(Gui.apePanel)));

    Dialogs dialogs;
    dialogs.Then(Dialogs::Answer::No);
    CloseWindow(Gui.apePanel);
    EXPECT_EQ(RunUntilQuit(), 0);
    EXPECT_EQ(Table.panel, Gui.mainPanel) << "the editor closed before the question";
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].title, "Quit program");
    EXPECT_EQ(dialogs.Seen()[0].text, kSaveQuestion);
}

// A period changed in the editor and not yet recorded is an unsaved change
// like any other: with nothing else unsaved, the close box closes the
// editor, which records the change, then asks; Yes saves the changed
// period.
TEST_F(QuitWindow, APeriodChangeStillPendingInTheEditorIsOfferedForSaving) {
    Connect();
    const std::string before = files_ / "before.cfg";
    {
        Dialogs dialogs;
        dialogs.Then(Dialogs::Answer::Path, before);
        Click(PICTUREBUTTON_SAVE);
        ASSERT_TRUE(Until([&] { return dialogs.ScriptDone() && Io.wantToSave == 0; }));
    }
    auto* table = qobject_cast<QTableView*>(Control(TABLE_CONFIGURATION));
    ASSERT_NE(table, nullptr);
    const QPoint cell =
        table->visualRect(table->model()->index(0, TableGetColumn("Active period") - 1)).center();
    QWidget* main = Window(Gui.mainPanel);
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {},
                      table->viewport()->mapTo(main, cell));
    ASSERT_TRUE(Until([] { return Table.panel == Gui.apePanel; }));
    QWidget* editor = Window(Gui.apePanel);
    ASSERT_TRUE(WaitForWindowExposed(editor));
    QWidget* saturday = view_->ControlWidget(Gui.apePanel, ApePanel::CHECKBOX_SA);
    ASSERT_NE(saturday, nullptr);
    QTest::mouseClick(editor->windowHandle(), Qt::LeftButton, {},
                      saturday->mapTo(editor, saturday->rect().center()));
    const std::string changed = "Mo,Tu,We,Th,Fr,Su 00:00-23:59";
    ASSERT_TRUE(Until([&] {
        std::string period;
        GetTableCellVal(Table.panel, Table.control, MakePoint(TableGetColumn("Active period"), 1),
                        period);
        return period == changed;
    }));
    ASSERT_EQ(Io.wantToSave, 0) << "only the editor holds the change";

    const std::string path = files_ / "after.cfg";
    ASSERT_NO_FATAL_FAILURE(QuitSaving(Gui.apePanel, path));
    EXPECT_EQ(ReadText(before).find(changed), std::string::npos);
    EXPECT_NE(ReadText(path).find("\r\n" + changed + "\r\n"), std::string::npos)
        << "the saved file lacks the change";
}

// The end of the session is no quit: SIGTERM ends the event loop at once,
// asking nothing, and the cycles end with their recovery state kept for
// the restart after a reboot.
TEST_F(QuitWindow, SigtermWhileCyclesRunEndsAtOnceAndKeepsTheRecovery) {
    Connect();
    RunCycles();
    Dialogs none;
    const auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    EXPECT_EQ(RunUntilQuit(), 0);
    TearDownNow();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_LT(seconds, 5.0);
    EXPECT_TRUE(none.Seen().empty());
    EXPECT_EQ(Measure.threadCount, 0);
    const std::vector<int> statuses = RecoverStatuses();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 0), 0);
}

// A load without an instrument connects to its file's, and keeps the file
// open while it does: a quit while that connect retries against an
// instrument that does not answer ends the retries, as Abort would, and the
// program ends; the file is sound, so no error of the file is shown. The
// operator's own Abort of that connect still gets the load's message.
TEST_F(QuitWindow, ClosingDuringALoadsConnectEndsItsRetries) {
    // Whole retry waits (2.8 s), long enough to close the window while one
    // is on screen.
    const double scale = ClockScale();
    SetClockScale(1.0);
    std::string file = ReadText(std::string(ORVANE_SOURCE_DIR) + "/tests/shell/settings/dvbt2.cfg");
    const std::string from = "192.168.1.20";
    ASSERT_NE(file.find(from), std::string::npos);
    file.replace(file.find(from), from.size(), sim_->Address());
    const std::string path = files_ / "silent.cfg";
    std::ofstream(path, std::ios::binary) << file;
    sim_->Silence();

    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "Abort");
        // An unscripted dialog fails the test.
        Dialogs dialogs;
        dialogs.Then(Dialogs::Answer::Path, path);
        Click(PICTUREBUTTON_LOAD);
        const bool retrying = Until([] {
            int shown = 0;
            GetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, shown);
            return shown == 1;
        });
        ASSERT_TRUE(retrying) << "no retry of the connect";
        EXPECT_NE(Io.settingsFileHandle, -1) << "the load holds its file";
        if (quit) {
            CloseWindow(Gui.mainPanel);
            EXPECT_EQ(RunUntilQuit(kQuitDuringConnectMs), 0);
            TearDownNow();
        } else {
            dialogs.Then(Dialogs::Answer::Ok);
            Click(BUTTON_SNMP_ERROR);
            ASSERT_TRUE(Until([] { return Io.settingsFileHandle == -1; }));
            ASSERT_TRUE(Until([&] { return dialogs.ScriptDone(); }));
        }
        EXPECT_EQ(DeviceActivationRunning(), 0);
        EXPECT_EQ(Io.settingsFileHandle, -1);
        EXPECT_EQ(Main.state, STATE_NO_DEVICE);
        ASSERT_EQ(dialogs.Seen().size(), quit ? 1u : 2u);
        EXPECT_EQ(dialogs.Seen()[0].title, "Please specify the file for loading the data");
        if (!quit) {
            EXPECT_EQ(dialogs.Seen()[1].title, "Load configuration");
            EXPECT_EQ(dialogs.Seen()[1].text, kFileErrors);
        }
    }
    EXPECT_EQ(ButtonThreadsRunning(), 0);
    SetClockScale(scale);
}

// A value typed and not yet confirmed (neither Return nor Tab) is taken at
// the close box as a click elsewhere takes it: it is an unsaved change, the
// quit offers to save it, and the saved file holds it. In the main table's
// cell, in a number field of the main panel and in the editor's window,
// whose close box is the same quit.
TEST_F(QuitWindow, AValueTypedButNotConfirmedIsTakenAtTheCloseBox) {
    struct Case {
        const char* where;
        bool editor;
        std::function<void()> type;
        std::string saved;  // what the saved file holds and the one before not
    };
    const std::vector<Case> cases = {
        {"row 1's meas. time", false,
         [this] { ASSERT_NE(TypeIntoCell("Meas. time [s]", "17"), nullptr); }, "\r\n17\r\n"},
        {"extra switching time", false,
         [this] { TypeIntoField(Gui.mainPanel, NUMERIC_EXTRA_S_TIME, "7"); },
         std::string(settings::kLabelExtraTime) + "\r\n7\r\n"},
        {"the editor's From hour", true,
         [this] { TypeIntoField(Gui.apePanel, ApePanel::NUMERIC_FROM_HOUR, "12"); },
         " 12:00-23:59\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        if (!started_) {
            Start();
        }
        Connect();
        const std::string before = files_ / "before.cfg";
        SaveThroughTheWindow(before);
        if (c.editor) {
            OpenEditor();
        }
        c.type();
        ASSERT_EQ(Io.wantToSave, 0) << "taken before the close";

        const std::string path = files_ / "after.cfg";
        ASSERT_NO_FATAL_FAILURE(QuitSaving(c.editor ? Gui.apePanel : Gui.mainPanel, path));
        EXPECT_EQ(ReadText(before).find(c.saved), std::string::npos);
        EXPECT_NE(ReadText(path).find(c.saved), std::string::npos) << "the saved file lacks it";
        std::filesystem::remove(before);
        std::filesystem::remove(path);
    }
}

// A text the cell refuses is neither taken nor dropped at the close box: the
// window stays with the text marked and its reason, nothing is asked, and
// the program runs on until the text is mended.
TEST_F(QuitWindow, ARefusedTextKeepsTheWindowOpenAtTheCloseBox) {
    Connect();
    const QPointer<QLineEdit> line = TypeIntoCell("Meas. time [s]", "-");
    ASSERT_FALSE(line.isNull());
    {
        Dialogs none;
        CloseWindow(Gui.mainPanel);
        EXPECT_EQ(RunLoop([] { return ButtonThreadsRunning() == 0; }, kQuitMs), kStillRunning)
            << "the program ended";
        ASSERT_FALSE(line.isNull()) << "the editor closed";
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->text().toStdString(), "-");
        EXPECT_EQ(line->palette().color(QPalette::Base), QColor(255, 220, 220));
        EXPECT_EQ(QApplication::focusWidget(), line.data()) << "the editor keeps the focus";
        EXPECT_TRUE(none.Seen().empty());
    }
    int quitTimer = -1;
    GetCtrlAttribute(Gui.mainPanel, TIMER_QUIT, CtrlAttr::Enabled, quitTimer);
    EXPECT_EQ(quitTimer, 0);

    // Mended, the same close takes it and asks.
    QTest::keyClicks(line, "1");
    Dialogs dialogs;
    dialogs.Then(Dialogs::Answer::No);
    CloseWindow(Gui.mainPanel);
    EXPECT_EQ(RunUntilQuit(), 0);
    ASSERT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_EQ(dialogs.Seen()[0].text, kSaveQuestion);
}

// With errors in the table (the configuring state) unsaved changes are not
// dropped without a word: the close offers to save them as they stand,
// whether the error lies on the entry the editor shows or on another one,
// and the saved file holds the table with its error.
TEST_F(QuitWindow, ClosingWithErrorsInTheTableOffersToSaveTheChanges) {
    struct Case {
        const char* where;
        bool editor;
    };
    for (const Case& c : {Case{"main table", false}, Case{"editor open on the entry", true}}) {
        SCOPED_TRACE(c.where);
        if (!started_) {
            Start();
        }
        Connect();
        const std::string before = files_ / "before.cfg";
        SaveThroughTheWindow(before);
        QLineEdit* line = TypeIntoCell("Meas. time [s]", "2");
        ASSERT_NE(line, nullptr);
        QTest::keyClick(line, Qt::Key_Return);
        ASSERT_TRUE(Until([] { return MeasurementTime() == 2; }));
        ASSERT_TRUE(Until([] { return Main.state == STATE_CONFIGURING; }));
        ASSERT_EQ(Io.wantToSave, 1);
        if (c.editor) {
            OpenEditor();
            ASSERT_EQ(Main.state, STATE_CONFIGURING) << "the error lies on the edited entry";
        }

        const std::string path = files_ / "after.cfg";
        ASSERT_NO_FATAL_FAILURE(QuitSaving(c.editor ? Gui.apePanel : Gui.mainPanel, path));
        EXPECT_EQ(ReadText(before).find("\r\n2\r\n"), std::string::npos);
        EXPECT_NE(ReadText(path).find("\r\n2\r\n"), std::string::npos)
            << "the saved file lacks the change";

        // Loaded back through the window, the table returns as it was
        // saved: the value with its error.
        ASSERT_NO_FATAL_FAILURE(Start());
        {
            Dialogs chooser;
            chooser.Then(Dialogs::Answer::Path, path);
            Click(PICTUREBUTTON_LOAD);
            // The table is read only once the load's thread is done with
            // it: the state before the load already reads as configuring,
            // and the load's last step is the table's undo step, after it
            // names the file.
            const std::string name = "after.cfg";
            ASSERT_TRUE(Until([&] {
                const std::string shown = Gui.settingsFileName.Get();
                return chooser.ScriptDone() && Gui.busyTsv.Get() == 0 &&
                       DeviceActivationRunning() == 0 && shown.size() >= name.size() &&
                       shown.compare(shown.size() - name.size(), name.size(), name) == 0 &&
                       MeasurementTime() != -1;
            })) << "the window never showed the loaded file's table";
        }
        EXPECT_EQ(MeasurementTime(), 2) << "the loaded table lost the value";
        EXPECT_EQ(Main.state, STATE_CONFIGURING) << "the loaded table lost its error";
        int colour = 0;
        GetTableCellAttribute(Gui.mainPanel, TABLE_CONFIGURATION,
                              MakePoint(TableGetColumn("Meas. time [s]"), 1), CellAttr::TextBgColor,
                              colour);
        EXPECT_EQ(colour, kInvalidColour) << "the value's cell is not marked";
        {
            Dialogs none;
            CloseWindow(Gui.mainPanel);
            EXPECT_EQ(RunUntilQuit(), 0);
            TearDownNow();
            EXPECT_TRUE(none.Seen().empty()) << "a quit with nothing unsaved asked";
        }
        std::filesystem::remove(before);
        std::filesystem::remove(path);
    }
}

// A command that replaces the table comes after the open edit as it would
// after a click elsewhere: a value the cell takes is taken first (a step of
// its own, unsaved), and a text the cell refuses holds the command back,
// with its mark and its reason, instead of going without a word. The
// picture buttons take no focus, so nothing else ends the edit for them.
TEST_F(QuitWindow, ATableCommandFinishesTheOpenEditFirst) {
    constexpr int kBefore = 20;  // row 1's meas. time, confirmed, as a step
    constexpr int kTyped = 17;
    struct Case {
        const char* command;
        int button;
        // The command went ahead (in the refused case it must not).
        std::function<bool()> done;
        // After the command, with the value typed taken first.
        std::function<void()> taken;
    };
    const std::vector<Case> cases = {
        {"Load", PICTUREBUTTON_LOAD, [] { return false; },  // its chooser is a dialog
         [&] {
             // The chooser waits inside the load's callback: the table is
             // read there, while it is open, and the chooser cancelled.
             Dialogs chooser;
             chooser.Then(Dialogs::Answer::Keep);
             int seenTime = -1;
             int seenUnsaved = -1;
             QTimer look;
             QObject::connect(&look, &QTimer::timeout, [&] {
                 if (chooser.Kept() != nullptr && seenTime < 0) {
                     seenTime = MeasurementTime();
                     seenUnsaved = Io.wantToSave;
                     chooser.Kept()->reject();
                 }
             });
             look.start(20);
             Click(PICTUREBUTTON_LOAD);
             ASSERT_TRUE(Until([&] { return seenTime >= 0 && Gui.busyTsv.Get() == 0; }));
             EXPECT_EQ(seenTime, kTyped) << "the table left without the value";
             EXPECT_EQ(seenUnsaved, 1);
         }},
        {"Create new table", PICTUREBUTTON_NEW, [] { return Table.rows == 0; },
         [&] {
             Click(PICTUREBUTTON_NEW);
             ASSERT_TRUE(Until([] { return Table.rows == 0; }));
             Click(PICTUREBUTTON_UNDO);
             ASSERT_TRUE(Until([] { return Table.rows == 1; }));
             EXPECT_EQ(MeasurementTime(), kTyped) << "undo gave a table without the value";
         }},
        {"Undo", PICTUREBUTTON_UNDO, [] { return MeasurementTime() != kBefore; },
         [&] {
             Click(PICTUREBUTTON_UNDO);
             ASSERT_TRUE(Until([] { return MeasurementTime() != kTyped; }));
             EXPECT_EQ(MeasurementTime(), kBefore) << "undo went past the value typed";
             ASSERT_TRUE(Until([&] { return Control(PICTUREBUTTON_REDO)->isEnabled(); }));
             Click(PICTUREBUTTON_REDO);
             ASSERT_TRUE(Until([] { return MeasurementTime() == kTyped; }));
         }},
    };
    for (const Case& c : cases) {
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(std::string(c.command) + (refused ? ", refused text" : ", value"));
            if (!started_) {
                Start();
            }
            Connect();
            QLineEdit* line = TypeIntoCell("Meas. time [s]", std::to_string(kBefore));
            ASSERT_NE(line, nullptr);
            QTest::keyClick(line, Qt::Key_Return);
            ASSERT_TRUE(Until([] { return MeasurementTime() == kBefore; }));
            SaveThroughTheWindow(files_ / "before.cfg");

            if (!refused) {
                ASSERT_NE(TypeIntoCell("Meas. time [s]", std::to_string(kTyped)), nullptr);
                c.taken();
            } else {
                const QPointer<QLineEdit> held = TypeIntoCell("Meas. time [s]", "-");
                ASSERT_FALSE(held.isNull());
                Dialogs none;
                auto marked = [&] {
                    return !held.isNull() &&
                           held->palette().color(QPalette::Base) == QColor(255, 220, 220);
                };
                Click(c.button);
                ASSERT_TRUE(Until([&] { return marked() || c.done() || !none.Seen().empty(); }));
                EXPECT_TRUE(marked()) << "the text went without a word";
                EXPECT_FALSE(c.done()) << "the command went ahead";
                EXPECT_TRUE(none.Seen().empty());
                ASSERT_FALSE(held.isNull()) << "the editor closed";
                EXPECT_TRUE(held->isVisible());
                EXPECT_EQ(held->text().toStdString(), "-");
                EXPECT_FALSE(held->toolTip().isEmpty()) << "no reason given";
                EXPECT_EQ(MeasurementTime(), kBefore);
                EXPECT_EQ(Io.wantToSave, 0);
            }
            TearDownNow();
            std::filesystem::remove(files_ / "before.cfg");
        }
    }
}

// Where the table cannot be saved as it stands (offline, an analyzer in use
// without a valid MAC address of its own), the quit says that the changes
// will be lost: No goes back to the table with the changes as they were,
// Yes ends without saving.
TEST_F(QuitWindow, AQuitWithAnUnsavableTableAsksBeforeTheChangesAreLost) {
    Click(PICTUREBUTTON_RUN);
    ASSERT_TRUE(Until([] { return Main.offlineMode == 1 && OfflineOperationRunning() == 0; }));
    int macField = 0;
    AnalyzerPortToCtrlIds(0, 0, &macField, nullptr, nullptr, nullptr);
    view_->Refresh();
    auto* mac = qobject_cast<QLineEdit*>(view_->ControlWidget(Gui.mainPanel, macField));
    ASSERT_NE(mac, nullptr);
    mac->window()->activateWindow();
    ASSERT_TRUE(WaitForWindowActive(mac->window()));
    mac->setFocus();
    mac->selectAll();
    QTest::keyClicks(mac, "00:0A");
    QTest::keyClick(mac, Qt::Key_Return);
    ASSERT_TRUE(Until([] { return Main.state == STATE_CONFIGURING && Io.wantToSave == 1; }));

    {
        Dialogs dialogs;
        dialogs.Then(Dialogs::Answer::No);
        CloseWindow(Gui.mainPanel);
        EXPECT_EQ(
            RunLoop([&] { return dialogs.ScriptDone() && ButtonThreadsRunning() == 0; }, kQuitMs),
            kStillRunning)
            << "the program ended";
        ASSERT_EQ(dialogs.Seen().size(), 1u);
        EXPECT_EQ(dialogs.Seen()[0].title, "Quit program");
        EXPECT_EQ(dialogs.Seen()[0].text, kUnsavableChangesQuestion);
    }
    EXPECT_TRUE(Window(Gui.mainPanel)->isVisible());
    EXPECT_EQ(Main.state, STATE_CONFIGURING);
    EXPECT_EQ(Io.wantToSave, 1) << "the changes were dropped";
    EXPECT_EQ(mac->text().toStdString(), "00:0A");
    int quitTimer = -1;
    GetCtrlAttribute(Gui.mainPanel, TIMER_QUIT, CtrlAttr::Enabled, quitTimer);
    EXPECT_EQ(quitTimer, 0);

    // Yes: the program ends, and nothing offers to save (a chooser would be
    // a dialog more).
    Dialogs dialogs;
    dialogs.Then(Dialogs::Answer::Yes);
    CloseWindow(Gui.mainPanel);
    EXPECT_EQ(RunUntilQuit(), 0);
    EXPECT_EQ(dialogs.Seen().size(), 1u);
    EXPECT_TRUE(dialogs.ScriptDone());
}
