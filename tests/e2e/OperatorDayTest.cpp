// The operator's whole day through the real window (the Qt view offscreen,
// real mouse clicks and key presses), against the simulated instrument (and
// the text router in the TS Router edition): start, connect (the router
// chosen first), load a settings file through the file dialog, edit a row,
// run two passes, pause, apply a row by hand, continue, stop, back to the
// configuration table, save through the file dialog, quit; then the start
// with the recover file as the stopped cycles left it, as after a reboot:
// paused, they go on when continued, until the day ends with a stop. Checked
// on the way: the CSV files' lines against the measurements made, the
// measurement table, the recovery state, the saved file, and in the editions
// that publish, the sub-agent's tables through a real snmpd. Writes
// screenshots/<program>-e2e-<state>.png into the build folder.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "DeviceActivation.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "NetSnmpTools.h"
#include "OutputFiles.h"
#include "QtView.h"
#include "QvxControl.h"
#include "QvxSim.h"
#include "Registry.h"
#include "RouterControl.h"
#include "SnmpAgent.h"
#include "Snmpd.h"
#include "Startup.h"
#include "SubAgentTables.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "TempFolder.h"
#include "TestEdition.h"
#include "UiView.h"
#include "UserInterface.h"
#include "VikinxSim.h"
#include "WindowEvidence.h"
#include "gui.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kHostKey = "SOFTWARE\\Tarvik\\SoftwarePlatform\\QVX";
constexpr const char* kEditedAlias = "Edited 1";

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at));
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

// The value line under a block's label.
void SetBlock(std::vector<std::string>& lines, const std::string& label, const std::string& value) {
    const auto at = std::find(lines.begin(), lines.end(), label);
    ASSERT_NE(at, lines.end()) << label;
    ASSERT_NE(at + 1, lines.end()) << label;
    *(at + 1) = value;
}

// One entry of the settings file: its lines after "# Entry number: N".
struct FileEntry {
    std::vector<std::string> lines;
    const std::string& alias() const { return lines[0]; }
    const std::string& input() const { return lines[3]; }
};

// The settings file of the day: the edition's demo file (the TS Router
// edition's with its text router) cut to two entries on each of the first
// two inputs, the shortest measurement time (3 s) and no repetitions, auto
// resume off and "Restore last state" after a restart, and the file's
// closing blocks as they stand (the IP inputs' transcoding), but the router's
// analyzer port: an ASI port of the demo instrument other than the first,
// which the connect chooses. Every entry is active all day, but in the Basic
// edition, whose entries of one input may not overlap in time: there the
// first entry of an input runs on weekdays and the second at weekends, so
// that on the test's Tuesday each input has one entry to measure and one to
// leave asleep.
struct DayFile {
    std::string bytes;
    std::vector<FileEntry> entries;
    std::vector<bool> active;  // by entry, on the test's Tuesday
};

DayFile MakeDayFile(const std::string& source, const std::string& instrument,
                    const std::string& router, const std::string& folder) {
    DayFile day;
    const std::string bytes = ReadBytes(source);
    const std::vector<std::string> lines = SplitLines(bytes);
    std::vector<std::string> header;
    std::vector<FileEntry> all;
    std::vector<std::string> closing;
    bool inEntry = false;
    for (const std::string& line : lines) {
        if (line.rfind("# Entry number: ", 0) == 0) {
            all.emplace_back();
            inEntry = true;
        } else if (inEntry && !line.empty()) {
            all.back().lines.push_back(line);
        } else if (inEntry) {
            // A blank line ends the entry; what follows the last one is the
            // closing part, blank lines and all.
            inEntry = false;
        } else if (!all.empty()) {
            closing.push_back(line);
        } else {
            header.push_back(line);
        }
    }
    std::map<std::string, int> perInput;
    for (FileEntry& entry : all) {
        if (entry.lines.size() < 5) {
            continue;
        }
        if (perInput.count(entry.input()) == 0 && perInput.size() == 2) {
            continue;
        }
        const int onInput = ++perInput[entry.input()];
        if (onInput > 2) {
            continue;
        }
        const bool weekend = EDITION == EDITION_BASIC && onInput == 2;
        entry.lines[1] = EDITION != EDITION_BASIC ? "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59"
                         : weekend                ? "Sa,Su 00:00-23:59"
                                                  : "Mo,Tu,We,Th,Fr 00:00-23:59";
        if (entry.lines.size() >= 7) {
            entry.lines[5] = "3";
            entry.lines[6] = "0";
        }
        day.entries.push_back(entry);
        day.active.push_back(!weekend);
    }
    SetBlock(header, "# QVX ip address", instrument);
    SetBlock(header, "# Measurement folder", folder);
    SetBlock(header, "# Auto resume time", "-1");
    SetBlock(header, "# Recover mode", "0");
    SetBlock(header, "# Enable logging", "1");
    SetBlock(header, "# Measurement table entry count", std::to_string(day.entries.size()));
    if (!router.empty()) {
        SetBlock(header, "# Router ip address", router);
        SetBlock(closing, "# Qvx input port, where router is connected to",
                 "Analyzer 00:0A:1B:00:00:21 Port 1");
    }
    std::vector<std::string> out = header;
    for (std::size_t k = 0; k < day.entries.size(); ++k) {
        out.push_back("# Entry number: " + std::to_string(k + 1));
        out.insert(out.end(), day.entries[k].lines.begin(), day.entries[k].lines.end());
        if (k + 1 < day.entries.size() || !closing.empty()) {
            out.push_back("");
        }
    }
    out.insert(out.end(), closing.begin(), closing.end());
    day.bytes = JoinLines(out);
    // The router's port is the file's last line, with no line end.
    if (bytes.size() < 2 || bytes.compare(bytes.size() - 2, 2, "\r\n") != 0) {
        day.bytes.resize(day.bytes.size() - 2);
    }
    return day;
}

// What the cycles measured, as they hand each measurement to the files: the
// aliases in the order measured.
std::mutex measuredMutex;
std::vector<std::string> measured;
void (*writeToFiles)(ConfigurationEntry&, const RfResults&, const std::vector<LogEntry>&) = nullptr;

void CountMeasurement(ConfigurationEntry& entry, const RfResults& results,
                      const std::vector<LogEntry>& logEntries) {
    {
        std::lock_guard<std::mutex> guard(measuredMutex);
        measured.push_back(entry.alias);
    }
    writeToFiles(entry, results, logEntries);
}

void WatchMeasurements() {
    writeToFiles = MeasureHooks.writeMeasurementToFiles;
    MeasureHooks.writeMeasurementToFiles = CountMeasurement;
}

std::vector<std::string> Measured() {
    std::lock_guard<std::mutex> guard(measuredMutex);
    return measured;
}

int CountOf(const std::vector<std::string>& list, const std::string& alias) {
    return static_cast<int>(std::count(list.begin(), list.end(), alias));
}

// The measurements so far, for a failure's message.
std::string MeasuredText() {
    std::string text = "\nmeasured:";
    for (const std::string& alias : Measured()) {
        text += " [" + alias + "]";
    }
    return text;
}

// The CSV files of one kind ("Measure", "Log") and alias in the folder: the
// data lines of all of them (the two header lines off), and whether every
// file ends with a whole line and every data line has the header's fields.
struct CsvLines {
    int data = 0;
    bool whole = true;
    int files = 0;
};

CsvLines ReadCsv(const std::string& folder, const std::string& kind, const std::string& alias) {
    CsvLines result;
    const std::string prefix =
        kind + "_" + OutputFileNamePart(Qvx.siteName) + "_" + OutputFileNamePart(alias) + "[";
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().filename().string().rfind(prefix, 0) != 0) {
            continue;
        }
        ++result.files;
        const std::string all = ReadBytes(file.path());
        result.whole =
            result.whole && all.size() >= 2 && all.compare(all.size() - 2, 2, "\r\n") == 0;
        const std::vector<std::string> lines = SplitLines(all);
        if (lines.size() < 2 || !lines[1].empty()) {
            result.whole = false;
            continue;
        }
        const auto fields = std::count(lines[0].begin(), lines[0].end(), ';');
        for (std::size_t k = 2; k < lines.size(); ++k) {
            ++result.data;
            if (kind == "Measure" && std::count(lines[k].begin(), lines[k].end(), ';') != fields) {
                result.whole = false;
            }
        }
    }
    return result;
}

QString ScreenshotFolder() {
    const char* build = std::getenv("ORVANE_TEST_BUILD_DIR");
    const QString folder = QString::fromLocal8Bit(build != nullptr ? build : ".") + "/screenshots";
    QDir().mkpath(folder);
    return folder;
}

std::string AutostartEntry(const std::string& config) {
    const std::string folder = config + "/autostart";
    if (std::filesystem::is_directory(folder)) {
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            if (file.path().extension() == ".desktop") {
                return file.path().string();
            }
        }
    }
    return "";
}

// The Exec line's arguments; the paths of the test hold no quotes, spaces or
// escapes.
std::vector<std::string> ExecArguments(const std::string& entry) {
    std::istringstream in(ReadBytes(entry));
    std::string line;
    std::vector<std::string> arguments;
    while (std::getline(in, line)) {
        if (line.rfind("Exec=", 0) == 0) {
            std::istringstream words(line.substr(5));
            std::string word;
            while (words >> word) {
                word.erase(std::remove(word.begin(), word.end(), '"'), word.end());
                arguments.push_back(word);
            }
        }
    }
    return arguments;
}

class Window {
  public:
    explicit Window(QtView& view) : view_(view) {}

    QWidget* Control(int control) const {
        view_.Refresh();
        return view_.ControlWidget(Gui.mainPanel, control);
    }
    QWidget* Panel() const {
        view_.Refresh();
        return view_.PanelWidget(Gui.mainPanel);
    }
    // A left click on the control's widget, as the window system gives it.
    void Click(int control) const {
        QWidget* widget = Control(control);
        ASSERT_NE(widget, nullptr) << control;
        ASSERT_TRUE(widget->isVisible() && widget->isEnabled()) << control;
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    QTableView* Table() const { return qobject_cast<QTableView*>(Control(TABLE_CONFIGURATION)); }
    // A click on a table cell (1-based), delivered to the window.
    void ClickCell(int row, int column) const {
        QTableView* table = Table();
        ASSERT_NE(table, nullptr);
        const QModelIndex index = table->model()->index(row - 1, column - 1);
        table->scrollTo(index);
        const QPoint cell = table->visualRect(index).center();
        QTest::mouseClick(Panel()->windowHandle(), Qt::LeftButton, {},
                          table->viewport()->mapTo(Panel(), cell));
    }
    QString CellText(int row, int column) const {
        QTableView* table = Table();
        return table == nullptr ? QString()
                                : table->model()->index(row - 1, column - 1).data().toString();
    }
    int Rows() const {
        QTableView* table = Table();
        return table == nullptr ? -1 : table->model()->rowCount();
    }
    // Runs the window (and so the callbacks) until done() holds. A message
    // box that comes up meanwhile is no step of the day: it is told and
    // closed, where it would keep its own loop, and the wait, for ever.
    static bool Until(const std::function<bool()>& done, int ms = 60000,
                      std::source_location where = std::source_location::current()) {
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
                    ADD_FAILURE() << "unexpected message: " << box->text().toStdString();
                    box->reject();
                }
            }
        });
        guard.start(100);
        return WaitForState(done, ms, where);
    }
    void Shot(const std::string& state) const {
        view_.Refresh();
        QCoreApplication::processEvents();
        const QImage image = Panel()->grab().toImage();
        EXPECT_FALSE(image.isNull()) << state;
        image.save(ScreenshotFolder() + "/" + QString::fromStdString(TestProgramName()) + "-e2e-" +
                   QString::fromStdString(state) + ".png");
    }
    static std::string Label(int control) {
        std::string label;
        GetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::LabelText, label);
        return label;
    }
    static std::string Status() {
        std::string text;
        GetCtrlVal(Gui.mainPanel, TEXT_STATUS, text);
        return text;
    }

  private:
    QtView& view_;
};

// Answers the next dialog as the operator does, from a timer of the event
// loop: a dialog of the user-interface thread runs a loop of its own, and a
// worker's is shown by the main loop; the timer ticks in both. A dialog is
// answered once it has come to the front (its fields react to keys only
// then), one step a tick, until it has gone.
class DialogAnswer {
  public:
    // step: one action on the dialog; it may be called again while the dialog
    // stays open.
    explicit DialogAnswer(std::function<void(QDialog*)> step) : step_(std::move(step)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(20);
    }
    bool Done() const { return done_; }

  private:
    void Tick() {
        if (done_) {
            return;
        }
        if (dialog_.isNull()) {
            if (acted_) {
                done_ = true;
                timer_.stop();
                return;
            }
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible()) {
                    dialog_ = d;
                }
            }
        }
        if (dialog_.isNull() || !dialog_->isVisible()) {
            if (acted_) {
                done_ = true;
                timer_.stop();
            }
            return;
        }
        // Bounded: a dialog that never goes is given up, and an unexpected
        // one in front of it (which would keep a dialog's own loop waiting
        // for ever) is told and closed.
        if (++ticks_ > kTickLimit) {
            ADD_FAILURE() << "the dialog does not go: " << dialog_->windowTitle().toStdString();
            dialog_->reject();
            return;
        }
        QWidget* front = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(front); box != nullptr && box != dialog_) {
            ADD_FAILURE() << "unexpected question: " << box->text().toStdString();
            box->reject();
            return;
        }
        // A completion list that opened on a typed name takes the focus as
        // a popup of its own; the step closes it.
        // Offscreen, a dialog opened from inside a callback may never be
        // told it is active: after a second it is answered all the same.
        if (!dialog_->isActiveWindow() && QApplication::activePopupWidget() == nullptr &&
            ticks_ < kActiveWait) {
            return;
        }
        acted_ = true;
        step_(dialog_.data());
    }

    static constexpr int kTickLimit = 3000;  // a minute of 20 ms ticks
    static constexpr int kActiveWait = 50;
    std::function<void(QDialog*)> step_;
    QTimer timer_;
    int ticks_ = 0;
    QPointer<QDialog> dialog_;
    bool acted_ = false;
    bool done_ = false;
};

// The path typed into the file chooser's name field, then Return; a
// completion list that opens on the typed name is closed first.
std::function<void(QDialog*)> TypeFileName(const std::string& path) {
    // Typed once: the chooser may move to the typed folder and keep only the
    // name in the field.
    auto steps = std::make_shared<int>(0);
    return [path, steps](QDialog* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        if (chooser == nullptr) {
            ADD_FAILURE() << "not a file dialog: " << dialog->windowTitle().toStdString();
            dialog->reject();
            return;
        }
        auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
        if (name == nullptr) {
            ADD_FAILURE() << "no name field";
            dialog->reject();
            return;
        }
        const int step = (*steps)++;
        if (step == 0) {
            EXPECT_EQ(chooser->nameFilters(),
                      QStringList{"Tarvik Orvane configuration files (*.cfg)"});
            name->setFocus();
            QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(name, Qt::Key_Delete);
            QTest::keyClicks(name, QString::fromStdString(path));
        } else if (QCompleter* completer = name->completer();
                   completer != nullptr && completer->popup()->isVisible()) {
            QTest::keyClick(completer->popup(), Qt::Key_Escape);
        } else if (step < 5) {
            QTest::keyClick(name, Qt::Key_Return);
        } else {
            // Keys that do not reach an inactive dialog: its accept, as
            // the Save button gives it.
            name->setText(QString::fromStdString(path));
            static_cast<QDialog*>(chooser)->accept();
        }
    };
}

// How the window shows a text of the program: UTF-8 where it is, one byte a
// character otherwise.
QString AsShown(const std::string& text) {
    const QString utf8 = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return utf8.contains(QChar::ReplacementCharacter)
               ? QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()))
               : utf8;
}

// The value of the object at oid in a walk; empty when the walk has none.
std::string ObjectAt(const SubAgentWalk& walk, const std::string& oid) {
    for (const SubAgentObject& object : walk.objects) {
        if (object.oid == oid) {
            return object.value;
        }
    }
    return "";
}

// A test that stops early still ends the program it started: no popup left
// waiting, no cycles or sub-agent running into the process's exit.
struct ProgramGuard {
    bool started = false;
    ~ProgramGuard() {
        if (started) {
            AttachUserInterfaceView(nullptr);
            TearDownProgram();
        }
        MeasureHooks.writeMeasurementToFiles = nullptr;
    }
    ProgramGuard() = default;
    ProgramGuard(const ProgramGuard&) = delete;
    ProgramGuard& operator=(const ProgramGuard&) = delete;
};

bool RequestedRowPending() {
    std::lock_guard<OwnedLock> guard(Measure.lock);
    return Table.requestedRow != 0;
}

// Runs the event loop until the quit ends it. A question the quit should not
// ask (unsaved settings) is answered No and fails the test, rather than
// keeping the loop waiting for ever.
void RunUntilQuit() {
    std::string unexpected;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&unexpected] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
                unexpected += box->text().toStdString() + "\n";
                if (QAbstractButton* no = box->button(QMessageBox::No)) {
                    no->click();
                } else {
                    box->reject();
                }
            }
        }
    });
    guard.start(50);
    RunUserInterface();
    EXPECT_EQ(unexpected, "") << "asked at the quit";
}

bool Parked(ProgramState state) {
    return Main.state == state && Gui.busyTsv.Get() == 0;
}

}  // namespace

TEST(OperatorDay, FromConnectToTheRestartAfterAReboot) {
    const auto started = Clock::now();
    const bool publishes = SnmpAgent_EditionPublishes(EDITION) != 0;
    const bool router = EDITION == EDITION_TS_ROUTER;
    TempFolder registry;
    TempFolder config;
    TempFolder output;
    TempFolder files;
    QvxSim sim(ReadBytes(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo.json"));
    std::unique_ptr<VikinxSim> vikinx;
    if (router) {
        vikinx = std::make_unique<VikinxSim>("normal", 16, 16);
    }
    std::unique_ptr<Snmpd> snmpd;
    setenv("ORVANE_REGISTRY", registry.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    setenv("ORVANE_INSTRUMENT_ADDRESS", sim.Address().c_str(), 1);
    if (publishes) {
        // The instrument's own computer, where the sub-agent runs, with an
        // operator who may do everything.
        snmpd = std::make_unique<Snmpd>();
        setenv("ORVANE_AGENTX_SOCKET", snmpd->AgentXSocket().c_str(), 1);
        ASSERT_EQ(
            RegistryWriteString(REGISTRY_LOCAL_MACHINE, kHostKey, "MaterialNumber", "2110.4100.02"),
            REGISTRY_OK);
        ASSERT_EQ(RegistryWriteDword(REGISTRY_LOCAL_MACHINE,
                                     std::string(kHostKey) + "\\Orvane Info", "User mode", 0),
                  REGISTRY_OK);
    }
    const std::string source =
        router ? std::string(ORVANE_SOURCE_DIR) + "/tests/shell/settings/tsrouter-vikinx.cfg"
               : std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/demo-settings/" +
                     TestProgramName() + ".cfg";
    const DayFile day =
        MakeDayFile(source, sim.Address(), router ? vikinx->Address() : "", output.path());
    ASSERT_GE(day.entries.size(), 2u);
    const int entries = static_cast<int>(day.entries.size());
    const std::string loadPath = files / "day.cfg";
    WriteBytes(loadPath, day.bytes);

    static int argc = 1;
    static std::string name = TestProgramName();
    static char* argv[] = {name.data(), nullptr};
    QtView view(argc, argv);
    AttachUserInterfaceView(&view);
    ProgramGuard program;
    ASSERT_EQ(StartUpProgram(argc, argv), 0);
    program.started = true;
    WatchMeasurements();
    Window window(view);
    ASSERT_NE(window.Panel(), nullptr);
    ASSERT_TRUE(WaitForWindowExposed(window.Panel()));
    window.Shot("start");

    // The TS Router edition's router: its type chosen in the ring with the
    // keyboard, its address typed, before the connect reads its inputs.
    if (router) {
        auto* ring = qobject_cast<QComboBox*>(window.Control(RING_ROUTER));
        ASSERT_NE(ring, nullptr);
        ASSERT_TRUE(ring->isVisible() && ring->isEnabled());
        const int vikinxItem = ring->findText(ROUTER_TYPE_VIKINX);
        ASSERT_GE(vikinxItem, 0);
        for (int k = ring->currentIndex(); k < vikinxItem; ++k) {
            QTest::keyClick(ring, Qt::Key_Down);
        }
        ASSERT_TRUE(Window::Until([] { return Router.type == ROUTER_TYPE_VIKINX; }));
        auto* field = qobject_cast<QLineEdit*>(window.Control(TEXT_ROUTER_IP));
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(Window::Until([&] { return field->isVisible(); }));
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QString::fromStdString(vikinx->Address()));
        ASSERT_TRUE(Window::Until([&] { return Router.address == vikinx->Address(); }));
    }

    // Connect.
    window.Click(PICTUREBUTTON_SET_QVX);
    ASSERT_TRUE(Window::Until([] {
        return DeviceActivationRunning() == 0 &&
               (Main.state == STATE_CONFIGURING || Main.state == STATE_READY);
    })) << Window::Status();
    window.Shot("connected");

    // Load the day's settings through the file dialog: the load connects to
    // the file's instrument (and router) and fills the table.
    {
        DialogAnswer chooser(TypeFileName(loadPath));
        window.Click(PICTUREBUTTON_LOAD);
        ASSERT_TRUE(Window::Until([&] { return chooser.Done(); })) << "the load's file dialog";
    }
    ASSERT_TRUE(Window::Until([&] {
        return Gui.busyTsv.Get() == 0 && DeviceActivationRunning() == 0 &&
               Main.state == STATE_READY && Table.rows == entries;
    })) << Window::Status();
    const int aliasColumn = TableGetColumn("Alias");
    ASSERT_GE(aliasColumn, 1);
    for (int row = 1; row <= entries; ++row) {
        EXPECT_EQ(window.CellText(row, aliasColumn),
                  AsShown(day.entries[static_cast<std::size_t>(row - 1)].alias()))
            << row;
    }
    window.Shot("loaded");

    // Edit the first row's alias with the keyboard.
    {
        // The main window has the focus again once the file dialog has gone.
        window.Panel()->activateWindow();
        ASSERT_TRUE(WaitForWindowActive(window.Panel()));
        QTableView* table = window.Table();
        ASSERT_NE(table, nullptr);
        table->setCurrentIndex(table->model()->index(0, aliasColumn - 1));
        table->edit(table->currentIndex());
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, kEditedAlias);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // Shown, and taken into the configuration that the cycles will run.
    ASSERT_TRUE(Window::Until([&] {
        const ConfigurationList* current = TableGetLastUndoRedoStep();
        return window.CellText(1, aliasColumn) == QString(kEditedAlias) && current != nullptr &&
               !current->empty() && current->front().alias == kEditedAlias &&
               Main.state == STATE_READY;
    })) << Window::Status();
    std::vector<std::string> aliases;
    for (const FileEntry& entry : day.entries) {
        aliases.push_back(entry.alias());
    }
    aliases[0] = kEditedAlias;
    // The aliases that the day measures; in the Basic edition the weekend
    // entries stay asleep all the test.
    std::vector<std::string> measuring;
    for (std::size_t k = 0; k < aliases.size(); ++k) {
        if (day.active[k]) {
            measuring.push_back(aliases[k]);
        }
    }
    const auto asleep = [&](const std::string& alias) {
        return std::find(measuring.begin(), measuring.end(), alias) == measuring.end();
    };
    window.Shot("edited");

    // Run two passes.
    EXPECT_EQ(Window::Label(PICTUREBUTTON_RUN), "Run cycles");
    window.Click(PICTUREBUTTON_RUN);
    ASSERT_TRUE(Window::Until([&] {
        const std::vector<std::string> done = Measured();
        return std::all_of(measuring.begin(), measuring.end(),
                           [&](const std::string& a) { return CountOf(done, a) >= 2; });
    })) << Window::Status()
        << MeasuredText();
    EXPECT_EQ(Main.state, STATE_RUNNING);
    EXPECT_EQ(window.Rows(), entries);
    // The measurement layout has an alias column of its own.
    const int measuredAlias = TableGetColumn("Alias");
    ASSERT_GE(measuredAlias, 1);
    window.Shot("running");

    // Pause.
    window.Click(PICTUREBUTTON_PAUSE);
    ASSERT_TRUE(Window::Until([] { return Parked(STATE_PAUSED); })) << Window::Status();
    EXPECT_EQ(Window::Label(PICTUREBUTTON_PAUSE), "Continue cycles");
    EXPECT_FALSE(window.Control(PICTUREBUTTON_RUN)->isEnabled());
    const std::size_t atPause = Measured().size();
    window.Shot("paused");

    // Apply the next row after the first that the day measures by hand (the
    // second, the third in the Basic edition): a click on its alias sets its
    // configuration on the instrument once.
    int applied = 2;
    while (applied < entries && !day.active[static_cast<std::size_t>(applied - 1)]) {
        ++applied;
    }
    sim.ClearLog();
    window.ClickCell(applied, measuredAlias);
    ASSERT_TRUE(Window::Until([&] {
        if (RequestedRowPending() || Gui.busyTsv.Get() != 0) {
            return false;
        }
        const std::vector<QvxSimRequest> heard = sim.RequestLog();
        return std::any_of(heard.begin(), heard.end(),
                           [](const QvxSimRequest& r) { return r.pdu == "set"; });
    })) << Window::Status();
    EXPECT_EQ(Measured().size(), atPause) << "paused cycles measure nothing";
    EXPECT_EQ(Main.state, STATE_PAUSED);
    window.Shot("applied");

    // Continue: the input of the applied row goes on with that row.
    window.Click(PICTUREBUTTON_PAUSE);
    const std::string appliedInput = day.entries[applied - 1].input();
    std::string firstAfter;
    ASSERT_TRUE(Window::Until([&] {
        const std::vector<std::string> done = Measured();
        for (std::size_t k = atPause; k < done.size(); ++k) {
            const auto entry = std::find(aliases.begin(), aliases.end(), done[k]);
            if (entry != aliases.end() &&
                (router || day.entries[static_cast<std::size_t>(entry - aliases.begin())].input() ==
                               appliedInput)) {
                firstAfter = done[k];
                return done.size() >= atPause + measuring.size();
            }
        }
        return false;
    })) << Window::Status()
        << MeasuredText();
    EXPECT_EQ(firstAfter, aliases[applied - 1]) << "the applied row is measured first";
    EXPECT_EQ(Main.state, STATE_RUNNING);
    EXPECT_EQ(Window::Label(PICTUREBUTTON_PAUSE), "Pause cycles");
    window.Shot("resumed");

    // Stop.
    window.Click(PICTUREBUTTON_RUN);
    ASSERT_TRUE(Window::Until([] { return Parked(STATE_STOPPED); })) << Window::Status();
    EXPECT_EQ(Window::Label(PICTUREBUTTON_RUN), "Restart cycles");
    window.Shot("stopped");
    const std::vector<std::string> done = Measured();
    for (const std::string& alias : aliases) {
        if (asleep(alias)) {
            EXPECT_EQ(CountOf(done, alias), 0) << alias << " is measured out of its period";
        }
    }

    // The measurement table: one row per entry, with its alias.
    EXPECT_EQ(window.Rows(), entries);
    for (int row = 1; row <= entries; ++row) {
        EXPECT_EQ(window.CellText(row, measuredAlias),
                  AsShown(aliases[static_cast<std::size_t>(row - 1)]));
    }
    // The CSV files: a whole line for every measurement, in the editions
    // that write measurement files; whole log files everywhere.
    const bool measureFiles = EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC;
    int csvLines = 0;
    for (const std::string& alias : aliases) {
        const CsvLines measure = ReadCsv(output.path(), "Measure", alias);
        EXPECT_TRUE(measure.whole) << alias;
        EXPECT_EQ(measure.data, measureFiles ? CountOf(done, alias) : 0) << alias;
        EXPECT_EQ(measure.files > 0, measureFiles && !asleep(alias)) << alias;
        csvLines += measure.data;
        const CsvLines log = ReadCsv(output.path(), "Log", alias);
        EXPECT_TRUE(log.whole) << alias;
        csvLines += log.data;
    }
    // The sub-agent's tables as a manager reads them: one alias row per entry
    // and as many measurements per alias as were made.
    if (publishes) {
        NetSnmpTools tools;
        const SubAgentWalk walk = WalkSubAgentThroughSnmpd(tools, snmpd->Address());
        EXPECT_EQ(walk.status, 0) << walk.errors;
        EXPECT_TRUE(walk.ended);
        EXPECT_EQ(ObjectAt(walk, SubAgentTableOid(EDITION, SubAgentTable::AliasCount)),
                  std::to_string(entries));
        for (std::size_t k = 0; k < aliases.size(); ++k) {
            const std::string& alias = aliases[k];
            const int made = CountOf(done, alias);
            EXPECT_EQ(ObjectAt(walk, AliasRowOid(EDITION, static_cast<int>(k) + 1)), alias);
            // The rows kept (the last hundred), and the last one's number.
            EXPECT_EQ(ObjectAt(walk, InfoOid(EDITION, 3, alias)),
                      std::to_string(std::min(100, made)))
                << alias;
            EXPECT_EQ(ObjectAt(walk, InfoOid(EDITION, 2, alias)), std::to_string(made - 1))
                << alias;
            EXPECT_NE(ObjectAt(walk, MeasOid(EDITION, 3, made - 1, alias)), "") << alias;
            EXPECT_EQ(ObjectAt(walk, MeasOid(EDITION, 3, made, alias)), "") << alias;
        }
    }
    // The recovery state a reboot now would find: the entry names the recover
    // file, a whole settings file of the running configuration.
    const std::string entry = AutostartEntry(config.path());
    ASSERT_FALSE(entry.empty()) << "no autostart entry while cycles exist";
    const std::vector<std::string> command = ExecArguments(entry);
    ASSERT_EQ(command.size(), 3u) << ReadBytes(entry);
    const std::string recoverFile = command[1];
    const std::string recoverBytes = ReadBytes(recoverFile);
    EXPECT_NE(recoverBytes.find(std::string("\r\n") + kEditedAlias + "\r\n"), std::string::npos);
    EXPECT_NE(recoverBytes.find("# Measurement table entry count\r\n" + std::to_string(entries)),
              std::string::npos);
    const std::string entryBytes = ReadBytes(entry);

    // Back to the configuration table: the save button is there only. The
    // cycles end, and with them the recovery state.
    window.Click(PICTUREBUTTON_TABLE);
    ASSERT_TRUE(Window::Until([] { return Parked(STATE_READY); })) << Window::Status();
    EXPECT_FALSE(std::filesystem::exists(recoverFile)) << "ended cycles leave no recover file";
    EXPECT_TRUE(AutostartEntry(config.path()).empty()) << "ended cycles leave no autostart entry";
    window.Shot("configuration");

    // Save through the file dialog.
    const std::string savePath = files / "saved.cfg";
    {
        DialogAnswer chooser(TypeFileName(savePath));
        window.Click(PICTUREBUTTON_SAVE);
        ASSERT_TRUE(Window::Until([&] { return chooser.Done(); })) << "the save's file dialog";
    }
    ASSERT_TRUE(Window::Until([&] {
        return Gui.busyTsv.Get() == 0 && std::filesystem::exists(savePath);
    })) << Window::Status();
    window.Shot("saved");
    std::string expected = day.bytes;
    const std::string firstAlias = "# Entry number: 1\r\n" + day.entries[0].alias() + "\r\n";
    expected.replace(expected.find(firstAlias), firstAlias.size(),
                     "# Entry number: 1\r\n" + std::string(kEditedAlias) + "\r\n");
    EXPECT_EQ(ReadBytes(savePath), expected);
    EXPECT_EQ(recoverBytes, expected) << "the recover file holds the running configuration";

    // Quit: the configuration table shows no quit button, so the window is
    // closed; with the settings saved, nothing is asked.
    EXPECT_FALSE(window.Control(COMMANDBUTTON_QUIT)->isVisible());
    window.Panel()->close();
    RunUntilQuit();
    EXPECT_FALSE(std::filesystem::exists(recoverFile));
    EXPECT_TRUE(AutostartEntry(config.path()).empty());
    program.started = false;
    TearDownProgram();
    EXPECT_EQ(Measure.threadCount, 0);

    // The reboot: the session starts the program as the entry said when the
    // cycles were stopped.
    WriteBytes(recoverFile, recoverBytes);
    std::filesystem::create_directories(config / "autostart");
    WriteBytes(entry, entryBytes);
    std::vector<char*> reboot;
    for (const std::string& argument : command) {
        reboot.push_back(const_cast<char*>(argument.c_str()));
    }
    reboot.push_back(nullptr);
    int rebootArgc = static_cast<int>(command.size());
    const std::size_t beforeReboot = Measured().size();
    ASSERT_EQ(StartUpProgram(rebootArgc, reboot.data()), 0);
    program.started = true;
    WatchMeasurements();
    // Stopped cycles are recorded paused, and "Restore last state" brings
    // them back paused: the table of the day, waiting for the operator.
    EXPECT_EQ(command[2], "2");
    ASSERT_TRUE(Window::Until([&] { return Parked(STATE_PAUSED) && Table.rows == entries; }))
        << Window::Status();
    EXPECT_EQ(Window::Label(PICTUREBUTTON_PAUSE), "Continue cycles");
    window.Shot("recovered");
    window.Click(PICTUREBUTTON_PAUSE);
    ASSERT_TRUE(Window::Until([&] {
        const std::vector<std::string> now = Measured();
        return Main.state == STATE_RUNNING && now.size() >= beforeReboot + 2 * measuring.size();
    })) << Window::Status()
        << MeasuredText();
    for (const std::string& alias : aliases) {
        if (asleep(alias)) {
            EXPECT_EQ(CountOf(Measured(), alias), 0) << alias;
        } else {
            EXPECT_GT(CountOf(Measured(), alias), CountOf(done, alias)) << alias;
        }
    }
    EXPECT_EQ(window.Rows(), entries);
    EXPECT_EQ(window.CellText(1, TableGetColumn("Alias")), QString(kEditedAlias));
    std::vector<std::string> running = command;
    running[2] = "1";
    EXPECT_EQ(ExecArguments(AutostartEntry(config.path())), running)
        << "the same file, now running";
    window.Shot("recovered-running");

    // And the day's end: stop, back to the configuration table, and the
    // window closed.
    window.Click(PICTUREBUTTON_RUN);
    ASSERT_TRUE(Window::Until([] { return Parked(STATE_STOPPED); })) << Window::Status();
    window.Click(PICTUREBUTTON_TABLE);
    ASSERT_TRUE(Window::Until([] { return Parked(STATE_READY); })) << Window::Status();
    window.Panel()->close();
    RunUntilQuit();
    program.started = false;
    TearDownProgram();
    EXPECT_EQ(Measure.threadCount, 0);
    EXPECT_FALSE(std::filesystem::exists(recoverFile));
    for (const std::string& alias : aliases) {
        const CsvLines measure = ReadCsv(output.path(), "Measure", alias);
        EXPECT_TRUE(measure.whole) << alias;
        EXPECT_EQ(measure.data, measureFiles ? CountOf(Measured(), alias) : 0) << alias;
    }

    MeasureHooks.writeMeasurementToFiles = nullptr;
    view.Refresh();
    AttachUserInterfaceView(nullptr);
    unsetenv("ORVANE_INSTRUMENT_ADDRESS");
    unsetenv("ORVANE_AGENTX_SOCKET");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("ORVANE_REGISTRY");
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    std::printf("%s: %d entries, %zu measurements, %d CSV lines checked, %.1f s\n",
                TestProgramName().c_str(), entries, Measured().size(), csvLines, seconds);
}
