// The program's dialogs on a real X server (an Xvfb of the test's own, with
// no window manager, where windows stack as the program maps and raises
// them), through the view's own windows: a message box, a question, the file
// choosers and the folder chooser each open above the program's windows,
// whichever thread asks and whichever panel the program raised just before
// or raises while the dialog is open; and so the question of the quit from
// the active-period editor's close box, above the main window that the
// editor gives way to.

#include <gtest/gtest.h>

#include <qpa/qwindowsysteminterface.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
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
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ApeEditor.h"
#include "CheckedTableFixture.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "QtView.h"
#include "QvxControl.h"
#include "Startup.h"
#include "TableCheck.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "TempFolder.h"
#include "TestEdition.h"
#include "Tools.h"
#include "UiPopups.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"
#include "WindowEvidence.h"
#include "WindowSuite.h"
#include "XScreen.h"
#include "ape.h"
#include "gui.h"

namespace {

constexpr const char* kSaveQuestion = "Do you want to save your settings?";
// The real milliseconds a quit is given from the close to the end of the
// event loop, through its question and file chooser.
constexpr int kQuitMs = 20000;

struct ValidEntries : CheckedTable {
    using CheckedTable::Valid;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where a dialog stood when it was answered.
struct SeenDialog {
    std::string title;
    std::string text;
    bool onTop = false;
    std::string stacking;  // the windows' titles, bottom first
};

// The operator at the dialogs, who answers each once the window shows what
// the program left on the screen: the dialog and every panel the model
// shows are mapped, the panels it hides are not. Then the dialog's place in
// the server's stacking order is noted and the dialog answered: Yes or OK,
// a path for a file chooser, or cancelled. The timer also ticks in the loop
// of a dialog that the main thread waits in.
class Operator {
  public:
    enum class Answer { Accept, Cancel, Path };
    Operator(XScreen& x, QtView& view) : x_(x), view_(view) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(20);
    }
    void Then(Answer answer, std::string path = "") {
        script_.push_back({answer, std::move(path)});
    }
    // Runs on the main thread before the dialog is looked at, once per
    // dialog, when it is seen for the first time.
    void WhileOpen(std::function<void()> action) { whileOpen_ = std::move(action); }
    const std::vector<SeenDialog>& Seen() const { return seen_; }
    bool Done() const { return script_.empty(); }

  private:
    struct Step {
        Answer answer;
        std::string path;
    };

    // The panels' windows as the model wants them, and the dialog mapped,
    // in a stacking order that two looks in a row found the same: the
    // server may be between the program's requests at one look.
    bool Settled(QDialog* dialog) {
        const std::vector<XTopWindow> order = x_.StackingOrder();
        std::vector<unsigned long> ids;
        for (const XTopWindow& window : order) {
            ids.push_back(window.id);
        }
        const bool same = ids == lastOrder_;
        lastOrder_ = ids;
        if (!same) {
            return false;
        }
        auto viewable = [&order](const QWidget* widget) {
            return std::any_of(order.begin(), order.end(), [widget](const XTopWindow& w) {
                return w.id == static_cast<unsigned long>(widget->winId());
            });
        };
        if (!viewable(dialog)) {
            return false;
        }
        for (const int panel : {Gui.mainPanel, Gui.apePanel}) {
            QWidget* window = view_.PanelWidget(panel);
            int visible = 0;
            GetPanelAttribute(panel, PanelAttr::Visible, visible);
            if (window == nullptr || viewable(window) != (visible == 1)) {
                return false;
            }
        }
        return true;
    }

    void Tick() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog == nullptr || !dialog->isVisible() ||
                std::find(handled_.begin(), handled_.end(), dialog) != handled_.end()) {
                continue;
            }
            if (std::find(opened_.begin(), opened_.end(), dialog) == opened_.end()) {
                opened_.emplace_back(dialog);
                if (whileOpen_) {
                    whileOpen_();
                }
                continue;
            }
            if (!Settled(dialog)) {
                continue;
            }
            handled_.emplace_back(dialog);
            Note(dialog);
            if (script_.empty()) {
                ADD_FAILURE() << "unexpected dialog: " << seen_.back().title << ": "
                              << seen_.back().text;
                dialog->reject();
                continue;
            }
            const Step step = script_.front();
            script_.erase(script_.begin());
            Act(dialog, step);
        }
    }

    void Note(QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        SeenDialog seen{dialog->windowTitle().toStdString(),
                        box != nullptr ? box->text().toStdString() : "", false, ""};
        const std::vector<XTopWindow> order = x_.StackingOrder();
        for (const XTopWindow& window : order) {
            seen.stacking += "[" + window.title + "] ";
        }
        seen.onTop =
            !order.empty() && order.back().id == static_cast<unsigned long>(dialog->winId());
        seen_.push_back(seen);
    }

    static void Act(QDialog* dialog, const Step& step) {
        if (step.answer == Answer::Cancel) {
            dialog->reject();
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            QAbstractButton* button = box->button(QMessageBox::Yes);
            if (button == nullptr) {
                button = box->button(QMessageBox::Ok);
            }
            ASSERT_NE(button, nullptr);
            button->click();
            return;
        }
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        auto* name = chooser ? chooser->findChild<QLineEdit*>("fileNameEdit") : nullptr;
        ASSERT_NE(name, nullptr) << "not a file chooser: " << dialog->windowTitle().toStdString();
        name->setText(QString::fromStdString(step.path));
        static_cast<QDialog*>(chooser)->accept();
    }

    XScreen& x_;
    QtView& view_;
    QTimer timer_;
    std::vector<Step> script_;
    std::function<void()> whileOpen_;
    std::vector<QPointer<QDialog>> opened_;
    std::vector<QPointer<QDialog>> handled_;
    std::vector<SeenDialog> seen_;
    std::vector<unsigned long> lastOrder_;
};

class PopupsOnTop : public WindowSuite {
  protected:
    static void SetUpTestSuite() {
        temp_ = std::make_unique<TempFolder>();
        display_ = std::make_unique<VirtualDisplay>(*temp_ / "xvfb.log");
        ASSERT_FALSE(display_->name().empty()) << ReadText(*temp_ / "xvfb.log");
        setenv("DISPLAY", display_->name().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // No message bus here: without an address the bus library would try
        // to launch one through the X server (and leak what it took for it).
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (*temp_ / "no-session-bus")).c_str(), 1);
        x_ = std::make_unique<XScreen>(display_->name());
        ASSERT_TRUE(x_->Connected());
        // A wait that gives up keeps the X server's screen.
        UseScreen([] { return x_->RootShot(); });
        WindowSuite::SetUpTestSuite();
    }

    static void TearDownTestSuite() {
        UseScreen({});
        WindowSuite::TearDownTestSuite();
        x_.reset();
        display_.reset();
        temp_.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(view_);
        ASSERT_EQ(StartUpProgram(ProgramArgc(), ProgramArgv()), 0);
        started_ = true;
        // An instrument of one analyzer as a connect leaves it, with a ready
        // table of three entries on its inputs, nothing to save.
        Qvx.agentAddress = "127.0.0.2";
        Qvx.community = "private";
        Qvx.analyzerCount = 1;
        Analyzer& analyzer = Qvx.analyzers[0];
        analyzer.portCount = 4;
        for (AnalyzerPort& port : analyzer.ports) {
            port.usable = 1;
            port.capability.fill(1);
            port.type = 2;
        }
        Qvx.monitorConfigurations = {{"Default", {}}};
        for (int p = 0; p < 4; ++p) {
            // The IP edition's inputs each with a transcoding port.
            if (const int ring = IpIndicesToCtrlId(0, p); ring > 0) {
                SetCtrlVal(Gui.mainPanel, ring, std::string(std::to_string(p % 3 + 1)));
            }
        }
        Main.state = STATE_CONFIGURING;
        SetConfigurationListToTable({}, 0);
        SetConfigurationListToTable(ValidEntries::Valid(3), 0);
        TableAddUndoRedoStep(0);
        CheckTable();
        ASSERT_EQ(Main.state, STATE_READY);
        Io.wantToSave = 0;
        view_->Refresh();
        ASSERT_TRUE(WaitForWindowExposed(view_->PanelWidget(Gui.mainPanel)));
    }

    void TearDown() override {
        if (started_) {
            TableClearUndoRedoSteps();
            TearDownProgram();
        }
        view_->Refresh();
        Qvx = QvxInstrument{};
        Main.state = STATE_NO_DEVICE;
    }

    static QWidget* Window(int panel) {
        view_->Refresh();
        return view_->PanelWidget(panel);
    }
    // A left click at a point of a panel's window, as the window system
    // gives it.
    static void ClickAt(int panel, QWidget* widget, QPoint at) {
        QWidget* window = Window(panel);
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
    }
    // A click on the "Active period" cell of a row of the main table opens
    // the editor's window in the main window's place.
    static void OpenEditor(int row) {
        auto* table =
            qobject_cast<QTableView*>(view_->ControlWidget(Gui.mainPanel, TABLE_CONFIGURATION));
        ASSERT_NE(table, nullptr);
        const QModelIndex cell =
            table->model()->index(row - 1, TableGetColumn("Active period") - 1);
        ClickAt(Gui.mainPanel, table->viewport(), table->visualRect(cell).center());
        ASSERT_TRUE(WaitForState([] { return Table.panel == Gui.apePanel; }, 10000));
        ASSERT_TRUE(WaitForWindowExposed(Window(Gui.apePanel)));
    }
    // Runs the program's own event loop, as main does, until the quit ends
    // it (0) or for at most limitMs real milliseconds (-9).
    static int RunUntilQuit(int limitMs) {
        QElapsedTimer clock;
        clock.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (clock.elapsed() > limitMs) {
                QuitUserInterface(-9);
            }
        });
        poll.start(10);
        return RunUserInterface();
    }

    static std::unique_ptr<TempFolder> temp_;
    static std::unique_ptr<VirtualDisplay> display_;
    static std::unique_ptr<XScreen> x_;
    bool started_ = false;
};

std::unique_ptr<TempFolder> PopupsOnTop::temp_;
std::unique_ptr<VirtualDisplay> PopupsOnTop::display_;
std::unique_ptr<XScreen> PopupsOnTop::x_;

}  // namespace

// The quit with the editor open and a period change pending: the editor
// closes first and the main window takes its place; the question and the
// file chooser then open above it.
TEST_F(PopupsOnTop, ClosingTheEditorWithAPendingChangeAsksAboveTheMainWindow) {
    OpenEditor(2);
    auto* saturday =
        qobject_cast<QCheckBox*>(view_->ControlWidget(Gui.apePanel, ApePanel::CHECKBOX_SA));
    ASSERT_NE(saturday, nullptr);
    ASSERT_TRUE(saturday->isChecked());
    ClickAt(Gui.apePanel, saturday, saturday->rect().center());
    const std::string changed = "Mo,Tu,We,Th,Fr,Su 00:00-23:59";
    ASSERT_TRUE(WaitForState(
        [&] {
            std::string period;
            GetTableCellVal(Table.panel, Table.control,
                            MakePoint(TableGetColumn("Active period"), 1), period);
            return period == changed;
        },
        10000));
    EXPECT_EQ(Io.wantToSave, 0) << "only the editor holds the change";

    const std::string path = *temp_ / "saved.cfg";
    Operator at(*x_, *view_);
    at.Then(Operator::Answer::Accept);
    at.Then(Operator::Answer::Path, path);
    QWidget* editor = Window(Gui.apePanel);
    EXPECT_FALSE(
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
            editor->windowHandle()));
    EXPECT_EQ(RunUntilQuit(kQuitMs), 0);
    TearDownProgram();
    started_ = false;

    ASSERT_EQ(at.Seen().size(), 2u) << "the quit asked nothing";
    EXPECT_EQ(at.Seen()[0].title, "Quit program");
    EXPECT_EQ(at.Seen()[0].text, kSaveQuestion);
    for (const SeenDialog& seen : at.Seen()) {
        EXPECT_TRUE(seen.onTop) << seen.title << " under another window: " << seen.stacking;
    }
}

// Each popup kind, asked by a worker thread and by the main thread, with
// the active-period editor open: right after the asking thread has given
// the editor's place back to the main window, as the editor does when it
// closes, and while the main window is mapped anew with the dialog open.
TEST_F(PopupsOnTop, EveryPopupOpensAboveThePanelsWhoeverAsks) {
    OpenEditor(1);
    struct Kind {
        const char* name;
        std::function<void()> ask;
    };
    const std::string folder = temp_->path();
    const std::vector<Kind> kinds = {
        {"message", [] { ShowMessageBox(Gui.mainPanel, "A message", "Message"); }},
        {"question", [] { AskYesNo(Gui.mainPanel, "A question?", "Question"); }},
        {"file to open",
         [folder] {
             std::string path;
             FileSelectPopup(folder, "", "*.cfg", "Open", FILE_SELECT_OPEN, path);
         }},
        {"file to save",
         [folder] {
             std::string path;
             FileSelectPopup(folder, "x.cfg", "*.cfg", "Save", FILE_SELECT_SAVE, path);
         }},
        {"folder",
         [folder] {
             std::string path;
             DirSelectPopup(folder, "Folder", true, true, path);
         }},
    };
    for (const Kind& kind : kinds) {
        for (const bool worker : {true, false}) {
            SCOPED_TRACE(std::string(kind.name) + (worker ? ", worker thread" : ", main thread"));
            // The editor's window shown, the main window not.
            DisplayPanel(Gui.apePanel);
            HidePanel(Gui.mainPanel);
            ASSERT_TRUE(WaitForState(
                [] {
                    view_->Refresh();
                    return Window(Gui.apePanel)->isVisible() && !Window(Gui.mainPanel)->isVisible();
                },
                10000));
            Operator at(*x_, *view_);
            at.Then(Operator::Answer::Cancel);
            // While it is open, the main window is mapped anew.
            at.WhileOpen([] {
                HidePanel(Gui.mainPanel);
                view_->Refresh();
                DisplayPanel(Gui.mainPanel);
                view_->Refresh();
            });
            const auto ask = [&kind] {
                DisplayPanel(Gui.mainPanel);
                HidePanel(Gui.apePanel);
                kind.ask();
            };
            std::atomic<bool> answered{false};
            std::thread asker;
            if (worker) {
                asker = std::thread([&] {
                    ask();
                    answered = true;
                });
            } else {
                QTimer::singleShot(0, [&] {
                    ask();
                    answered = true;
                });
            }
            EXPECT_TRUE(WaitForState([&] { return answered.load(); }, 20000));
            if (asker.joinable()) {
                asker.join();
            }
            ASSERT_EQ(at.Seen().size(), 1u);
            EXPECT_TRUE(at.Seen()[0].onTop) << "under another window: " << at.Seen()[0].stacking;
        }
    }
    onApeQuit(Gui.apePanel, ApePanel::PICTUREBUTTON_TABLE, EVENT_COMMIT, nullptr, 0, 0);
}
