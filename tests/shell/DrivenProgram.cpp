// The edition's program, started as its own main starts it (the window of
// the Qt view, the session-end watch, the whole start-up and teardown), with
// an operator inside for the tests of the session's end: a timer of the
// window's loop takes the steps of the script that ORVANE_TEST_OPERATOR
// names, as the operator's input posted to the panels, and notes in the file
// that ORVANE_TEST_MARKS names each step taken and each dialog that comes
// up ("dialog <title>: <text>"), so that a test knows when to send SIGTERM.
// The timer also ticks in the loop of a dialog that the main thread waits in.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ButtonThreads.h"
#include "DeviceActivation.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "QtView.h"
#include "Startup.h"
#include "TableControl.h"
#include "UiView.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
};

std::string Getenv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// One line each: a dialog's line breaks become blanks.
void Mark(std::string line) {
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::ofstream(Getenv("ORVANE_TEST_MARKS"), std::ios::app) << line << std::endl;
}

void Press(int control) {
    PostUserEvent(Gui.mainPanel, control, EVENT_COMMIT);
}

bool Visible(int control) {
    int visible = 0;
    int dimmed = 1;
    GetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::Visible, visible);
    GetCtrlAttribute(Gui.mainPanel, control, CtrlAttr::Dimmed, dimmed);
    return visible == 1 && dimmed == 0;
}

bool Started() {
    return Main.windowHandle != 0 && Visible(PICTUREBUTTON_SET_QVX);
}

bool Connected() {
    return DeviceActivationRunning() == 0 && Main.state == STATE_READY &&
           Visible(PICTUREBUTTON_SET_QVX);
}

bool Running() {
    return Main.state == STATE_RUNNING && ButtonThreadsRunning() == 0 &&
           Visible(PICTUREBUTTON_TABLE);
}

// The visible message box with this text, or null.
QMessageBox* Box(const std::string& text) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() && box->text().toStdString() == text) {
            return box;
        }
    }
    return nullptr;
}

const Step kConnect = {Started, [] { Press(PICTUREBUTTON_SET_QVX); }};
const Step kRun = {Connected, [] { Press(PICTUREBUTTON_RUN); }};

std::vector<Step> Script(const std::string& name) {
    if (name == "connect") {
        // The activation's question or retry, as the instrument has it.
        return {kConnect};
    }
    if (name == "load") {
        return {{Started, [] { Press(PICTUREBUTTON_LOAD); }}};
    }
    if (name == "disconnect") {
        return {kConnect, {Connected, [] { Press(PICTUREBUTTON_SET_QVX); }}};
    }
    if (name == "disconnect-save") {
        // An empty table with unsaved settings: the disconnect offers to
        // save them, and Yes opens the save's file dialog.
        return {
            kConnect,
            {[] { return Connected() && Visible(PICTUREBUTTON_NEW); },
             [] { Press(PICTUREBUTTON_NEW); }},
            {[] { return Table.rows == 0 && Io.wantToSave != 0; },
             [] { Press(PICTUREBUTTON_SET_QVX); }},
            {[] { return Box("Do you want to save your settings?") != nullptr; },
             [] { Box("Do you want to save your settings?")->button(QMessageBox::Yes)->click(); }}};
    }
    if (name == "quit-running") {
        // The window's close: the quit's question, on its own thread.
        return {kConnect, kRun, {Running, [] { PostUserEvent(Gui.mainPanel, 0, EVENT_CLOSE); }}};
    }
    if (name == "configuration-running") {
        // The configuration button's question, on the main thread.
        return {kConnect, kRun, {Running, [] { Press(PICTUREBUTTON_TABLE); }}};
    }
    return {};
}

// Steps one at a time as they become ready; notes what it did and saw.
class Operator {
  public:
    explicit Operator(std::vector<Step> script) : script_(std::move(script)) {
        timer_ = new QTimer(QCoreApplication::instance());
        QObject::connect(timer_, &QTimer::timeout, [this] { Tick(); });
        timer_->start(20);
    }

  private:
    void Tick() {
        if (next_ < script_.size() && script_[next_].ready()) {
            Mark("step " + std::to_string(next_ + 1));
            script_[next_].act();
            ++next_;
        }
        if (Main.state == STATE_RUNNING && !running_) {
            running_ = true;
            Mark("running");
        }
        int retry = 0;
        GetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, retry);
        if (retry == 1 && !retrying_) {
            Mark("retry");
        }
        retrying_ = retry == 1;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog == nullptr || !dialog->isVisible() ||
                std::find(seen_.begin(), seen_.end(), dialog) != seen_.end()) {
                continue;
            }
            seen_.emplace_back(dialog);
            auto* box = qobject_cast<QMessageBox*>(dialog);
            Mark("dialog " + dialog->windowTitle().toStdString() + ": " +
                 (box != nullptr ? box->text().toStdString() : std::string()));
        }
    }

    std::vector<Step> script_;
    std::size_t next_ = 0;
    QTimer* timer_ = nullptr;
    bool running_ = false;
    bool retrying_ = false;
    std::vector<QPointer<QDialog>> seen_;
};

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<Operator> driver;
    const int result =
        OrvaneMain(argc, argv, [&driver](int& count, char** arguments) -> std::unique_ptr<UiView> {
            auto view = std::make_unique<QtView>(count, arguments);
            driver = std::make_unique<Operator>(Script(Getenv("ORVANE_TEST_OPERATOR")));
            return view;
        });
    driver.reset();
    Mark("exit " + std::to_string(result));
    return result;
}
