// Every text of the panels stands clear: the program is driven through the
// states the operator sees, in the real window (the Qt view offscreen, real
// clicks), against the simulated instrument (and in the TS Router edition
// the two external routers): not connected, offline, connected (with each
// router type), loaded, the active-period editor, the IP presets panel, the
// running cycles, the wait of a pause and of a stop for the threads, paused
// and stopped; and the texts the program writes while it runs: the output
// files' message (the disk short, one file lost, several with their
// reasons), the status field's retries (the router's communication error on
// connect, an instrument step that times out, the auto resume's countdown;
// again in the active-period editor's copy of the field), its details of
// the row under the pointer, and the tool tip of an alias as long as the
// table takes. In each, every visible control of
// every shown panel is drawn into a recorder that keeps each text with the
// font the view really uses and where it goes, and the layout is checked:
//   - a text lies within its own box: a label within the label, a ring's
//     text within its field (every item of the ring, not only the chosen
//     one), a table cell's text within its cell (the view shrinks or cuts
//     it there);
//   - a text message draws all of its text;
//   - a text keeps clear of every other visible control, and no control's
//     box overlaps another's or leaves its panel; a tool tip lies over what
//     it covers, and no other tool tip shows on top of it.
// What breaks a rule is listed by panel and control with the states it is
// broken in; what the panels have so by design is listed below (kByDesign),
// each with its reason. Writes screenshots/<program>-layout-<state>.png.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTest>
#include <QTextItem>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ButtonThreads.h"
#include "Clock.h"
#include "DeviceActivation.h"
#include "Edition.h"
#include "ErrorHandling.h"
#include "GuiRecord.h"
#include "IpPresets.h"
#include "MainRecord.h"
#include "MeasureControl.h"
#include "MeasureQvxControl.h"
#include "MeasureRecord.h"
#include "MeasureThreadContext.h"
#include "OfflineConfiguration.h"
#include "OutputFiles.h"
#include "PanelResourceTables.h"
#include "ProgressControl.h"
#include "QtView.h"
#include "QvxSim.h"
#include "RouterControl.h"
#include "SettingsFile.h"
#include "Startup.h"
#include "TableControl.h"
#include "TempFolder.h"
#include "TestEdition.h"
#include "TextRecorder.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"
#include "VikinxSim.h"
#include "WindowEvidence.h"
#include "ape.h"
#include "gui.h"

namespace {

// A text keeps this far from its neighbours on its left and right: closer,
// it reads as one with them ("Selected Output✓ Logging").
constexpr double kClearance = 2.0;
// Rounding of fractional glyph metrics.
constexpr double kSlack = 0.5;

// 1. What the widgets draw -------------------------------------------------------

// The texts a widget of the panel draws, in the panel's coordinates.
std::vector<DrawnText> TextsOf(QWidget* widget, QWidget* panel) {
    RecordingDevice device(panel->size());
    widget->render(&device, widget->mapTo(panel, QPoint(0, 0)), QRegion(widget->rect()),
                   QWidget::DrawChildren);
    return device.Drawn();
}

// Where a drawn text puts ink: from its first to its last character that is
// not blank, from the font's ascent to its descent.
QRectF InkOf(const DrawnText& drawn) {
    const QFontMetricsF metrics(drawn.font);
    const QString& text = drawn.text;
    qsizetype first = 0;
    while (first < text.size() && text[first].isSpace()) {
        ++first;
    }
    qsizetype end = text.size();
    while (end > first && text[end - 1].isSpace()) {
        --end;
    }
    if (first >= end) {
        return {};
    }
    const double left = drawn.baseline.x() + metrics.horizontalAdvance(text.left(first));
    const double right = drawn.baseline.x() + metrics.horizontalAdvance(text.left(end));
    return QRectF(left, drawn.baseline.y() - metrics.ascent(), right - left,
                  metrics.ascent() + metrics.descent());
}

bool Within(const QRectF& ink, const QRectF& room) {
    return ink.left() >= room.left() - kSlack && ink.right() <= room.right() + kSlack &&
           ink.top() >= room.top() - kSlack && ink.bottom() <= room.bottom() + kSlack;
}

std::string Show(const QString& text) {
    return "\"" + text.simplified().toStdString() + "\"";
}

std::string Show(const QRectF& r) {
    std::ostringstream text;
    text << "(" << std::lround(r.left()) << "," << std::lround(r.top()) << " "
         << std::lround(r.width()) << "x" << std::lround(r.height()) << ")";
    return text.str();
}

// 2. The layout of one panel -------------------------------------------------------

// A broken rule: the state, and the panel, part and what is wrong.
struct Finding {
    std::string state;
    std::string what;
};

// One thing on a panel that takes room: a control's widget or the label the
// view draws beside it.
struct Part {
    std::string name;  // "RING_ROUTER", "RING_ROUTER label"
    int control = 0;
    bool label = false;
    QRectF box;
    // A box that shows (a field, a button, a line, a coloured text): what
    // lies on it runs into it. A text without a background shows only its
    // ink.
    bool solid = true;
    std::vector<std::pair<QString, QRectF>> ink;
    // A part that shows over the others while the pointer rests (the
    // aliases' tool tip): it lies above what it covers rather than clear of
    // it.
    QWidget* widget = nullptr;
    bool floating = false;
};

// The parts that float over the panel.
bool Floats(const std::string& name) {
    return name == "TEXTMSG_TOOLTIP";
}

// Whether the widget is drawn over the other: a later sibling, or a later
// sibling's child.
bool DrawnOver(QWidget* widget, QWidget* other) {
    for (QWidget* top = widget; top != nullptr; top = top->parentWidget()) {
        for (QWidget* below = other; below != nullptr; below = below->parentWidget()) {
            if (top != below && top->parentWidget() != nullptr &&
                top->parentWidget() == below->parentWidget()) {
                const QObjectList& siblings = top->parentWidget()->children();
                return siblings.indexOf(top) > siblings.indexOf(below);
            }
        }
    }
    return false;
}

// Overlaps that the panels have by design: (panel, part, other part).
struct Allowed {
    const char* panel;
    const char* part;
    const char* other;
    const char* why;
};
// "the panel" stands for a part's reaching out of its panel.
constexpr const char* kOutside = "the panel";
const Allowed kByDesign[] = {
    {"PANEL_IP_P", "PICTUREBUTTON_QUIT", kOutside,
     "the presets panel's resource puts its close button at left 844 of a panel 683 wide: the "
     "copies show none and close when they lose the focus"},
};

bool IsAllowed(const std::string& panel, const std::string& a, const std::string& b) {
    return std::any_of(std::begin(kByDesign), std::end(kByDesign), [&](const Allowed& allowed) {
        return panel == allowed.panel && ((a == allowed.part && b == allowed.other) ||
                                          (a == allowed.other && b == allowed.part));
    });
}

// The edit field of a ring, where its text goes.
QRect RingField(QComboBox* ring) {
    QStyleOptionComboBox option;
    option.initFrom(ring);
    option.editable = ring->isEditable();
    return ring->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                         ring);
}

class PanelLayout {
  public:
    PanelLayout(QWidget* panel, std::string panelName, std::string state)
        : panel_(panel), panelName_(std::move(panelName)), state_(std::move(state)) {}

    void Add(int control, const std::string& name, QWidget* widget, QWidget* label) {
        if (widget != nullptr && widget->isVisibleTo(panel_) && !widget->size().isEmpty()) {
            AddWidget(control, name, widget);
        }
        if (label != nullptr && label->isVisibleTo(panel_)) {
            Part part{name + " label", control, true, Box(label), false, {}};
            for (const DrawnText& drawn : TextsOf(label, panel_)) {
                const QRectF ink = InkOf(drawn);
                if (!ink.isEmpty()) {
                    part.ink.emplace_back(drawn.text, ink);
                    Fits(part, drawn.text, ink, part.box);
                }
            }
            parts_.push_back(std::move(part));
        }
    }

    // The rules between the parts; call once all are added.
    std::vector<Finding> Findings() {
        const QRectF whole(0, 0, panel_->width(), panel_->height());
        for (const Part& part : parts_) {
            if (part.solid && !Within(part.box, whole) &&
                !IsAllowed(panelName_, part.name, kOutside)) {
                Say(part.name + " " + Show(part.box) + " reaches out of its panel " + Show(whole));
            }
        }
        for (std::size_t a = 0; a < parts_.size(); ++a) {
            for (std::size_t b = 0; b < parts_.size(); ++b) {
                if (a != b) {
                    Between(parts_[a], parts_[b], a < b);
                }
            }
        }
        return findings_;
    }

  private:
    static QRectF Box(QWidget* widget) { return QRectF(widget->geometry()); }

    QRectF InPanel(QWidget* widget, const QRect& rect) const {
        return QRectF(QRect(widget->mapTo(panel_, rect.topLeft()), rect.size()));
    }

    void Say(const std::string& what) { findings_.push_back({state_, panelName_ + " " + what}); }

    void Fits(const Part& part, const QString& text, const QRectF& ink, const QRectF& room) {
        if (!Within(ink, room)) {
            Say(part.name + ": " + Show(text) + " needs " + Show(ink) + ", has " + Show(room));
        }
    }

    void AddWidget(int control, const std::string& name, QWidget* widget) {
        Part part{name, control, false, Box(widget), true, {}, widget, Floats(name)};
        if (auto* table = qobject_cast<QTableView*>(widget)) {
            // Cells: their text shrinks or is cut to the cell by the table's
            // own rules, so each lies within its cell or column title (of a
            // row scrolled half out of sight, what shows).
            QHeaderView* header = table->horizontalHeader();
            if (header->isVisible()) {
                QWidget* titles = header->viewport();
                for (const DrawnText& drawn : TextsOf(titles, panel_)) {
                    const QRectF ink = InkOf(drawn);
                    const QPoint at = titles->mapFrom(panel_, drawn.baseline.toPoint());
                    const int section = header->logicalIndexAt(at.x() + 1);
                    const QRect band(header->sectionViewportPosition(section), 0,
                                     header->sectionSize(section), titles->height());
                    if (!ink.isEmpty()) {
                        Fits(part, drawn.text, ink, InPanel(titles, band));
                    }
                }
            }
            QWidget* viewport = table->viewport();
            for (const DrawnText& drawn : TextsOf(viewport, panel_)) {
                const QRectF ink = InkOf(drawn);
                const QPoint at = viewport->mapFrom(panel_, drawn.baseline.toPoint());
                const QModelIndex index = table->indexAt(at + QPoint(1, -1));
                if (!ink.isEmpty()) {
                    Fits(part, drawn.text, ink,
                         index.isValid() ? InPanel(viewport, table->visualRect(index)) : QRectF());
                }
            }
            parts_.push_back(std::move(part));
            return;
        }
        const std::vector<DrawnText> texts = TextsOf(widget, panel_);
        QRectF room = part.box;
        if (auto* message = qobject_cast<QLabel*>(widget);
            message != nullptr && message->pixmap().isNull()) {
            // A text message shows its box only when it fills it or frames it.
            part.solid = message->autoFillBackground();
            // And it shows all of its text: lines that the box leaves no room
            // for are not drawn at all.
            const auto squeezed = [](QString text) {
                return text.remove(QRegularExpression("\\s"));
            };
            QString drawn;
            for (const DrawnText& text : texts) {
                drawn += text.text;
            }
            if (!squeezed(drawn).contains(squeezed(message->text()))) {
                Say(name + ": shows " + Show(drawn) + " of " + Show(message->text()));
            }
        } else if (auto* ring = qobject_cast<QComboBox*>(widget)) {
            room = InPanel(ring, RingField(ring));
            // Any of its items shows there once chosen.
            const QFontMetricsF metrics(ring->font());
            for (int k = 0; k < ring->count(); ++k) {
                const double width = metrics.horizontalAdvance(ring->itemText(k));
                if (width > room.width() + kSlack) {
                    Say(name + ": item " + Show(ring->itemText(k)) + " needs " +
                        std::to_string(std::lround(width)) + " pixels, the field has " +
                        std::to_string(std::lround(room.width())));
                }
            }
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // What shows of a check box is its box and its text; the rest of
            // its room is empty.
            part.box.setWidth(std::min(part.box.width(), double(box->sizeHint().width())));
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
            if (QLineEdit* edit = spin->findChild<QLineEdit*>()) {
                room = InPanel(edit, edit->rect());
            }
        }
        for (const DrawnText& drawn : texts) {
            const QRectF ink = InkOf(drawn);
            if (!ink.isEmpty()) {
                part.ink.emplace_back(drawn.text, ink);
                Fits(part, drawn.text, ink, room);
            }
        }
        parts_.push_back(std::move(part));
    }

    void Between(const Part& a, const Part& b, bool firstOfPair) {
        if (IsAllowed(panelName_, Base(a), Base(b))) {
            return;
        }
        if (a.floating || b.floating) {
            const Part& over = a.floating ? a : b;
            const Part& under = a.floating ? b : a;
            if (&over == &a && under.widget != nullptr && over.box.intersects(under.box) &&
                !DrawnOver(over.widget, under.widget)) {
                Say(over.name + " " + Show(over.box) + " lies under " + under.name + " " +
                    Show(under.box));
            }
            return;
        }
        // A control and its own label are one: only overlapping would tell.
        const bool sameControl = a.control == b.control;
        std::vector<QRectF> obstacles;
        if (b.solid) {
            obstacles.push_back(b.box);
        }
        for (const auto& [text, ink] : b.ink) {
            obstacles.push_back(ink);
        }
        if (a.solid && b.solid && firstOfPair && a.box.intersects(b.box) &&
            a.box.intersected(b.box).width() >= 1 && a.box.intersected(b.box).height() >= 1) {
            Say(a.name + " " + Show(a.box) + " overlaps " + b.name + " " + Show(b.box));
            return;
        }
        for (const auto& [text, ink] : a.ink) {
            const QRectF reach = sameControl ? ink : ink.adjusted(-kClearance, 0, kClearance, 0);
            for (const QRectF& other : obstacles) {
                const QRectF common = reach.intersected(other);
                if (common.width() > kSlack && common.height() > kSlack) {
                    Say(a.name + ": " + Show(text) + " " + Show(ink) + " runs into " + b.name +
                        " " + Show(other));
                    return;
                }
            }
        }
    }

    static std::string Base(const Part& part) {
        return part.label ? part.name.substr(0, part.name.size() - 6) : part.name;
    }

    QWidget* panel_;
    std::string panelName_;
    std::string state_;
    std::vector<Part> parts_;
    std::vector<Finding> findings_;
};

// 3. The program's panels as the view shows them ------------------------------------

std::map<int, std::string> ControlNames(const ResourceFile& file) {
    std::map<int, std::string> names;
    for (const PanelResource& panel : file.panels) {
        for (const ControlResource& control : panel.controls) {
            names[control.constant] = control.name;
        }
    }
    return names;
}

// The highest constant a control of a panel may have: the panels' own and
// the copies the program adds (the editor's table, status and slide).
constexpr int kHighestConstant = 400;

std::string ScenarioText(const std::string& name) {
    std::ifstream file(std::string(ORVANE_SOURCE_DIR) + "/sim/scenarios/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

QString ScreenshotFolder() {
    const char* build = std::getenv("ORVANE_TEST_BUILD_DIR");
    const QString folder = QString::fromLocal8Bit(build != nullptr ? build : ".") + "/screenshots";
    QDir().mkpath(folder);
    return folder;
}

class Window {
  public:
    explicit Window(QtView& view) : view_(view) {}

    QWidget* Control(int panel, int control) const {
        view_.Refresh();
        return view_.ControlWidget(panel, control);
    }
    QWidget* Control(int control) const { return Control(Gui.mainPanel, control); }
    // Waits until the control shows and takes input, in the program and in
    // the window: a worker thread may still be setting the state's look.
    bool Operable(int panel, int control) const {
        return Until([&] {
            int visible = 0;
            int dimmed = 1;
            GetCtrlAttribute(panel, control, CtrlAttr::Visible, visible);
            GetCtrlAttribute(panel, control, CtrlAttr::Dimmed, dimmed);
            QWidget* widget = Control(panel, control);
            return visible == 1 && dimmed == 0 && widget != nullptr && widget->isVisible() &&
                   widget->isEnabled();
        });
    }
    bool Operable(int control) const { return Operable(Gui.mainPanel, control); }
    void Click(int panel, int control) const {
        ASSERT_TRUE(Operable(panel, control)) << "control " << control << " takes no click";
        QWidget* widget = Control(panel, control);
        ASSERT_NE(widget, nullptr) << control;
        ASSERT_TRUE(widget->isVisible() && widget->isEnabled()) << control;
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    void Click(int control) const { Click(Gui.mainPanel, control); }
    // A wait that gives up keeps the screen and names its line.
    static bool Until(const std::function<bool()>& done, int ms = 60000,
                      std::source_location where = std::source_location::current()) {
        return WaitForState(done, ms, where);
    }
    static std::string Status() {
        std::string text;
        GetCtrlVal(Progress.panel, Progress.textControl, text);
        return text;
    }

    // Every rule broken on the panel as the view shows it now.
    std::vector<Finding> Layout(int panel, const std::string& state) const {
        view_.Refresh();
        QCoreApplication::processEvents();
        QWidget* widget = view_.PanelWidget(panel);
        if (widget == nullptr || !widget->isVisible()) {
            return {{state, "panel " + std::to_string(panel) + " is not shown"}};
        }
        const bool main = panel == Gui.mainPanel;
        const bool editor = panel == Gui.apePanel;
        static const std::map<int, std::string> mainNames = ControlNames(GuiResourceFile());
        static const std::map<int, std::string> editorNames = ControlNames(ApeResourceFile());
        static const std::map<int, std::string> presetNames = ControlNames(IpPresetsResourceFile());
        const std::map<int, std::string>& names =
            main ? mainNames : (editor ? editorNames : presetNames);
        PanelLayout layout(widget, main ? "PANEL_MAIN" : (editor ? "PANEL_APE" : "PANEL_IP_P"),
                           state);
        for (int control = 1; control <= kHighestConstant; ++control) {
            QWidget* w = view_.ControlWidget(panel, control);
            if (w == nullptr) {
                continue;
            }
            std::string name;
            if (editor && control == Table.control && Table.panel == panel) {
                name = "TABLE_CONFIGURATION (the editor's copy)";
            } else if (editor && control == Progress.textControl) {
                name = "TEXT_STATUS (the editor's copy)";
            } else if (editor && control == Progress.sliderControl) {
                name = "NUMERICSLIDE_PROGRESS (the editor's copy)";
            } else if (auto found = names.find(control); found != names.end()) {
                name = found->second;
            } else {
                name = "control " + std::to_string(control);
            }
            layout.Add(control, name, w, view_.ControlLabel(panel, control));
        }
        const QString file = QString::fromStdString(TestProgramName() + "-layout-" + state);
        widget->grab().save(ScreenshotFolder() + "/" +
                            QString(file).replace(QRegularExpression("[^A-Za-z0-9.-]+"), "-") +
                            ".png");
        return layout.Findings();
    }

  private:
    QtView& view_;
};

// 4. A measurement thread held before it parks ------------------------------------

// The wait of a pause or a stop lasts while a measurement thread has not
// parked: the hold keeps one at the top of its next entry (outside every
// lock) until it is released.
struct Hold {
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    int held = 0;
};
Hold hold;
ButtonCheckFunction checkButtons = nullptr;

int HoldingCheck(MeasureThreadContext* context, int seconds, const std::string& text, int picture,
                 int getLogs) {
    if (!Measure.lock.HeldByCurrentThread() && !Progress.lock.HeldByCurrentThread()) {
        std::unique_lock<std::mutex> guard(hold.mutex);
        if (hold.armed) {
            ++hold.held;
            hold.changed.notify_all();
            // Bounded: a test that fails before it releases leaves no thread
            // held for ever.
            hold.changed.wait_for(guard, std::chrono::seconds(120), [] { return !hold.armed; });
            --hold.held;
        }
    }
    return checkButtons(context, seconds, text, picture, getLogs);
}

void Arm() {
    std::lock_guard<std::mutex> guard(hold.mutex);
    hold.armed = true;
}

void Release() {
    {
        std::lock_guard<std::mutex> guard(hold.mutex);
        hold.armed = false;
    }
    hold.changed.notify_all();
}

int Held() {
    std::lock_guard<std::mutex> guard(hold.mutex);
    return hold.held;
}

bool Parked(ProgramState state) {
    return Main.state == state && Gui.busyTsv.Get() == 0;
}

bool WaitTextShows(const char* prefix) {
    int visible = 0;
    std::string text;
    GetCtrlAttribute(Gui.mainPanel, TEXT_WAIT_THREAD_STOP, CtrlAttr::Visible, visible);
    GetCtrlVal(Gui.mainPanel, TEXT_WAIT_THREAD_STOP, text);
    return visible == 1 && text.rfind(prefix, 0) == 0 && text.find('.') != std::string::npos;
}

// Answers the program's questions as the operator would (Yes), and tells of
// any message, which no step here should bring.
class Answers {
  public:
    Answers() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box == nullptr || !box->isVisible()) {
                    continue;
                }
                if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
                    asked.push_back(box->text().toStdString());
                    yes->click();
                } else {
                    ADD_FAILURE() << "unexpected message: " << box->text().toStdString();
                    box->accept();
                }
            }
        });
        timer_.start(20);
    }
    std::vector<std::string> asked;

  private:
    QTimer timer_;
};

// 5. The texts the program writes while it runs -----------------------------------

// A retry shows its text for 40 slices of program time: at the test's time
// scale, a fraction of a second. While slowRetries is set, a retry of the
// cycles runs its slices nearer real time, long enough to be judged, and
// the test puts the scale back once it has looked: the retry then runs out
// within a slice. Every text the cycles retried with is kept, for the
// editor's copy of the status field.
constexpr int kSightMs = 20000;  // 40 slices in about this many real milliseconds
// The auto resume's countdown (40 slices of 300 ms) at this scale.
constexpr double kCountdownScale = 1.6;
std::atomic<bool> slowRetries{false};
double testScale = 1.0;
std::mutex retriedMutex;
std::vector<std::string> retriedTexts;

void SlowRetriesOf(int sleepMs) {
    SetClockScale(double(kSightMs) / (40.0 * sleepMs));
}

int SlowedErrorHandling(const std::string& text, int colour, int sleepMs, int row,
                        int restorePicture, int warningPicture, int statusColumn,
                        MeasureThreadContext* context) {
    if (slowRetries) {
        SlowRetriesOf(sleepMs);
    }
    {
        std::lock_guard<std::mutex> guard(retriedMutex);
        retriedTexts.push_back(text);
    }
    return ErrorHandling(text, colour, sleepMs, row, restorePicture, warningPicture, statusColumn,
                         context);
}

std::string StatusText() {
    std::string text;
    GetCtrlVal(Progress.panel, Progress.textControl, text);
    return text;
}

// A retry's text, with its Abort button, shows in the status field.
bool RetryShows(const std::string& part) {
    int abort = 0;
    GetCtrlAttribute(Gui.mainPanel, BUTTON_SNMP_ERROR, CtrlAttr::Visible, abort);
    const std::string text = StatusText();
    return abort == 1 && text.find(part) != std::string::npos &&
           text.find("Retrying shortly...") != std::string::npos;
}

// The output files' failures, as the system would give them: while the
// query is installed, the files of the first entry whose file the cycles
// open fail with one reason, or those of each of the first four entries
// with one of several (the longest texts the system has for a file that a
// share or a quota cut off). A failure belongs to the entry's name, not to
// one file: an entry tries its lost file again at its next measurement under
// another stamp or number, and that try fails too, so every planted reason
// stays in the message until the query goes, however the cycles' entries
// follow one another. Only opens fail: a file that never opened writes its
// header at its entry's next measurement once the query is gone, so the
// message goes then, in every edition (a log file shut by a failed write
// would wait for its entry's next log entry).
constexpr int kOneReason = EACCES;
constexpr int kReasons[] = {ENOTCONN, EOVERFLOW, EDQUOT, EIO};
std::mutex faultMutex;
std::vector<std::string> faultedNames;
bool severalReasons = false;

// A file's name up to its stamp: the same for every file of one entry.
std::string NameBeforeStamp(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name.substr(0, name.find('['));
}

int FailingFiles(FileCall call, const std::string& path, std::size_t&) {
    if (call != FileCall::Open) {
        return 0;
    }
    const std::string name = NameBeforeStamp(path);
    std::lock_guard<std::mutex> guard(faultMutex);
    auto at = std::find(faultedNames.begin(), faultedNames.end(), name);
    if (at == faultedNames.end()) {
        if (faultedNames.size() >= (severalReasons ? std::size(kReasons) : 1)) {
            return 0;
        }
        at = faultedNames.insert(faultedNames.end(), name);
    }
    const auto index = static_cast<std::size_t>(at - faultedNames.begin());
    return severalReasons ? kReasons[index] : kOneReason;
}

// The message holds the reasons planted (the several ones, or the one), and
// no other.
bool ShowsPlantedReasons(const std::string& message) {
    const auto shows = [&](int reason) {
        return message.find(strerrordesc_np(reason)) != std::string::npos;
    };
    std::lock_guard<std::mutex> guard(faultMutex);
    if (!severalReasons) {
        return message.find(std::string("Writing failed: ") + strerrordesc_np(kOneReason) + ".") !=
               std::string::npos;
    }
    return message.find("Writing failed for " + std::to_string(std::size(kReasons)) + " files: ") !=
               std::string::npos &&
           std::all_of(std::begin(kReasons), std::end(kReasons), shows) && !shows(kOneReason);
}

std::optional<std::uint64_t> ShortDisk(const std::string&) {
    return std::uint64_t{100} * 1024 * 1024;
}

// The output files removed from the measurement folder, as an operator
// who clears it would: every entry opens a new file at its next
// measurement, whether it has anything to log or not.
void RemoveOutputFiles(const std::string& folder) {
    std::error_code error;
    for (const auto& file : std::filesystem::directory_iterator(folder, error)) {
        if (file.is_regular_file(error)) {
            std::filesystem::remove(file.path(), error);
        }
    }
}

bool FileMessage(std::string& text) {
    int visible = 0;
    GetCtrlAttribute(Gui.mainPanel, TEXT_NO_FILE_WRITE, CtrlAttr::Visible, visible);
    GetCtrlVal(Gui.mainPanel, TEXT_NO_FILE_WRITE, text);
    return visible == 1;
}

// An alias as long as the table takes, with no blank to break it at.
std::string LongestAlias() {
    std::string alias;
    while (alias.size() < 299) {
        alias += alias.size() % 10 == 9 ? char('0' + alias.size() / 10 % 10) : 'W';
    }
    return alias;
}

}  // namespace

TEST(PanelLayout, EveryTextStandsClearInEveryState) {
    TempFolder registry;
    TempFolder output;
    TempFolder files;
    QvxSim sim(ScenarioText("demo.json"));
    const bool tsRouter = EDITION == EDITION_TS_ROUTER;
    std::unique_ptr<VikinxSim> vikinx;
    std::unique_ptr<QvxSim> halo;
    if (tsRouter) {
        vikinx = std::make_unique<VikinxSim>("normal", 16, 16);
        halo = std::make_unique<QvxSim>(ScenarioText("halo-router.json"));
    }
    setenv("ORVANE_REGISTRY", registry.path().c_str(), 1);
    setenv("ORVANE_INSTRUMENT_ADDRESS", sim.Address().c_str(), 1);

    // The edition's demo table on the test's instrument and folder.
    std::string settings = ScenarioText("demo-settings/" + TestProgramName() + ".cfg");
    for (const auto& [label, value] :
         {std::pair<std::string, std::string>{"# QVX ip address", sim.Address()},
          {"# Measurement folder", output.path()}}) {
        const std::size_t at = settings.find(label + "\r\n");
        ASSERT_NE(at, std::string::npos) << label;
        const std::size_t start = at + label.size() + 2;
        settings.replace(start, settings.find("\r\n", start) - start, value);
    }
    // The first entry's alias as long as the table takes: its tool tip.
    {
        const std::string label = "# Entry number: 1\r\n";
        const std::size_t start = settings.find(label);
        ASSERT_NE(start, std::string::npos);
        const std::size_t alias = start + label.size();
        settings.replace(alias, settings.find("\r\n", alias) - alias, LongestAlias());
    }
    static std::string settingsPath = files / "demo.cfg";
    std::ofstream(settingsPath, std::ios::binary) << settings;

    static int argc = 1;
    static std::string name = TestProgramName();
    static char* argv[] = {name.data(), nullptr};
    QtView view(argc, argv);
    AttachUserInterfaceView(&view);
    ASSERT_EQ(StartUpProgram(argc, argv), 0);
    checkButtons = MeasureThreadCheckButtonsAndWaitAndGetLogsHook;
    MeasureThreadCheckButtonsAndWaitAndGetLogsHook = HoldingCheck;
    ErrorHandlingHook = SlowedErrorHandling;
    testScale = ClockScale();
    Window window(view);
    view.Refresh();
    ASSERT_NE(view.PanelWidget(Gui.mainPanel), nullptr);
    ASSERT_TRUE(WaitForWindowExposed(view.PanelWidget(Gui.mainPanel)));
    Answers answers;

    // The retried texts, for the editor's copy of the status field.
    std::string routerText;
    // Each broken rule with the states it is broken in.
    std::map<std::string, std::vector<std::string>> findings;
    // The file message's time stamp differs from state to state: one fault
    // is one finding.
    const QRegularExpression stamp("\\d{2}-\\d{2}-\\d{4}, \\d{2}:\\d{2}:\\d{2}");
    const auto check = [&](int panel, const std::string& state) {
        for (const Finding& finding : window.Layout(panel, state)) {
            findings[QString::fromStdString(finding.what)
                         .replace(stamp, "<date>, <time>")
                         .toStdString()]
                .push_back(finding.state);
        }
    };
    const auto chooseRouter = [&](const char* type) {
        ASSERT_TRUE(window.Operable(RING_ROUTER));
        auto* ring = qobject_cast<QComboBox*>(window.Control(RING_ROUTER));
        ASSERT_NE(ring, nullptr);
        const int item = ring->findText(type);
        ASSERT_GE(item, 0) << type;
        ring->setFocus();
        for (int step = 0; step < ring->count() && ring->currentIndex() != item; ++step) {
            QTest::keyClick(ring, ring->currentIndex() < item ? Qt::Key_Down : Qt::Key_Up);
        }
        ASSERT_TRUE(Window::Until([type] { return Router.type == type; })) << type;
    };
    const auto typeInto = [&](int control, const std::string& text) {
        ASSERT_TRUE(window.Operable(control)) << control;
        auto* field = qobject_cast<QLineEdit*>(window.Control(control));
        ASSERT_NE(field, nullptr) << control;
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        // No Return: in a connection field it connects.
        QTest::keyClicks(field, QString::fromStdString(text));
    };
    // A retry's text judged while it shows: it still shows after the look,
    // so the painting judged was the retry's.
    const auto checkRetry = [&](int panel, const std::string& state, const std::string& part) {
        check(panel, state);
        EXPECT_TRUE(RetryShows(part)) << state << ": the retry ended before it was judged";
    };
    const auto connected = [] {
        return DeviceActivationRunning() == 0 && OfflineOperationRunning() == 0 &&
               Gui.busyTsv.Get() == 0 &&
               (Main.state == STATE_CONFIGURING || Main.state == STATE_READY);
    };

    check(Gui.mainPanel, "not connected");
    if (tsRouter) {
        for (const char* type : {ROUTER_TYPE_VIKINX, ROUTER_TYPE_HALO}) {
            ASSERT_NO_FATAL_FAILURE(chooseRouter(type));
            check(Gui.mainPanel, std::string("not connected, router ") + type);
        }
    }

    // Offline configuration, and back.
    ASSERT_NO_FATAL_FAILURE(window.Click(PICTUREBUTTON_RUN));
    ASSERT_TRUE(Window::Until([&] { return Main.offlineMode == 1 && connected(); }))
        << Window::Status();
    check(Gui.mainPanel, "offline");
    ASSERT_NO_FATAL_FAILURE(window.Click(PICTUREBUTTON_RUN));
    ASSERT_TRUE(Window::Until([] {
        return Main.offlineMode == 0 && Main.state == STATE_NO_DEVICE && Gui.busyTsv.Get() == 0 &&
               OfflineOperationRunning() == 0;
    })) << Window::Status();

    // Connected, in the TS Router edition through each external router
    // first, disconnected after each.
    if (tsRouter) {
        for (const char* type : {ROUTER_TYPE_VIKINX, ROUTER_TYPE_HALO}) {
            ASSERT_NO_FATAL_FAILURE(chooseRouter(type));
            const std::string address =
                type == std::string(ROUTER_TYPE_VIKINX) ? vikinx->Address() : halo->Address();
            ASSERT_NO_FATAL_FAILURE(typeInto(TEXT_ROUTER_IP, address));
            ASSERT_TRUE(Window::Until([&] { return Router.address == address; }));
            ASSERT_NO_FATAL_FAILURE(window.Click(PICTUREBUTTON_SET_QVX));
            ASSERT_TRUE(Window::Until(connected)) << Window::Status();
            check(Gui.mainPanel, std::string("connected, router ") + type);
            ASSERT_NO_FATAL_FAILURE(window.Click(PICTUREBUTTON_SET_QVX));
            ASSERT_TRUE(Window::Until([] {
                return Main.state == STATE_NO_DEVICE && Gui.busyTsv.Get() == 0 &&
                       DeviceActivationRunning() == 0 && OfflineOperationRunning() == 0;
            })) << Window::Status();
        }

        // The router's communication error: the text router refuses the
        // connect. Seen once at the test's scale, the retries are slowed and
        // the next one (or the rest of this one) judged; then given up with
        // Abort, as the operator would.
        ASSERT_NO_FATAL_FAILURE(chooseRouter(ROUTER_TYPE_VIKINX));
        vikinx->Refuse();
        ASSERT_NO_FATAL_FAILURE(typeInto(TEXT_ROUTER_IP, vikinx->Address()));
        ASSERT_TRUE(Window::Until([&] { return Router.address == vikinx->Address(); }));
        ASSERT_NO_FATAL_FAILURE(window.Click(PICTUREBUTTON_SET_QVX));
        const char* routerError = "TS router communication error.";
        ASSERT_TRUE(Window::Until([&] { return RetryShows(routerError); })) << Window::Status();
        SlowRetriesOf(kRetrySleepMs);
        ASSERT_TRUE(Window::Until([&] { return RetryShows(routerError); })) << Window::Status();
        routerText = StatusText();
        checkRetry(Gui.mainPanel, "retrying, router communication error", routerError);
        ASSERT_NO_FATAL_FAILURE(window.Click(BUTTON_SNMP_ERROR));
        ASSERT_TRUE(Window::Until([] {
            return Main.state == STATE_NO_DEVICE && Gui.busyTsv.Get() == 0 &&
                   DeviceActivationRunning() == 0 && Progress.errorShown == 0;
        })) << Window::Status();
        SetClockScale(testScale);
        ASSERT_NO_FATAL_FAILURE(chooseRouter(ROUTER_TYPE_INTERN));
    }
    ASSERT_NO_FATAL_FAILURE(window.Click(PICTUREBUTTON_SET_QVX));
    ASSERT_TRUE(Window::Until(connected)) << Window::Status();
    check(Gui.mainPanel, "connected");

    // The demo table, loaded as the Load button loads a file.
    ASSERT_EQ(StartButtonThread([] { LoadSettings(settingsPath.c_str()); }), 1);
    ASSERT_TRUE(Window::Until([] {
        return ButtonThreadsRunning() == 0 && DeviceActivationRunning() == 0 &&
               Main.state == STATE_READY && Table.rows > 0;
    })) << Window::Status();
    check(Gui.mainPanel, "loaded");

    // The active-period editor, opened from the first row's period.
    const auto openEditor = [&] {
        auto* table = qobject_cast<QTableView*>(window.Control(TABLE_CONFIGURATION));
        ASSERT_NE(table, nullptr);
        const int column = TableGetColumn("Active period");
        ASSERT_GE(column, 1);
        const QRect cell = table->visualRect(table->model()->index(0, column - 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_TRUE(Window::Until([&] {
            view.Refresh();
            QWidget* editor = view.PanelWidget(Gui.apePanel);
            return editor != nullptr && editor->isVisible() && Table.panel == Gui.apePanel;
        }));
    };
    const auto closeEditor = [&] {
        ASSERT_NO_FATAL_FAILURE(window.Click(Gui.apePanel, ApePanel::PICTUREBUTTON_TABLE));
        ASSERT_TRUE(Window::Until([&] { return Table.panel == Gui.mainPanel; }));
    };
    ASSERT_NO_FATAL_FAILURE(openEditor());
    check(Gui.apePanel, "editor");
    ASSERT_NO_FATAL_FAILURE(closeEditor());

    // The IP presets panel, from the table's context menu.
    if (EDITION == EDITION_IP) {
        const int before = GetActivePanel();
        Rect table{};
        GetCtrlBoundingRect(Gui.mainPanel, TABLE_CONFIGURATION, table);
        auto* tableView = qobject_cast<QTableView*>(window.Control(TABLE_CONFIGURATION));
        ASSERT_NE(tableView, nullptr);
        const QRect cell = tableView->visualRect(tableView->model()->index(0, 2));
        const QPoint at = tableView->viewport()->mapTo(tableView, cell.center());
        PostUserEvent(Gui.mainPanel, TABLE_CONFIGURATION, EVENT_RIGHT_CLICK, at.y(), at.x());
        PostMenuItemChoice(Gui.mainPanel, TABLE_CONFIGURATION, 3);
        int copy = 0;
        ASSERT_TRUE(Window::Until([&] {
            copy = GetActivePanel();
            view.Refresh();
            return copy != before && copy != Gui.mainPanel && view.PanelWidget(copy) != nullptr &&
                   view.PanelWidget(copy)->isVisible();
        }));
        check(copy, "IP presets");
        PostUserEvent(copy, IpPresetsPanel::PICTUREBUTTON_QUIT, EVENT_COMMIT);
        ASSERT_TRUE(Window::Until([&] {
            int visible = 0;
            return GetPanelAttribute(copy, PanelAttr::Visible, visible) != UI_OK;
        }));
    }

    // The cycles: running, the wait of a pause, paused, running again, the
    // wait of a stop, stopped.
    ASSERT_NO_FATAL_FAILURE(window.Click(PICTUREBUTTON_RUN));
    ASSERT_TRUE(Window::Until([] {
        return Main.state == STATE_RUNNING && Gui.busyTsv.Get() == 0 && Measure.threadCount > 0;
    })) << Window::Status();
    check(Gui.mainPanel, "running");

    // The output files' message: the disk short, then one file lost, then
    // several, each with its reason.
    std::string message;
    SetFreeDiskSpaceQuery(ShortDisk);
    ASSERT_TRUE(Window::Until([&] {
        return FileMessage(message) &&
               message.find("Disk free space is below 500 MB.") != std::string::npos;
    })) << message;
    check(Gui.mainPanel, "file message, low disk");
    SetFreeDiskSpaceQuery(nullptr);
    ASSERT_TRUE(Window::Until([&] { return !FileMessage(message); })) << message;
    SetFileFaultQuery(FailingFiles);
    RemoveOutputFiles(output.path());
    ASSERT_TRUE(Window::Until([&] { return FileMessage(message) && ShowsPlantedReasons(message); }))
        << message;
    check(Gui.mainPanel, "file message, one reason");
    {
        // The four go to the next entries whose files open, whichever they
        // are; the entry of the one reason opens its file again at its next
        // measurement, as one of them or whole.
        std::lock_guard<std::mutex> guard(faultMutex);
        severalReasons = true;
        faultedNames.clear();
    }
    RemoveOutputFiles(output.path());
    // Judged once every planted reason shows, the longest among them.
    ASSERT_TRUE(Window::Until([&] { return FileMessage(message) && ShowsPlantedReasons(message); }))
        << message;
    check(Gui.mainPanel, "file message, several reasons");
    // Each lost file opens again at its entry's next measurement, and the
    // message goes: the states after show none.
    SetFileFaultQuery(nullptr);
    ASSERT_TRUE(Window::Until([&] { return !FileMessage(message); })) << message;

    // The tool tip of the longest alias, where the measurement table shows
    // tool tips: one move over the alias shows it, the next puts it beside
    // the pointer. Then the pointer rests: the cell's own tool tip of its
    // cut text must not come on top of it.
    if (EDITION != EDITION_TS_ROUTER && EDITION != EDITION_BASIC) {
        auto* table = qobject_cast<QTableView*>(window.Control(TABLE_CONFIGURATION));
        ASSERT_NE(table, nullptr);
        const int column = TableGetColumn("Alias");
        ASSERT_GT(column, 1);
        QWidget* viewport = table->viewport();
        const QPoint at = table->visualRect(table->model()->index(0, column - 1)).center();
        const auto tipShows = [] {
            int visible = 0;
            GetCtrlAttribute(Gui.mainPanel, TEXTMSG_TOOLTIP, CtrlAttr::Visible, visible);
            return visible == 1 && Measure.tooltipRow == 1;
        };
        const auto tipPlace = [] {
            int left = 0;
            int top = 0;
            GetCtrlAttribute(Gui.mainPanel, TEXTMSG_TOOLTIP, CtrlAttr::Left, left);
            GetCtrlAttribute(Gui.mainPanel, TEXTMSG_TOOLTIP, CtrlAttr::Top, top);
            return QPoint(left, top);
        };
        // A move to where the pointer is already goes nowhere, and a busy
        // machine may lose one the program has not taken yet: the pointer
        // moves again, a pixel apart, every twentieth look until it is taken.
        const auto moveUntil = [&](QPoint to, const std::function<bool()>& taken) {
            int looks = 0;
            return Window::Until([&] {
                if (taken()) {
                    return true;
                }
                if (looks++ % 20 == 0) {
                    QTest::mouseMove(viewport, to + QPoint(0, (looks / 20) % 2));
                }
                return false;
            });
        };
        ASSERT_TRUE(moveUntil(at, tipShows));
        const QPoint shownAt = tipPlace();
        ASSERT_TRUE(moveUntil(at + QPoint(3, 1), [&] { return tipPlace() != shownAt; }));
        std::string tip;
        GetCtrlVal(Gui.mainPanel, TEXTMSG_TOOLTIP, tip);
        EXPECT_EQ(tip.rfind(LongestAlias(), 0), 0u) << tip;
        const std::string state = "running, alias tool tip";
        check(Gui.mainPanel, state);
        QHelpEvent rest(QEvent::ToolTip, at + QPoint(3, 1),
                        viewport->mapToGlobal(at + QPoint(3, 1)));
        QApplication::sendEvent(viewport, &rest);
        if (QToolTip::isVisible()) {
            findings["PANEL_MAIN TABLE_CONFIGURATION: the cell's own tool tip " +
                     Show(QToolTip::text().left(40)) + " shows over TEXTMSG_TOOLTIP"]
                .push_back(state);
        }
        // The pointer leaves the alias to the row's left, where neither tool
        // tip lies: the offscreen platform gives a move to the first window
        // at its place, and the toolkit's tip goes only a while after it is
        // hidden.
        QToolTip::hideText();
        ASSERT_TRUE(Window::Until([] { return !QToolTip::isVisible(); }));
        ASSERT_TRUE(moveUntil(table->visualRect(table->model()->index(0, 0)).center(),
                              [] { return Measure.tooltipRow == 0; }));
    }

    // The measurement details of the row under the pointer: the pointer is
    // moved onto the row of an entry being measured (its alias marked) until
    // the status field shows that entry's step.
    {
        auto* table = qobject_cast<QTableView*>(window.Control(TABLE_CONFIGURATION));
        ASSERT_NE(table, nullptr);
        const int alias = TableGetColumn("Alias");
        ASSERT_GE(alias, 1);
        QWidget* viewport = table->viewport();
        int pointed = 0;
        const bool shown = Window::Until([&] {
            if (StatusText().rfind(">>> Performing cycle operation", 0) == 0) {
                return true;
            }
            for (int row = 1; row <= Table.rows; ++row) {
                int colour = 0;
                GetTableCellAttribute(Gui.mainPanel, TABLE_CONFIGURATION, MakePoint(alias, row),
                                      CellAttr::TextBgColor, colour);
                if (colour == MakeColor(0, 255, 33)) {
                    if (row != pointed) {
                        pointed = row;
                        // Beside the alias, where no tool tip shows.
                        QTest::mouseMove(
                            viewport,
                            table->visualRect(table->model()->index(row - 1, alias)).center());
                    }
                    break;
                }
            }
            return false;
        });
        ASSERT_TRUE(shown) << Window::Status();
        check(Gui.mainPanel, "running, details of the row under the pointer");
        QTest::mouseMove(table, QPoint(table->width() / 2, 1));
    }

    Arm();
    ASSERT_TRUE(Window::Until([] { return Held() > 0; }));
    ASSERT_NO_FATAL_FAILURE(window.Click(PICTUREBUTTON_PAUSE));
    ASSERT_TRUE(Window::Until([] { return WaitTextShows(kPausingAllThreadsText); }));
    check(Gui.mainPanel, "waiting for the pause");
    Release();
    ASSERT_TRUE(Window::Until([] { return Parked(STATE_PAUSED); })) << Window::Status();
    check(Gui.mainPanel, "paused");

    // The auto resume's countdown, started as its timer starts it, at a
    // scale at which its 40 slices last some 20 s; given up with Abort once
    // judged, the cycles stay paused.
    SetClockScale(kCountdownScale);
    ASSERT_EQ(StartButtonThread(AutoResumeThread), 1);
    ASSERT_TRUE(Window::Until([] { return RetryShows("Auto resuming..."); })) << Window::Status();
    checkRetry(Gui.mainPanel, "retrying, auto resume", "Auto resuming...");
    ASSERT_NO_FATAL_FAILURE(window.Click(BUTTON_SNMP_ERROR));
    ASSERT_TRUE(Window::Until([] { return ButtonThreadsRunning() == 0; })) << Window::Status();
    SetClockScale(testScale);
    ASSERT_EQ(Main.state, STATE_PAUSED);

    // An instrument step with a time-out: the resume has every port
    // configured again, and the SET of a port's user texts (the one the
    // cycles' start sent) finds no answer. Its retry is slowed from its
    // start and judged; once the instrument answers again and the scale is
    // back, it runs out and the step succeeds.
    {
        std::string oid;
        ASSERT_TRUE(Window::Until([&] {
            for (const QvxSimRequest& request : sim.RequestLog()) {
                for (const std::string& named : request.oids) {
                    if (request.pdu == "set" && named.find(".3.1.2.5.1.10.") != std::string::npos) {
                        oid = named;
                        return true;
                    }
                }
            }
            return false;
        }));
        slowRetries = true;
        sim.SetFault({{"oid", oid}, {"fault", "no-answer"}, {"requests", {"set"}}});
        ASSERT_NO_FATAL_FAILURE(window.Click(PICTUREBUTTON_PAUSE));
        const char* step = "(Set user texts).";
        ASSERT_TRUE(Window::Until([&] { return RetryShows(step); })) << Window::Status();
        EXPECT_NE(StatusText().find("SnmpSetWinError: Timeout"), std::string::npos) << StatusText();
        checkRetry(Gui.mainPanel, "retrying, instrument time-out", step);
        slowRetries = false;
        sim.ClearFaults();
        SetClockScale(testScale);
        ASSERT_TRUE(Window::Until([&] { return !RetryShows(step); })) << Window::Status();
    }
    ASSERT_TRUE(Window::Until([] { return Parked(STATE_RUNNING); })) << Window::Status();
    Arm();
    ASSERT_TRUE(Window::Until([] { return Held() > 0; }));
    ASSERT_NO_FATAL_FAILURE(window.Click(PICTUREBUTTON_RUN));
    ASSERT_TRUE(Window::Until([] { return WaitTextShows(kStoppingAllThreadsText); }));
    check(Gui.mainPanel, "waiting for the stop");
    Release();
    ASSERT_TRUE(Window::Until([] { return Parked(STATE_STOPPED); })) << Window::Status();
    check(Gui.mainPanel, "stopped");

    ASSERT_NO_FATAL_FAILURE(window.Click(PICTUREBUTTON_TABLE));
    ASSERT_TRUE(Window::Until([] { return Parked(STATE_READY) && ButtonThreadsRunning() == 0; }))
        << Window::Status();

    // The editor's copy of the status field with the same retries, written
    // by the same routine with the texts the program retried with.
    {
        std::vector<std::pair<std::string, std::string>> retried = {
            {"auto resume", kAutoResumeText}};
        {
            std::lock_guard<std::mutex> guard(retriedMutex);
            const auto timeout =
                std::find_if(retriedTexts.begin(), retriedTexts.end(), [](const std::string& t) {
                    return t.find("(Set user texts).") != std::string::npos;
                });
            ASSERT_NE(timeout, retriedTexts.end());
            retried.emplace_back("instrument time-out", *timeout);
        }
        const std::string retrying = "\nRetrying shortly...";
        if (tsRouter) {
            ASSERT_GE(routerText.size(), retrying.size());
            retried.emplace_back("router communication error",
                                 routerText.substr(0, routerText.size() - retrying.size()));
        }
        ASSERT_NO_FATAL_FAILURE(openEditor());
        for (const auto& [kind, text] : retried) {
            const std::string firstLine = text.substr(0, text.find('\n'));
            SlowRetriesOf(kRetrySleepMs);
            std::atomic<bool> done{false};
            std::thread writer([&] {
                ErrorHandling(text, kRetryColour, kRetrySleepMs, 0, 0, 0, 0, nullptr);
                done = true;
            });
            const bool shown = Window::Until([&] { return RetryShows(firstLine); });
            if (shown) {
                checkRetry(Gui.apePanel, "editor, retrying, " + kind, firstLine);
            }
            SetClockScale(testScale);
            const bool ended = Window::Until([&] { return done.load(); });
            writer.join();
            ASSERT_TRUE(shown && ended) << kind << ": " << Window::Status();
        }
        ASSERT_NO_FATAL_FAILURE(closeEditor());
    }

    std::string all;
    for (const auto& [what, states] : findings) {
        all += "\n  " + what + "\n      in:";
        for (const std::string& state : states) {
            all += (state == states.front() ? " " : ", ") + state;
        }
    }
    EXPECT_TRUE(findings.empty()) << findings.size() << " rules broken:" << all;

    Release();
    SetClockScale(testScale);
    SetFileFaultQuery(nullptr);
    SetFreeDiskSpaceQuery(nullptr);
    ErrorHandlingHook = ErrorHandling;
    MeasureThreadCheckButtonsAndWaitAndGetLogsHook = checkButtons;
    TearDownProgram();
    view.Refresh();
    AttachUserInterfaceView(nullptr);
    unsetenv("ORVANE_INSTRUMENT_ADDRESS");
    unsetenv("ORVANE_REGISTRY");
}
