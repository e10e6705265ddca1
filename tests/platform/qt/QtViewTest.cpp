// The Qt view, offscreen, over a panel of its own: the widgets show the
// model after a refresh and touch only what changed; clicks and edits in
// the table reach the callbacks as the right events; a worker's popup is a
// dialog whose answer reaches the worker; the context menu's choice reaches
// its callback; the model's timers tick through the view's loop; text
// messages draw their lines within their boxes, and the program's own tool
// tip shows whole and alone; and the pictures the panels name are built in
// and tell apart.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "GermanLocale.h"
#include "PanelResources.h"
#include "QtView.h"
#include "TempFolder.h"
#include "TextRecorder.h"
#include "Threads.h"
#include "UiGraph.h"
#include "UiResource.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"
#include "gui.h"

namespace {

enum : int {
    STRING = 2,
    NUMBER = 3,
    RING = 4,
    CHECK = 5,
    TABLE = 6,
    GRAPH = 7,
    TIMER = 8,
    PICTURE = 9,
    TIP = 10,
    MESSAGE = 11,
};

// Table columns: a number, a text, a ring, a command button, a picture.
enum : int { NUMBER_COLUMN = 1, TEXT_COLUMN, RING_COLUMN, BUTTON_COLUMN, PICTURE_COLUMN };

constexpr ItemResource kRingItems[] = {{"first"}, {"second"}, {"third"}};
constexpr ColumnResource kColumns[] = {
    {.cellType = CELL_NUMERIC, .width = 70, .label = "Number"},
    {.cellType = CELL_STRING, .width = 90, .label = "Text"},
    {.cellType = CELL_RING, .width = 90, .label = "Ring"},
    {.cellType = CELL_BUTTON, .width = 90, .label = "Button"},
    {.cellType = CELL_PICTURE, .width = 30, .label = ""},
};
constexpr GraphResource kGraph = {.plotArea = {10, 40, 100, 200},
                                  .xMinimum = 0.0,
                                  .xMaximum = 2.0,
                                  .yMinimum = 0.0,
                                  .yMaximum = 1.0,
                                  .cursors = 1};

const ControlResource kControls[] = {
    {.constant = STRING,
     .id = 1,
     .kind = CtrlKind::String,
     .name = "STRING",
     .label = "Address",
     .geometry = {20, 10, 20, 120},
     .callback = "onViewTest"},
    {.constant = NUMBER,
     .id = 2,
     .kind = CtrlKind::Numeric,
     .name = "NUMBER",
     .label = "Count",
     .geometry = {20, 140, 20, 60},
     .callback = "onViewTest",
     .maximum = 1000},
    {.constant = RING,
     .id = 3,
     .kind = CtrlKind::Ring,
     .name = "RING",
     .label = "Choice",
     .geometry = {20, 210, 20, 100},
     .callback = "onViewTest",
     .items = kRingItems,
     .textItems = true,
     .selected = 0},
    {.constant = CHECK,
     .id = 4,
     .kind = CtrlKind::Checkbox,
     .name = "CHECK",
     .label = "On",
     .geometry = {20, 320, 16, 60},
     .callback = "onViewTest"},
    {.constant = TABLE,
     .id = 5,
     .kind = CtrlKind::Table,
     .name = "TABLE",
     .geometry = {60, 10, 200, 480},
     .callback = "onViewTest",
     .columns = kColumns,
     .columnLabelsHeight = 30},
    {.constant = GRAPH,
     .id = 6,
     .kind = CtrlKind::Graph,
     .name = "GRAPH",
     .geometry = {270, 10, 130, 260},
     .callback = "onViewTest",
     .graph = &kGraph},
    {.constant = TIMER,
     .id = 7,
     .kind = CtrlKind::Timer,
     .name = "TIMER",
     .callback = "onViewTestTimer",
     .interval = 0.02},
    {.constant = PICTURE,
     .id = 8,
     .kind = CtrlKind::Picture,
     .name = "PICTURE",
     .label = "P1",
     .geometry = {20, 400, 22, 22},
     .visible = false,
     .callback = "onViewTest",
     .image = "port_first.png"},
    {.constant = TIP,
     .id = 9,
     .kind = CtrlKind::TextMessage,
     .name = "TIP",
     .geometry = {0, 0, 40, 200},
     .visible = false,
     .text = "Tip",
     .textBgColor = MakeColor(255, 255, 225),
     .sizeToText = true},
    {.constant = MESSAGE,
     .id = 10,
     .kind = CtrlKind::TextMessage,
     .name = "MESSAGE",
     .geometry = {270, 280, 40, 200},
     .text = ""},
};
const PanelResource kPanels[] = {{.constant = 1,
                                  .name = "PANEL",
                                  .title = "View test",
                                  .geometry = {40, 40, 420, 520},
                                  .callback = "onViewTestPanel",
                                  .controls = kControls}};

struct Seen {
    int control = 0;
    int event = 0;
    int eventData1 = 0;
    int eventData2 = 0;
    friend bool operator==(const Seen&, const Seen&) = default;
};
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{control " << s.control << ", event " << s.event << ", " << s.eventData1 << ", "
               << s.eventData2 << "}";
}

// What the callbacks received, on the main thread; pointer moves and focus
// changes are left out.
std::vector<Seen> seen;
std::vector<int> timerThreads;
std::vector<int> menuChoices;
int mainThread = 0;

int OnControl(int, int control, int event, void*, int eventData1, int eventData2) {
    if (event != EVENT_MOUSE_POINTER_MOVE && event != EVENT_GOT_FOCUS &&
        event != EVENT_LOST_FOCUS) {
        seen.push_back(Seen{control, event, eventData1, eventData2});
    }
    return 0;
}

int OnPanel(int, int event, void*, int eventData1, int eventData2) {
    if (event == EVENT_CLOSE) {
        seen.push_back(Seen{0, event, eventData1, eventData2});
    }
    return 0;
}

int OnTimer(int panel, int control, int event, void*, int, int) {
    if (event == EVENT_TIMER_TICK) {
        timerThreads.push_back(CurrentThreadId());
        if (timerThreads.size() >= 3) {
            SetCtrlAttribute(panel, control, CtrlAttr::Enabled, 0);
        }
    }
    return 0;
}

void OnMenuItem(int, int control, int item, void*) {
    menuChoices.push_back(control == TABLE ? item : -item);
}

int argumentCount = 1;
char programName[] = "qt_view_test";
char* arguments[] = {programName, nullptr};
QtView* view = nullptr;

// The operator's locale writes numbers with a decimal comma; the program
// starts, as every program does, in the C locale.
std::unique_ptr<GermanLocale> german;

class ViewEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        german = std::make_unique<GermanLocale>();
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        std::setlocale(LC_ALL, "C");
        view = new QtView(argumentCount, arguments);
        AttachUserInterfaceView(view);
        mainThread = CurrentThreadId();
        RegisterCtrlCallback("onViewTest", OnControl);
        RegisterCtrlCallback("onViewTestTimer", OnTimer);
        RegisterPanelCallback("onViewTestPanel", OnPanel);
        RegisterPanelResources(ResourceFile{.name = "viewtest.uir", .panels = kPanels});
    }
    void TearDown() override {
        AttachUserInterfaceView(nullptr);
        delete view;
        view = nullptr;
        unsetenv("LC_ALL");
        german.reset();
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new ViewEnvironment);

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    return QTest::qWaitFor(done, ms);
}

// The test panel loaded, filled and shown, with its widgets drawn.
class ViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        seen.clear();
        panel = LoadPanel(0, "viewtest.uir", 1);
        ASSERT_GT(panel, 0);
        InsertTableRows(panel, TABLE, -1, 5);
        InsertTableCellRangeRingItem(panel, TABLE, MakeRect(1, RING_COLUMN, TO_EDGE, 1), -1, "red");
        InsertTableCellRangeRingItem(panel, TABLE, MakeRect(1, RING_COLUMN, TO_EDGE, 1), -1,
                                     "green");
        FillTableCellRange(panel, TABLE, MakeRect(1, BUTTON_COLUMN, TO_EDGE, 1),
                           std::string("Edit"));
        FillTableCellRange(panel, TABLE, MakeRect(1, PICTURE_COLUMN, TO_EDGE, 1),
                           GetImageBitmap("check.png"));
        DisplayPanel(panel);
        view->Refresh();
        window = view->PanelWidget(panel);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        table = qobject_cast<QTableView*>(view->ControlWidget(panel, TABLE));
        ASSERT_NE(table, nullptr);
    }
    void TearDown() override {
        DiscardPanel(panel);
        view->Refresh();
    }

    template <class W>
    W* Widget(int control) const {
        return qobject_cast<W*>(view->ControlWidget(panel, control));
    }
    QPoint CellCentre(Point cell) const {
        return table->visualRect(table->model()->index(cell.y - 1, cell.x - 1)).center();
    }
    // A click as the window system delivers it: to the window, at the
    // place of a point of one of its widgets.
    void Click(QWidget* widget, QPoint point, Qt::MouseButton button = Qt::LeftButton) const {
        QTest::mouseClick(window->windowHandle(), button, {}, widget->mapTo(window, point));
    }
    // Waits until the callbacks have seen `count` events; returns them.
    std::vector<Seen> SeenAfter(std::size_t count) {
        WaitFor([count] { return seen.size() >= count; }, 3000);
        return seen;
    }

    int panel = 0;
    QWidget* window = nullptr;
    QTableView* table = nullptr;
};

QString Cell(QTableView* table, Point cell, int role = Qt::DisplayRole) {
    return table->model()->index(cell.y - 1, cell.x - 1).data(role).toString();
}

// The tool tip that a pause of the pointer at `at` brings up; empty for none.
QString ToolTipAt(QWidget* viewport, QPoint at) {
    // The tip of an earlier pause goes a moment after it is hidden.
    QToolTip::hideText();
    EXPECT_TRUE(WaitFor([] { return QToolTip::text().isEmpty(); }, 30000));
    QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &help);
    return QToolTip::text();
}

// The lines a text message draws, top to bottom, each checked to lie within
// the widget; `pixels` is the size they are drawn at.
QStringList DrawnLines(QWidget* widget, int& pixels, const std::string& where) {
    RecordingDevice device(widget->size());
    widget->render(&device, QPoint(0, 0), QRegion(widget->rect()), QWidget::DrawChildren);
    QStringList lines;
    for (const DrawnText& drawn : device.Drawn()) {
        const QFontMetricsF metrics(drawn.font);
        const QString text = drawn.text.trimmed();
        const double left = drawn.baseline.x() + metrics.horizontalAdvance(drawn.text) -
                            metrics.horizontalAdvance(drawn.text.trimmed());
        EXPECT_GE(left, -0.5) << where << ": \"" << text.toStdString() << "\"";
        EXPECT_LE(drawn.baseline.x() + metrics.horizontalAdvance(drawn.text), widget->width() + 0.5)
            << where << ": \"" << text.toStdString() << "\" ends beyond the box";
        EXPECT_GE(drawn.baseline.y() - metrics.ascent(), -0.5)
            << where << ": \"" << text.toStdString() << "\" starts above the box";
        EXPECT_LE(drawn.baseline.y() + metrics.descent(), widget->height() + 0.5)
            << where << ": \"" << text.toStdString() << "\" ends below the box";
        pixels = QFontInfo(drawn.font).pixelSize();
        lines.push_back(text);
    }
    return lines;
}

// A text without its blanks and line breaks: lines broken within a word or
// at a blank read as the text once put together so.
QString Letters(QString text) {
    return text.remove(' ').remove('\n');
}

}  // namespace

TEST_F(ViewTest, WidgetsShowTheModelAfterARefresh) {
    SetCtrlVal(panel, STRING, std::string("10.0.0.7"));
    SetCtrlAttribute(panel, STRING, CtrlAttr::Dimmed, 1);
    SetCtrlVal(panel, NUMBER, 42);
    SetCtrlAttribute(panel, NUMBER, CtrlAttr::LabelText, std::string("Cycles"));
    SetCtrlIndex(panel, RING, 2);
    SetCtrlVal(panel, CHECK, 1);
    SetCtrlAttribute(panel, CHECK, CtrlAttr::Visible, 0);
    SetCtrlAttribute(panel, PICTURE, CtrlAttr::Visible, 1);
    SetTableCellAttribute(panel, TABLE, MakePoint(NUMBER_COLUMN, 2), CellAttr::Precision, 2);
    SetTableCellVal(panel, TABLE, MakePoint(NUMBER_COLUMN, 2), 3.14159);
    SetTableCellVal(panel, TABLE, MakePoint(TEXT_COLUMN, 3), std::string("Alias \xC2\xB5"));
    SetTableCellVal(panel, TABLE, MakePoint(RING_COLUMN, 4), std::string("green"));
    SetTableCellAttribute(panel, TABLE, MakePoint(TEXT_COLUMN, 3), CellAttr::TextBgColor,
                          MakeColor(255, 220, 220));
    view->Refresh();

    auto* string = Widget<QLineEdit>(STRING);
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(string->text(), "10.0.0.7");
    EXPECT_FALSE(string->isEnabled());
    auto* number = Widget<QDoubleSpinBox>(NUMBER);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->value(), 42.0);
    EXPECT_EQ(number->text(), "42");
    std::vector<QString> labels;
    QRect portLabel;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisibleTo(window)) {
            labels.push_back(label->text());
            if (label->text() == "P1") {
                portLabel = label->geometry();
            }
        }
    }
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Cycles"), labels.end());
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "Count"), labels.end());
    // A picture hidden at load and shown later has its label below it.
    EXPECT_TRUE(Widget<QLabel>(PICTURE)->isVisibleTo(window));
    EXPECT_FALSE(Widget<QLabel>(PICTURE)->pixmap().isNull());
    EXPECT_EQ(portLabel.top(), 20 + 22 + 1);
    EXPECT_EQ(portLabel.center().x(), 400 + 11 - 1);
    EXPECT_EQ(Widget<QComboBox>(RING)->currentText(), "third");
    EXPECT_TRUE(Widget<QCheckBox>(CHECK)->isChecked());
    EXPECT_FALSE(Widget<QCheckBox>(CHECK)->isVisibleTo(window));

    EXPECT_EQ(Cell(table, MakePoint(NUMBER_COLUMN, 2)), "3.14");
    EXPECT_EQ(Cell(table, MakePoint(TEXT_COLUMN, 3)), QString::fromUtf8("Alias \xC2\xB5"));
    EXPECT_EQ(Cell(table, MakePoint(RING_COLUMN, 4)), "green");
    EXPECT_EQ(Cell(table, MakePoint(RING_COLUMN, 5)), "red");
    EXPECT_EQ(Cell(table, MakePoint(BUTTON_COLUMN, 1)), "Edit");
    EXPECT_EQ(
        table->model()->index(2, TEXT_COLUMN - 1).data(Qt::BackgroundRole).value<QBrush>().color(),
        QColor(255, 220, 220));
    EXPECT_EQ(table->model()->headerData(RING_COLUMN - 1, Qt::Horizontal).toString(), "Ring");
    EXPECT_EQ(table->columnWidth(TEXT_COLUMN - 1), 90);

    // A refresh touches only what changed: one cell is one repaint of that
    // cell, not a reset of the table.
    QSignalSpy changed(table->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(table->model(), &QAbstractItemModel::modelReset);
    SetTableCellVal(panel, TABLE, MakePoint(TEXT_COLUMN, 5), std::string("late"));
    view->Refresh();
    ASSERT_EQ(changed.count(), 1);
    const QModelIndex top = changed[0][0].value<QModelIndex>();
    const QModelIndex bottom = changed[0][1].value<QModelIndex>();
    EXPECT_EQ(std::make_pair(top.row(), top.column()), std::make_pair(4, TEXT_COLUMN - 1));
    EXPECT_EQ(std::make_pair(bottom.row(), bottom.column()), std::make_pair(4, TEXT_COLUMN - 1));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(Cell(table, MakePoint(TEXT_COLUMN, 5)), "late");
    EXPECT_EQ(string->text(), "10.0.0.7");
}

TEST_F(ViewTest, TableClicksAndEditsReachTheCallbackAsEvents) {
    // A button cell: the click lands where the model puts that cell, then
    // the active cell moves and the cell commits.
    const Point button = MakePoint(BUTTON_COLUMN, 2);
    Click(table->viewport(), CellCentre(button));
    std::vector<Seen> events = SeenAfter(4);
    ASSERT_EQ(events.size(), 4u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0].event, EVENT_LEFT_CLICK);
    Point under;
    GetTableCellFromPoint(panel, TABLE, MakePoint(events[0].eventData2, events[0].eventData1),
                          under);
    EXPECT_EQ(under, button);
    EXPECT_EQ(events[1], (Seen{TABLE, EVENT_ACTIVE_CELL_CHANGE, 2, BUTTON_COLUMN}));
    EXPECT_EQ(events[2].event, EVENT_LEFT_CLICK_UP);
    EXPECT_EQ(events[3], (Seen{TABLE, EVENT_COMMIT, 2, BUTTON_COLUMN}));
    Point active;
    GetActiveTableCell(panel, TABLE, active);
    EXPECT_EQ(active, button);

    // A dimmed button cell does not commit.
    SetTableCellAttribute(panel, TABLE, MakePoint(BUTTON_COLUMN, 4), CellAttr::Dimmed, 1);
    view->Refresh();
    seen.clear();
    Click(table->viewport(), CellCentre(MakePoint(BUTTON_COLUMN, 4)));
    events = SeenAfter(3);
    EXPECT_EQ(std::count(events.begin(), events.end(), Seen{TABLE, EVENT_COMMIT, 4, BUTTON_COLUMN}),
              0);

    // A number typed into its cell: value changed, then commit, with row
    // and column; the model holds the number.
    struct Edit {
        Point cell;
        const char* typed;
    };
    for (const Edit& edit : {Edit{MakePoint(NUMBER_COLUMN, 3), "7.5"},
                             Edit{MakePoint(TEXT_COLUMN, 1), "typed text"}}) {
        seen.clear();
        table->setCurrentIndex(table->model()->index(edit.cell.y - 1, edit.cell.x - 1));
        table->edit(table->currentIndex());
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->selectAll();
        } else if (auto* box = qobject_cast<QAbstractSpinBox*>(editor)) {
            box->selectAll();
        }
        QTest::keyClicks(editor, edit.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        events = SeenAfter(3);
        const std::vector<Seen> expected = {
            {TABLE, EVENT_ACTIVE_CELL_CHANGE, edit.cell.y, edit.cell.x},
            {TABLE, EVENT_VAL_CHANGED, edit.cell.y, edit.cell.x},
            {TABLE, EVENT_COMMIT, edit.cell.y, edit.cell.x}};
        EXPECT_EQ(events, expected) << edit.typed;
    }
    double number = 0;
    GetTableCellVal(panel, TABLE, MakePoint(NUMBER_COLUMN, 3), number);
    EXPECT_EQ(number, 7.5);
    std::string text;
    GetTableCellVal(panel, TABLE, MakePoint(TEXT_COLUMN, 1), text);
    EXPECT_EQ(text, "typed text");

    // A ring cell opens its own items; the choice goes in at once.
    seen.clear();
    const Point ring = MakePoint(RING_COLUMN, 5);
    Click(table->viewport(), CellCentre(ring));
    QComboBox* box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = table->findChild<QComboBox*>()) != nullptr; }));
    EXPECT_EQ(box->count(), 2);
    box->setCurrentIndex(1);
    Q_EMIT box->activated(1);
    events = SeenAfter(5);
    ASSERT_GE(events.size(), 2u);
    const std::vector<Seen> last(events.end() - 2, events.end());
    EXPECT_EQ(last, (std::vector<Seen>{{TABLE, EVENT_VAL_CHANGED, ring.y, ring.x},
                                       {TABLE, EVENT_COMMIT, ring.y, ring.x}}));
    GetTableCellVal(panel, TABLE, ring, text);
    EXPECT_EQ(text, "green");
}

// The operator types into a cell, and before the typing is handed in the
// program moves the active cell or makes another control the active one (a
// callback or a worker does): the view, following the model, ends the edit,
// and what was typed is the cell's value with the events of any edit, not a
// value the callbacks never hear of (the configuration they keep would then
// differ from the table shown).
TEST_F(ViewTest, AnEditThatTheProgramEndsStillReachesTheCallback) {
    struct Case {
        const char* name;
        std::function<void()> program;
    };
    const Case cases[] = {
        {"active cell", [this] { SetActiveTableCell(panel, TABLE, MakePoint(NUMBER_COLUMN, 4)); }},
        {"active control", [this] { SetActiveCtrl(panel, STRING); }},
    };
    int row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Point cell = MakePoint(TEXT_COLUMN, ++row);
        table->setFocus();
        table->setCurrentIndex(table->model()->index(cell.y - 1, cell.x - 1));
        table->edit(table->currentIndex());
        auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(line, nullptr);
        line->selectAll();
        QTest::keyClicks(line, c.name);
        ASSERT_TRUE(WaitFor([] { return !seen.empty(); }));
        seen.clear();

        c.program();
        view->Refresh();
        std::string text;
        GetTableCellVal(panel, TABLE, cell, text);
        EXPECT_EQ(text, c.name);
        EXPECT_EQ(Cell(table, cell), c.name);
        const std::vector<Seen> expected = {{TABLE, EVENT_VAL_CHANGED, cell.y, cell.x},
                                            {TABLE, EVENT_COMMIT, cell.y, cell.x}};
        std::vector<Seen> events = SeenAfter(2);
        // Whatever else the move raises (the focus leaving the table), the
        // edit's own events come, once and in order.
        events.erase(
            std::remove_if(events.begin(), events.end(),
                           [](const Seen& s) {
                               return s.control != TABLE ||
                                      (s.event != EVENT_VAL_CHANGED && s.event != EVENT_COMMIT);
                           }),
            events.end());
        EXPECT_EQ(events, expected);
    }
}

TEST_F(ViewTest, ControlInputBecomesEvents) {
    auto* string = Widget<QLineEdit>(STRING);
    string->setFocus();
    QTest::keyClicks(string, "ab");
    QTest::keyClick(string, Qt::Key_Return);
    std::vector<Seen> events = SeenAfter(4);
    EXPECT_EQ(events, (std::vector<Seen>{{STRING, EVENT_VAL_CHANGED, 0, 0},
                                         {STRING, EVENT_VAL_CHANGED, 0, 0},
                                         {STRING, EVENT_KEYPRESS, KEY_ENTER, 0},
                                         {STRING, EVENT_COMMIT, 0, 0}}));
    std::string text;
    GetCtrlVal(panel, STRING, text);
    EXPECT_EQ(text, "ab");

    // The pointer's place and buttons, for the program to poll.
    QTest::mouseMove(window->windowHandle(), QPoint(300, 250));
    int x = 0, y = 0, left = 1, right = 1;
    EXPECT_TRUE(WaitFor([&] {
        GetRelativeMouseState(panel, x, y, left, right);
        return x == 300 && y == 250;
    }));
    EXPECT_EQ(left, 0);
    // A press and a release where the pointer stands change the state too.
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, QPoint(300, 250));
    EXPECT_TRUE(WaitFor([&] {
        GetRelativeMouseState(panel, x, y, left, right);
        return left == 1;
    }));
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, QPoint(300, 250));
    EXPECT_TRUE(WaitFor([&] {
        GetRelativeMouseState(panel, x, y, left, right);
        return left == 0;
    }));

    // Closing the window is the panel's close; the program decides whether
    // the window goes.
    seen.clear();
    window->close();
    events = SeenAfter(1);
    EXPECT_EQ(events, (std::vector<Seen>{{0, EVENT_CLOSE, 0, 0}}));
    EXPECT_TRUE(window->isVisible());
}

// The operator's own move of the focus comes back from the model as the
// panel's active control: a double click that went from another control
// into a table cell keeps the editor it opened when the view shows that the
// table is the active control now.
TEST_F(ViewTest, TheFocusTheOperatorMovedStaysInTheEditorItOpened) {
    QWidget* string = view->ControlWidget(panel, STRING);
    Click(string, string->rect().center());
    ASSERT_TRUE(WaitFor([&] {
        view->Refresh();
        int active = 0;
        GetActiveCtrl(panel, active);
        return active == STRING && QApplication::focusWidget() == string;
    }));

    const QPoint cell = table->viewport()->mapTo(window, CellCentre(MakePoint(TEXT_COLUMN, 2)));
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, cell);
    QPointer<QLineEdit> line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_FALSE(line.isNull()) << "the double click opened no editor";
    ASSERT_TRUE(WaitFor([&] {
        int active = 0;
        GetActiveCtrl(panel, active);
        return active == TABLE;
    }));
    view->Refresh();
    ASSERT_FALSE(line.isNull());
    EXPECT_EQ(QApplication::focusWidget(), line.data()) << "the editor closed";
    QTest::keyClick(line, Qt::Key_Escape);
}

// A close box is its own window's: it ends the edits of that window only.
// A text open in another window, refused or not yet confirmed, stays there
// with the focus; a refused text in its own window keeps the window.
TEST_F(ViewTest, AWindowsCloseBoxFinishesOnlyItsOwnEdits) {
    const int other = LoadPanel(0, "viewtest.uir", 1);
    ASSERT_GT(other, 0);
    SetPanelAttribute(other, PanelAttr::Left, 600);
    DisplayPanel(other);
    view->Refresh();
    QWidget* otherWindow = view->PanelWidget(other);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(otherWindow));
    auto closes = [] { return std::count(seen.begin(), seen.end(), Seen{0, EVENT_CLOSE, 0, 0}); };

    struct Case {
        const char* name;
        Point cell;
        const char* typed;
        bool confirmed;  // Return pressed: refused, the editor stays
    };
    const Case cases[] = {
        {"a refused number", MakePoint(NUMBER_COLUMN, 2), "1,5", true},
        {"a text not yet confirmed", MakePoint(TEXT_COLUMN, 3), "typed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The operator works in the first window, the other one shown.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        table->setFocus();
        table->setCurrentIndex(table->model()->index(c.cell.y - 1, c.cell.x - 1));
        table->edit(table->currentIndex());
        QPointer<QLineEdit> line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_FALSE(line.isNull());
        line->selectAll();
        QTest::keyClicks(line, c.typed);
        if (c.confirmed) {
            QTest::keyClick(line, Qt::Key_Return);
        }
        view->Refresh();
        ASSERT_EQ(QApplication::focusWidget(), line.data());
        seen.clear();

        otherWindow->close();
        ASSERT_TRUE(WaitFor([&] { return closes() == 1; })) << "the other window's close was held";
        view->Refresh();
        ASSERT_FALSE(line.isNull()) << "the edit ended";
        EXPECT_EQ(line->text().toStdString(), c.typed);
        EXPECT_EQ(QApplication::focusWidget(), line.data()) << "the focus left the edit";
        EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                                [](const Seen& s) {
                                    return s.control == TABLE && (s.event == EVENT_COMMIT ||
                                                                  s.event == EVENT_VAL_CHANGED);
                                }),
                  0)
            << "the edit was handed in";
        QTest::keyClick(line, Qt::Key_Escape);
        view->Refresh();
    }

    // The refused text in its own window keeps that window.
    table->setCurrentIndex(table->model()->index(1, NUMBER_COLUMN - 1));
    table->edit(table->currentIndex());
    QPointer<QLineEdit> line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_FALSE(line.isNull());
    line->selectAll();
    QTest::keyClicks(line, "1,5");
    QTest::keyClick(line, Qt::Key_Return);
    seen.clear();
    window->close();
    QTest::qWait(0);
    view->Refresh();
    EXPECT_EQ(closes(), 0) << "the window closed over its refused text";
    EXPECT_EQ(QApplication::focusWidget(), line.data());
    QTest::keyClick(line, Qt::Key_Escape);
    DiscardPanel(other);
    view->Refresh();
}

TEST_F(ViewTest, PopupsOfAWorkerAreDialogsWhoseAnswerReachesIt) {
    TempFolder folder;
    std::ofstream(folder / "existing.cfg") << "x";
    struct Case {
        const char* what;
        std::function<std::string()> ask;  // on the worker
        std::function<void(QDialog*)> answer;
        std::string expected;
    };
    const Case cases[] = {
        {"yes",
         [this] { return std::to_string(AskYesNo(panel, "Overwrite it?", "Save settings")); },
         [](QDialog* dialog) {
             auto* box = qobject_cast<QMessageBox*>(dialog);
             ASSERT_NE(box, nullptr);
             EXPECT_EQ(box->windowTitle(), "Save settings");
             EXPECT_EQ(box->text(), "Overwrite it?");
             QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
         },
         "1"},
        {"no", [this] { return std::to_string(AskYesNo(panel, "Really?", "Quit")); },
         [](QDialog* dialog) {
             QTest::mouseClick(qobject_cast<QMessageBox*>(dialog)->button(QMessageBox::No),
                               Qt::LeftButton);
         },
         "0"},
        {"message",
         [this] {
             ShowMessageBox(panel, "Done.", "Note");
             return std::string("shown");
         },
         [](QDialog* dialog) {
             auto* box = qobject_cast<QMessageBox*>(dialog);
             ASSERT_NE(box, nullptr);
             EXPECT_EQ(box->text(), "Done.");
             QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
         },
         "shown"},
        {"open",
         [&folder] {
             std::string path = "none";
             FileSelectPopup(folder.path(), "", "Configuration files (*.cfg)", "Load",
                             FILE_SELECT_OPEN, path);
             return path;
         },
         [&folder](QDialog* dialog) {
             auto* chooser = qobject_cast<QFileDialog*>(dialog);
             ASSERT_NE(chooser, nullptr);
             EXPECT_EQ(chooser->nameFilters(), QStringList{"Configuration files (*.cfg)"});
             // Typed into the name field, as the operator does: selectFile
             // leaves that field alone while it has the focus, and accepting
             // with no name keeps the dialog open.
             auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
             ASSERT_NE(name, nullptr);
             name->setText("existing.cfg");
             static_cast<QDialog*>(chooser)->accept();
         },
         folder / "existing.cfg"},
        {"save",
         [&folder] {
             std::string path = "none";
             FileSelectPopup(folder.path(), "new.cfg", "*.cfg", "Save", FILE_SELECT_SAVE, path);
             return path;
         },
         [](QDialog* dialog) {
             EXPECT_EQ(qobject_cast<QFileDialog*>(dialog)->nameFilters(), QStringList{"*.cfg"});
             dialog->accept();
         },
         folder / "new.cfg"},
        // A name typed without its extension gets the named filter's.
        {"save named",
         [&folder] {
             std::string path = "none";
             FileSelectPopup(folder.path(), "", "Configuration files (*.cfg)", "Save",
                             FILE_SELECT_SAVE, path);
             return path;
         },
         [](QDialog* dialog) {
             auto* chooser = qobject_cast<QFileDialog*>(dialog);
             ASSERT_NE(chooser, nullptr);
             EXPECT_EQ(chooser->nameFilters(), QStringList{"Configuration files (*.cfg)"});
             auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
             ASSERT_NE(name, nullptr);
             name->setText("typed");
             static_cast<QDialog*>(chooser)->accept();
         },
         folder / "typed.cfg"},
        {"cancelled folder",
         [&folder] {
             std::string path = "none";
             const int chosen = DirSelectPopup(folder.path(), "Folder", true, true, path);
             return std::to_string(chosen) + path;
         },
         [](QDialog* dialog) { dialog->reject(); }, "0none"},
    };
    // A failed case must not leave its worker waiting for ever: detaching
    // the view answers whatever still waits, so the worker can end.
    const auto AnswerWhateverWaits = [] {
        AttachUserInterfaceView(nullptr);
        AttachUserInterfaceView(view);
    };
    for (const Case& c : cases) {
        std::string result;
        std::atomic<bool> done{false};
        int asker = 0;
        std::thread worker([&] {
            asker = CurrentThreadId();
            result = c.ask();
            done = true;
        });
        QPointer<QDialog> dialog;
        // Generous: a file dialog under the sanitizers on a busy machine takes
        // seconds to appear.
        const bool shown = WaitFor(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible()) {
                        dialog = d;
                    }
                }
                return dialog != nullptr;
            },
            30000);
        EXPECT_TRUE(shown) << c.what;
        // The operator answers a dialog that has come to the front: the
        // focus it takes then changes how its fields react.
        EXPECT_TRUE(WaitFor([&] { return dialog && dialog->isActiveWindow(); }, 30000)) << c.what;
        if (dialog) {
            c.answer(dialog);
        }
        const bool answered = WaitFor([&] { return done.load(); }, 30000);
        EXPECT_TRUE(answered) << c.what;
        if (!answered) {
            // A dialog left open would be taken for the next case's.
            if (dialog) {
                dialog->reject();
            }
            AnswerWhateverWaits();
        }
        worker.join();
        EXPECT_NE(asker, mainThread);
        EXPECT_EQ(result, c.expected) << c.what;
    }

    // A dialog that goes with its owner's window, unanswered, answers as
    // closed: the worker does not wait for ever.
    int answer = -1;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = AskYesNo(panel, "Still there?", "Owner gone");
        done = true;
    });
    EXPECT_TRUE(WaitFor([] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        return box != nullptr && box->text() == "Still there?";
    }));
    DiscardPanel(panel);
    view->Refresh();
    const bool answered = WaitFor([&] { return done.load(); }, 3000);
    EXPECT_TRUE(answered);
    if (!answered) {
        AnswerWhateverWaits();
    }
    worker.join();
    EXPECT_EQ(answer, 0);
}

// A text message with room for more than one line draws each of its lines
// (blank ones kept in their place) within its box: at the font's size where
// they fit, smaller where they do not, and from the legible size on the
// lines that fit, the last cut with an ellipsis.
TEST_F(ViewTest, ATextMessageDrawsItsLinesWithinItsBox) {
    const int named = QFontInfo(QApplication::font()).pixelSize();
    const std::string twelveLines = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12";
    const struct {
        int height;
        std::string text;
        bool smaller;
        bool cut;
    } cases[] = {
        {56, ">>> Auto resuming...\n\n\nRetrying shortly...", false, false},
        {40, ">>> Auto resuming...\n\n\nRetrying shortly...", true, false},
        {40,
         ">>> No compatible inputs found: Either the instrument is not ready yet or the input "
         "configuration is wrong!\nRetrying shortly...",
         true, false},
        {40, "Transmitter_north_channel_34_multiplex_B_transmitter_north_channel_34", false, false},
        {30, twelveLines, true, true},
    };
    auto* message = Widget<QLabel>(MESSAGE);
    ASSERT_NE(message, nullptr);
    for (const auto& c : cases) {
        const std::string where = std::to_string(c.height) + " pixels, \"" + c.text + "\"";
        SetCtrlAttribute(panel, MESSAGE, CtrlAttr::Height, c.height);
        SetCtrlVal(panel, MESSAGE, c.text);
        view->Refresh();
        int pixels = 0;
        const QStringList lines = DrawnLines(message, pixels, where);
        ASSERT_FALSE(lines.isEmpty()) << where;
        EXPECT_EQ(pixels < named, c.smaller) << where << ": drawn at " << pixels << " pixels";
        EXPECT_GE(pixels, 8) << where << ": not legible";
        if (c.cut) {
            EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << where;
            EXPECT_TRUE(Letters(QString::fromStdString(c.text))
                            .startsWith(Letters(lines.join("")).chopped(1)))
                << where;
        } else {
            EXPECT_EQ(Letters(lines.join("")), Letters(QString::fromStdString(c.text))) << where;
        }
    }
    // Blank lines keep their place: the last line stands three lines below
    // the first.
    SetCtrlAttribute(panel, MESSAGE, CtrlAttr::Height, 56);
    SetCtrlVal(panel, MESSAGE, std::string(">>> Auto resuming...\n\n\nRetrying shortly..."));
    view->Refresh();
    RecordingDevice device(message->size());
    message->render(&device, QPoint(0, 0), QRegion(message->rect()), QWidget::DrawChildren);
    ASSERT_EQ(device.Drawn().size(), 2U);
    EXPECT_EQ(device.Drawn()[1].baseline.y() - device.Drawn()[0].baseline.y(),
              3 * QFontMetrics(device.Drawn()[0].font).lineSpacing());
}

// The program's own tool tip over a table (a text message sized to its
// text) holds its whole text within the panel, broken into lines where it
// must be, above every control; while it shows, the tool tip of a table
// cell cut short stays away, and one already up goes, so that only one
// shows.
TEST_F(ViewTest, TheProgramsToolTipShowsWholeAndAlone) {
    const std::string cut = "Transmitter north, channel 34, multiplex B";
    SetTableCellVal(panel, TABLE, MakePoint(TEXT_COLUMN, 2), cut);
    view->Refresh();
    const QPoint at = CellCentre(MakePoint(TEXT_COLUMN, 2));
    ASSERT_EQ(ToolTipAt(table->viewport(), at), QString::fromStdString(cut));

    std::string alias;
    while (alias.size() < 250) {
        alias += cut + "; ";
    }
    const std::string text =
        alias + std::string(40, 'W') + "\nStrict | 114.000 MHz | 8 MHz | 256QAM | inverted";
    auto* tip = Widget<QLabel>(TIP);
    ASSERT_NE(tip, nullptr);
    // Where the program puts it: right of and above the pointer, here near
    // the panel's right and bottom edges.
    for (const auto& [left, top] : {std::pair{30, 100}, std::pair{470, 400}}) {
        const std::string where = "at " + std::to_string(left) + "," + std::to_string(top);
        SetCtrlVal(panel, TIP, text);
        SetCtrlAttribute(panel, TIP, CtrlAttr::Left, left);
        SetCtrlAttribute(panel, TIP, CtrlAttr::Top, top);
        SetCtrlAttribute(panel, TIP, CtrlAttr::Visible, 1);
        view->Refresh();
        ASSERT_TRUE(tip->isVisible()) << where;
        EXPECT_TRUE(WaitFor([] { return QToolTip::text().isEmpty(); })) << where;
        EXPECT_TRUE(window->rect().contains(tip->geometry()))
            << where << ": the tip at " << tip->x() << "," << tip->y() << " " << tip->width() << "x"
            << tip->height() << " leaves the panel";
        int pixels = 0;
        const QStringList lines = DrawnLines(tip, pixels, where);
        EXPECT_EQ(Letters(lines.join("")), Letters(QString::fromStdString(text))) << where;
        EXPECT_GT(lines.size(), 2) << where;
        EXPECT_EQ(window->children().last(), tip) << where << ": not above the other controls";
        EXPECT_EQ(ToolTipAt(table->viewport(), at), QString()) << where << ": a second tip";
        SetCtrlAttribute(panel, TIP, CtrlAttr::Visible, 0);
        view->Refresh();
    }
    EXPECT_EQ(ToolTipAt(table->viewport(), at), QString::fromStdString(cut));

    // The program's tip coming up over the cell's: the cell's goes.
    SetCtrlAttribute(panel, TIP, CtrlAttr::Visible, 1);
    view->Refresh();
    EXPECT_TRUE(WaitFor([] { return QToolTip::text().isEmpty(); }));
    SetCtrlAttribute(panel, TIP, CtrlAttr::Visible, 0);
    view->Refresh();
}

TEST_F(ViewTest, ContextMenuChoiceReachesTheMenuCallback) {
    HideBuiltInCtrlMenuItems(panel, TABLE);
    NewCtrlMenuItem(panel, TABLE, "Copy", -1, OnMenuItem, nullptr);
    const int paste = NewCtrlMenuItem(panel, TABLE, "Paste", -1, OnMenuItem, nullptr);
    InsertSeparatorCtrlMenuItem(panel, TABLE, -1);
    const int third = NewCtrlMenuItem(panel, TABLE, "Paste preset", -1, OnMenuItem, nullptr);
    SetCtrlMenuAttribute(panel, TABLE, paste, MenuAttr::Dimmed, 1);
    menuChoices.clear();

    const Point cell = MakePoint(TEXT_COLUMN, 3);
    Click(table->viewport(), CellCentre(cell), Qt::RightButton);
    QMenu* menu = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr;
    }));
    // The right click reached the table first, and did not move its active
    // cell.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().event, EVENT_RIGHT_CLICK);
    Point under;
    GetTableCellFromPoint(panel, TABLE, MakePoint(seen.front().eventData2, seen.front().eventData1),
                          under);
    EXPECT_EQ(under, cell);
    Point active;
    GetActiveTableCell(panel, TABLE, active);
    EXPECT_NE(active, cell);

    std::vector<std::pair<QString, bool>> items;
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
        items.emplace_back(action->isSeparator() ? "-" : action->text(), action->isEnabled());
        if (action->text() == "Paste preset") {
            chosen = action;
        }
    }
    EXPECT_EQ(items, (std::vector<std::pair<QString, bool>>{
                         {"Copy", true}, {"Paste", false}, {"-", true}, {"Paste preset", true}}));
    ASSERT_NE(chosen, nullptr);
    chosen->trigger();
    menu->close();
    ASSERT_TRUE(WaitFor([] { return !menuChoices.empty(); }));
    EXPECT_EQ(menuChoices, std::vector<int>{third});
}

TEST_F(ViewTest, GraphDrawsItsColourMapAndCommitsAnAnnotation) {
    // Two values across the x axis: the left half takes the first colour,
    // the right half the colour above the map.
    PlotScaledIntensity(panel, GRAPH, {0.0, 50.0}, 2, 1, 1.0, 0.5, 1.0, 0.5,
                        {{0.0, MakeColor(255, 0, 0)}, {10.0, MakeColor(0, 0, 255)}},
                        MakeColor(0, 200, 0), true, false);
    const int annotation = AddGraphAnnotation(panel, GRAPH, 1.0, 0.5, "Alias A", 20, 20);
    SetAnnotationAttribute(panel, GRAPH, annotation, AnnotationAttr::OffsetMode,
                           OFFSET_FROM_PLOT_AREA);
    view->Refresh();
    QWidget* graph = view->ControlWidget(panel, GRAPH);
    ASSERT_NE(graph, nullptr);
    const QImage image = graph->grab().toImage();
    // Plot area 40..240 by 10..110 of the control.
    EXPECT_EQ(image.pixelColor(60, 90), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(220, 90), QColor(0, 200, 0));

    // The caption lies 20, 20 from the plot area's corner: a click on it
    // commits the item after the graph's one cursor, before the release's
    // click-up, so that the program knows the click was the label's.
    seen.clear();
    Click(graph, QPoint(40 + 24, 10 + 25));
    const std::vector<Seen> events = SeenAfter(3);
    ASSERT_EQ(events.size(), 3u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0].event, EVENT_LEFT_CLICK);
    double x = 0, y = 0;
    EXPECT_EQ(GetGraphCoordsFromPoint(panel, GRAPH,
                                      MakePoint(events[0].eventData2, events[0].eventData1), x, y),
              1);
    EXPECT_NEAR(x, 24.0 / 200.0 * 2.0, 0.02);
    EXPECT_EQ(events[1], (Seen{GRAPH, EVENT_COMMIT, 0, 2}));
    EXPECT_EQ(events[2].event, EVENT_LEFT_CLICK_UP);
}

TEST_F(ViewTest, TimersTickOnTheMainThroughTheViewsLoop) {
    timerThreads.clear();
    SetCtrlAttribute(panel, TIMER, CtrlAttr::Enabled, 1);
    // Nothing else happens meanwhile: only the time the dispatch names
    // brings the view back for the next tick.
    EXPECT_TRUE(WaitFor([] { return timerThreads.size() >= 3; }, 3000));
    QTest::qWait(100);
    EXPECT_EQ(timerThreads.size(), 3u);
    EXPECT_EQ(std::set<int>(timerThreads.begin(), timerThreads.end()), std::set<int>{mainThread});
}

// The window leaves the program's numbers and day names as they were,
// whatever the operator's locale.
TEST(ViewLocale, TheProgramKeepsTheCLocale) {
    ASSERT_TRUE(german->Active()) << german->Failure();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    EXPECT_STREQ(text, "0.5");
    std::tm monday{};
    monday.tm_wday = 1;
    std::strftime(text, sizeof text, "%A", &monday);
    EXPECT_STREQ(text, "Monday");
}

TEST(PanelImages, EveryImageIsBuiltInAndThePaletteTellsApart) {
    std::set<QByteArray> palette;
    const std::set<std::string> paletteNames = {
        "offline_unset.png",   "table_ok.png",    "pause.png",
        "continue.png",        "warning.png",     "sleeping.png",
        "offline_set.png",     "table_error.png", "unset_qvx.png",
        "set_qvx.png",         "stop.png",        "add.png",
        "delete.png",          "clock.png",       "measure.png",
        "logging.png",         "error.png",       "configure_red.png",
        "configure_green.png", "configure.png",   "check.png",
        "saving.png",          "white.png"};
    for (const std::string& name : PanelImageNames()) {
        const QImage image(":/images/" + QString::fromStdString(name));
        EXPECT_FALSE(image.isNull()) << name;
        if (paletteNames.count(name) != 0) {
            const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
            palette.insert(QByteArray(reinterpret_cast<const char*>(pixels.constBits()),
                                      pixels.sizeInBytes()));
        }
    }
    EXPECT_EQ(palette.size(), paletteNames.size());
}
