/*
 * Drives the program's real window in the test's process, with the demo instrument behind it. The
 * suite sets up what its tests share (instrument, folders, settings file, dialog operator), while
 * each test starts the program anew and ends it again. Input goes to the top-level window's
 * handle, so Qt routes it as it does a user's, and results are read back through the table and
 * configuration functions. Since clicks may start threads, Settle brings the event loop, the view
 * and those threads to rest before a test looks at the outcome.
 */
#include "DemoWindow.h"

#include <gtest/gtest.h>

#include <qpa/qwindowsysteminterface.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "ButtonThreads.h"
#include "DemoProgram.h"
#include "DeviceActivation.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "MeasureHooks.h"
#include "MeasureRecord.h"
#include "OfflineConfiguration.h"
#include "SnmpLibrary.h"
#include "Startup.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TableEvents.h"
#include "TableUndo.h"
#include "Threads.h"
#include "UiDriver.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"
#include "WindowEvidence.h"

namespace {

// The operator at the dialogs: a timer of the event loop, which also ticks
// in the loop of a dialog that the main thread waits in.
struct DialogOperator {
    QTimer timer;
    // When empty, Tick takes the answer to be Cancel.
    DemoWindow::Answers answers;
    // A QPointer becomes null when its dialog is deleted, so a later dialog at the same address is
    // not taken for one already answered.
    std::vector<QPointer<QDialog>> handled;
    std::vector<SeenDialog> seen;

    DialogOperator() {
        QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
        timer.start(10);
    }

    // Answers each visible dialog once. The dialog is noted as handled before its button is
    // clicked, so one that stays open is not answered again at the next tick.
    void Tick() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog == nullptr || !dialog->isVisible() ||
                std::find(handled.begin(), handled.end(), dialog) != handled.end()) {
                continue;
            }
            handled.emplace_back(dialog);
            auto* box = qobject_cast<QMessageBox*>(dialog);
            const SeenDialog shown{dialog->windowTitle().toStdString(),
                                   box != nullptr ? box->text().toStdString() : ""};
            seen.push_back(shown);
            const DemoWindow::Answer answer = answers ? answers(shown) : DemoWindow::Answer::Cancel;
            QAbstractButton* button = nullptr;
            // Only message boxes are answered by button. Cancel asks for No here, and a box
            // without the wanted button gets OK, then No: the answer Yes to a box with OK alone
            // clicks OK. Any other dialog, such as a file dialog, is rejected whatever the answer
            // was.
            if (box != nullptr) {
                const QMessageBox::StandardButton wanted =
                    answer == DemoWindow::Answer::Yes  ? QMessageBox::Yes
                    : answer == DemoWindow::Answer::Ok ? QMessageBox::Ok
                                                       : QMessageBox::No;
                button = box->button(wanted);
                if (button == nullptr) {
                    button = box->button(QMessageBox::Ok);
                }
                if (button == nullptr) {
                    button = box->button(QMessageBox::No);
                }
            }
            if (button != nullptr) {
                button->click();
            } else {
                dialog->reject();
            }
        }
    }
};

std::unique_ptr<DialogOperator> dialogs;

DemoWindow::Answer DefaultAnswer(const SeenDialog&) {
    return DemoWindow::Answer::No;
}

// The handle of the widget's top-level window. Events sent there are passed on by Qt itself: keys
// to the widget with the focus, mouse events to the widget under the point.
QWindow* HandleOf(QWidget* widget) {
    return widget != nullptr ? widget->window()->windowHandle() : nullptr;
}

std::string NumberText(double number) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, number);
    return std::string(text, written.ptr);
}

}  // namespace

void DemoWindow::SetUpTestSuite() {
    WindowSuite::SetUpTestSuite();
    // The SNMP library's start sets the C library's character type from the
    // environment (setlocale). The program starts it at its first
    // connection, on the connecting thread, while the window lays out its
    // first texts and reads that setting: a race of its own, not what these
    // tests watch, so the suite starts the library first, on this thread.
    {
        std::lock_guard<std::mutex> library(SnmpLibraryMutex());
        ASSERT_TRUE(SnmpLibraryStartLocked());
    }
    // The instrument comes before the settings file, which needs its address.
    sim_ = std::make_unique<QvxSim>(DemoSource("sim/scenarios/demo.json"));
    files_ = std::make_unique<TempFolder>();
    output_ = std::make_unique<TempFolder>();
    setenv("ORVANE_INSTRUMENT_ADDRESS", sim_->Address().c_str(), 1);
    const std::string path = *files_ / "demo.cfg";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the environment names it.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << DemoSettingsFile(sim_->Address(), output_->path());
    setenv("ORVANE_SETTINGS_FILE", path.c_str(), 1);
    dialogs = std::make_unique<DialogOperator>();
    dialogs->answers = DefaultAnswer;
}

void DemoWindow::TearDownTestSuite() {
    // The operator goes first, so that its timer no longer ticks while the rest is taken down.
    dialogs.reset();
    unsetenv("ORVANE_SETTINGS_FILE");
    unsetenv("ORVANE_INSTRUMENT_ADDRESS");
    sim_.reset();
    output_.reset();
    files_.reset();
    WindowSuite::TearDownTestSuite();
}

void DemoWindow::SetUp() {
    // The answers of the test before may refer to variables that are gone by now.
    AnswerDialogs(DefaultAnswer);
    ASSERT_EQ(StartUpProgram(ProgramArgc(), ProgramArgv()), 0);
    // Set only after a successful start, since TearDown ends the program only when this is true. A
    // failure further down in SetUp still gets its teardown.
    started_ = true;
    // Cycles the test starts leave no recover file or autostart entry.
    MeasureHooks.setRecoverAfterRebootStatus = [](int) {};
    view_->Refresh();
    ASSERT_TRUE(WaitForState(
        [] {
            return Main.state == STATE_READY && ButtonThreadsRunning() == 0 &&
                   DeviceActivationRunning() == 0;
        },
        60000));
    QWidget* window = Window(Gui.mainPanel);
    ASSERT_TRUE(WaitForWindowExposed(window));
    window->activateWindow();
    ASSERT_TRUE(WaitForWindowActive(window));
    Settle();
    // Forgets the requests and dialogs of the start, so that Sets() and TakeDialogs() tell only
    // what the test itself caused. This has to follow Settle, or late ones would still come in.
    sim_->ClearLog();
    TakeDialogs();
}

void DemoWindow::TearDown() {
    if (started_) {
        // The threads of the test's clicks end first: a row's apply is
        // given up, a fill has its answer.
        for (int tries = 0; tries < 100 && !Quiet(); ++tries) {
            Gui.abortRequested = 1;
            if (QTest::qWaitFor(Quiet, 200)) {
                break;
            }
        }
        EXPECT_TRUE(Quiet()) << "a thread of the table still runs";
        // A button thread that still runs (the cycles' start) is waited
        // for by the teardown.
        TearDownProgram();
        MeasureHooks.setRecoverAfterRebootStatus = nullptr;
        view_->Refresh();
        QCoreApplication::processEvents();
        started_ = false;
        // Left set, the request would carry over into the next test's program.
        Gui.abortRequested = 0;
    }
}

// An empty function brings the default back. The operator must exist, so this can be called only
// after SetUpTestSuite.
void DemoWindow::AnswerDialogs(Answers answers) {
    dialogs->answers = answers ? std::move(answers) : Answers(DefaultAnswer);
}

// Swaps the list out, so each call returns only the dialogs seen since the call before.
std::vector<SeenDialog> DemoWindow::TakeDialogs() {
    std::vector<SeenDialog> seen;
    seen.swap(dialogs->seen);
    return seen;
}

// The view is refreshed first, so that a panel the program has just changed is looked up in its
// present form. The same holds for Control.
QWidget* DemoWindow::Window(int panel) {
    view_->Refresh();
    return view_->PanelWidget(panel);
}

QWidget* DemoWindow::Control(int panel, int control) {
    view_->Refresh();
    return view_->ControlWidget(panel, control);
}

QTableView* DemoWindow::Table() {
    // Inside the class, Table alone names this method; the leading colons reach the program's
    // global table record. The cast gives null when the control has no widget or is no table view.
    return qobject_cast<QTableView*>(Control(::Table.panel, ::Table.control));
}

QWidget* DemoWindow::TableWindow() {
    QTableView* table = Table();
    return table != nullptr ? table->window() : nullptr;
}

void DemoWindow::Key(QWidget* window, int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(HandleOf(window), static_cast<Qt::Key>(key), modifiers);
}

void DemoWindow::Type(QWidget* window, const std::string& text) {
    for (const char c : text) {
        QTest::keyClick(HandleOf(window), c);
    }
}

// The point is given in the widget's coordinates, but the handle expects the window's: (5, 5) in a
// widget that lies at (100, 40) becomes (105, 45).
void DemoWindow::Click(QWidget* widget, QPoint at, Qt::MouseButton button) {
    QWidget* window = widget->window();
    QTest::mouseClick(HandleOf(window), button, {}, widget->mapTo(window, at));
}

void DemoWindow::DoubleClick(QWidget* widget, QPoint at) {
    QWidget* window = widget->window();
    const QPoint point = widget->mapTo(window, at);
    // A double click as the window system gives it: press, release, the
    // second press as a double click, release.
    QTest::mouseClick(HandleOf(window), Qt::LeftButton, {}, point);
    QTest::mouseDClick(HandleOf(window), Qt::LeftButton, {}, point);
}

void DemoWindow::Wheel(QWidget* widget, QPoint at, int steps) {
    QWidget* window = widget->window();
    const QPoint point = widget->mapTo(window, at);
    // Qt counts 120 for one notch of a wheel, so -2 steps send -240, and a positive number turns
    // the wheel away from the user. The pixel distance stays empty, which leaves the angle to
    // decide.
    QWindowSystemInterface::handleWheelEvent(HandleOf(window), point, window->mapToGlobal(point),
                                             QPoint(), QPoint(0, 120 * steps));
    // The wheel event may only be queued by now; the flush delivers it before the caller looks.
    QWindowSystemInterface::flushWindowSystemEvents();
    QCoreApplication::processEvents();
}

// Rows and columns count from 1 as in the program's table, while the model counts from 0, so cell
// (1, 1) is index (0, 0). Scrolling comes first because visualRect depends on the scroll position.
// The point is in the viewport's coordinates, so clicks must go to the viewport and not to the
// table.
QPoint DemoWindow::CellCentre(int row, int column) {
    QTableView* table = Table();
    const QModelIndex index = table->model()->index(row - 1, column - 1);
    table->scrollTo(index);
    return table->visualRect(index).center();
}

void DemoWindow::ClickCell(int row, int column, Qt::MouseButton button) {
    const QPoint at = CellCentre(row, column);
    Click(Table()->viewport(), at, button);
}

void DemoWindow::DoubleClickCell(int row, int column) {
    const QPoint at = CellCentre(row, column);
    DoubleClick(Table()->viewport(), at);
}

// A failed check leaves only this helper; the test itself goes on.
void DemoWindow::ClickControl(int panel, int control) {
    QWidget* widget = Control(panel, control);
    ASSERT_NE(widget, nullptr) << control;
    ASSERT_TRUE(widget->isVisible()) << control;
    Click(widget, widget->rect().center());
}

// True when no row's apply is requested and no fill, button, activation or offline thread is
// counted as running. TearDown, Settle and Settled all rely on this one condition.
bool DemoWindow::Quiet() {
    return ApplyRequested() == 0 && FillColumnRunning() == 0 && ButtonThreadsRunning() == 0 &&
           DeviceActivationRunning() == 0 && OfflineOperationRunning() == 0;
}

// Tries the quick way first and waits up to 30 seconds only when something still runs. Running out
// of time is not reported here, so a test that must know calls Settled with a limit and checks its
// result.
void DemoWindow::Settle() {
    if (!Settled(0)) {
        WaitForState(
            [] {
                DispatchPending();
                return Quiet();
            },
            30000);
    }
    view_->Refresh();
    QCoreApplication::processEvents();
}

bool DemoWindow::Settled(int limitMs) {
    // Several rounds, because handling one event can leave work for the next round.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents();
        DispatchPending();
        view_->Refresh();
    }
    // Dispatches at each poll, since a thread may post more work before it ends. Even with a limit
    // of 0 the condition is tried at least once.
    const bool quiet = QTest::qWaitFor(
        [] {
            DispatchPending();
            return Quiet();
        },
        limitMs);
    view_->Refresh();
    QCoreApplication::processEvents();
    return quiet;
}

int DemoWindow::Rows() {
    int rows = 0;
    GetNumTableRows(::Table.panel, ::Table.control, rows);
    return rows;
}

// The cell's type decides which kind of value is read. Type starts at -1, so a cell that is
// neither number nor picture, or whose type was not filled in, is read as text.
std::string DemoWindow::CellText(int row, int column) {
    // A table point has the column first and the row second.
    const Point cell = MakePoint(column, row);
    int type = -1;
    GetTableCellAttribute(::Table.panel, ::Table.control, cell, CellAttr::CellType, type);
    if (type == CELL_NUMERIC) {
        double number = 0.0;
        GetTableCellVal(::Table.panel, ::Table.control, cell, number);
        return NumberText(number);
    }
    if (type == CELL_PICTURE) {
        int picture = 0;
        GetTableCellVal(::Table.panel, ::Table.control, cell, picture);
        return "picture " + std::to_string(picture);
    }
    std::string text;
    GetTableCellVal(::Table.panel, ::Table.control, cell, text);
    return text;
}

// The table counts from 1 and the result from 0: cells[0][0] is row 1, column 1.
std::vector<std::vector<std::string>> DemoWindow::Cells() {
    int columns = 0;
    GetNumTableColumns(::Table.panel, ::Table.control, columns);
    std::vector<std::vector<std::string>> cells;
    for (int row = 1; row <= Rows(); ++row) {
        std::vector<std::string> line;
        for (int column = 1; column <= columns; ++column) {
            line.push_back(CellText(row, column));
        }
        cells.push_back(std::move(line));
    }
    return cells;
}

int DemoWindow::ColumnOf(const std::string& title) {
    return TableGetColumn(title);
}

// One line per entry, for comparing the configuration before and after a step. A change in a field
// that is not listed here leaves the text the same. The shared pointer keeps the list alive during
// the loop even if the program puts another in its place.
std::string DemoWindow::ConfigurationText() {
    const std::shared_ptr<const ConfigurationList> current = TableGetCurrentConfiguration();
    std::string text;
    if (current) {
        for (const ConfigurationEntry& entry : *current) {
            text += entry.alias + "|" + entry.input + "|" + std::to_string(entry.measurementTime) +
                    "|" + std::to_string(entry.additionalCyclesOnError) + "|" + entry.activePeriod +
                    "|" + NumberText(entry.frequency) + "\n";
        }
    }
    return text;
}

// Counts the set requests since the log was last cleared, which SetUp does before each test.
int DemoWindow::Sets() {
    int sets = 0;
    for (const QvxSimRequest& request : sim_->RequestLog()) {
        sets += request.pdu == "set" ? 1 : 0;
    }
    return sets;
}

// Reads the row under the lock of the measurement record; Quiet takes 0 to mean that no apply is
// waiting.
int DemoWindow::ApplyRequested() {
    std::lock_guard<OwnedLock> guard(Measure.lock);
    return ::Table.requestedRow;
}

QLineEdit* DemoWindow::OpenNumberEditor() {
    QTableView* table = Table();
    if (table == nullptr) {
        return nullptr;
    }
    for (QLineEdit* edit : table->viewport()->findChildren<QLineEdit*>()) {
        // Other line edits in the table lack this property and read as false; hidden editors are
        // passed over too.
        if (edit->isVisible() && edit->property("orvaneNumber").toBool()) {
            return edit;
        }
    }
    return nullptr;
}

std::string DemoWindow::Note(const QWidget* window) {
    if (window == nullptr) {
        return "";
    }
    auto* note = window->findChild<QLabel*>("orvaneNumberNote");
    // A label that exists but is hidden counts as no note.
    return note != nullptr && note->isVisible() ? note->text().toStdString() : "";
}

bool DemoWindow::ShownInItsView(const QWidget* editor) {
    if (editor == nullptr || !editor->isVisible() || !editor->window()->isVisible()) {
        return false;
    }
    const QWidget* view = editor->parentWidget();
    // An editor's geometry is in its parent's coordinates, as is the parent's rect, so the two
    // compare directly. An editor cut off at an edge does not count as shown: at 150 with a width
    // of 80 it does not fit a parent 200 wide.
    return view != nullptr && view->rect().contains(editor->geometry());
}

QWidget* DemoWindow::FocusWidget() {
    return QApplication::focusWidget();
}

// Fills the table with count entries made from copies of the current ones, repeated in turn. With
// three current entries, i = 4 copies the second and names it "entry 5" in row 5.
void DemoWindow::ShowEntries(int count) {
    const std::shared_ptr<const ConfigurationList> current = TableGetCurrentConfiguration();
    // An empty list would make the remainder below a division by zero.
    ASSERT_TRUE(current && !current->empty());
    ConfigurationList list;
    for (int i = 0; i < count; ++i) {
        ConfigurationEntry entry = (*current)[static_cast<std::size_t>(i) % current->size()];
        entry.alias = "entry " + std::to_string(i + 1);
        entry.row = i + 1;
        list.push_back(entry);
    }
    // The list goes into the table first, as the undo step and the check are meant for the new
    // entries. Settle then waits for whatever the check sets off.
    SetConfigurationListToTable(list, 1);
    TableAddUndoRedoStep(0);
    CheckTable();
    Settle();
}
