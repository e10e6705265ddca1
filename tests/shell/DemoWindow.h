#pragma once

// The program of the build's edition with its window (the Qt view,
// offscreen) as scripts/demo starts it: the edition's demo settings file
// pointed at a demo instrument of the suite's own, loaded at start, which
// connects to it. The operator's hands are real Qt events given to the
// window through the window system (keys to the window with the focus,
// clicks at a point of the window), so that they go where an X server
// would send them; the dialogs are answered by the suite's operator.

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QvxSim.h"
#include "TempFolder.h"
#include "UiTypes.h"
#include "WindowSuite.h"

class QAbstractItemView;
class QDialog;
class QLineEdit;
class QTableView;
class QWidget;

// A dialog as the operator saw it.
struct SeenDialog {
    std::string title;
    std::string text;
};

class DemoWindow : public WindowSuite {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // The program started with the demo table, connected: STATE_READY.
    void SetUp() override;
    void TearDown() override;

  public:
    // How the operator answers the dialogs from now on: the answer for a
    // dialog of this title and text. The default answers every question No
    // and every message Ok, and cancels the file choosers.
    enum class Answer { Yes, No, Ok, Cancel };
    using Answers = std::function<Answer(const SeenDialog&)>;
    static void AnswerDialogs(Answers answers);
    // The dialogs answered since the last call, and forgets them.
    static std::vector<SeenDialog> TakeDialogs();

    static QWidget* Window(int panel);
    static QWidget* Control(int panel, int control);
    // The table in use (the main panel's, or the editor's copy) and its
    // window.
    static QTableView* Table();
    static QWidget* TableWindow();

    // The operator's hands, through the window system.
    static void Key(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static void Type(QWidget* window, const std::string& text);
    static void Click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);
    static void DoubleClick(QWidget* widget, QPoint at);
    // A turn of the wheel over a point of a widget; steps up when positive.
    static void Wheel(QWidget* widget, QPoint at, int steps);
    // A cell of the table in use (1-based, as the model numbers them),
    // clicked where the window shows it; scrolled into view first, as the
    // operator scrolls to what he wants to click.
    static QPoint CellCentre(int row, int column);
    static void ClickCell(int row, int column, Qt::MouseButton button = Qt::LeftButton);
    static void DoubleClickCell(int row, int column);
    static void ClickControl(int panel, int control);

    // What the operator's input led to has been handed to the program, its
    // callbacks have run and the window shows their outcome; the threads
    // they started (a row's apply, a fill, a button's) have ended.
    static void Settle();
    static bool Quiet();
    // The same without a failure: whether it settled within the limit.
    static bool Settled(int limitMs);

    // The table in use, read through the model.
    static int Rows();
    // The cell's text as the model holds it: a number in the C locale's
    // shortest form, a ring's or a string's text, a picture's image name.
    static std::string CellText(int row, int column);
    static std::vector<std::vector<std::string>> Cells();
    static int ColumnOf(const std::string& title);
    // The current configuration, as the undo history holds it.
    static std::string ConfigurationText();
    // The SET requests the instrument has received since the program
    // started.
    static int Sets();
    static int ApplyRequested();

    // The number editor open in the table in use; null when none.
    static QLineEdit* OpenNumberEditor();
    // The note shown beside a refused text in the window; empty when none.
    static std::string Note(const QWidget* window);
    // The editor lies within its table's view, in a window that shows.
    static bool ShownInItsView(const QWidget* editor);
    static QWidget* FocusWidget();

    // Rebuilds the table of the program from these many copies of the
    // demo's entries (aliases numbered), as a load would, checked.
    static void ShowEntries(int count);

    inline static std::unique_ptr<QvxSim> sim_;
    inline static std::unique_ptr<TempFolder> files_;
    inline static std::unique_ptr<TempFolder> output_;
    inline static bool started_ = false;
};
