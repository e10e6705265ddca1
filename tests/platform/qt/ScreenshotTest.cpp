// The look of the programs' windows: the main panel of the edition at
// start-up and the active-period editor, drawn by the Qt view offscreen and
// written as PNG files into the build folder (screenshots/) to be looked at.
// What can be checked without eyes is checked here: the panels have their
// size, a font with real glyphs draws the texts, and every text fits the
// widget that shows it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QStyleOptionComboBox>

#include <cstdlib>
#include <string>
#include <vector>

#include "GuiRecord.h"
#include "QtView.h"
#include "Startup.h"
#include "TestEdition.h"
#include "UiView.h"
#include "UserInterface.h"

namespace {

QString ScreenshotFolder() {
    const char* build = std::getenv("ORVANE_TEST_BUILD_DIR");
    const QString folder = QString::fromLocal8Bit(build != nullptr ? build : ".") + "/screenshots";
    QDir().mkpath(folder);
    return folder;
}

// The texts of the panel's visible widgets that do not fit their widget.
std::vector<std::string> ClippedTexts(QWidget* panel) {
    std::vector<std::string> clipped;
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(panel)) {
            continue;
        }
        const QFontMetrics metrics(w->font());
        QString text;
        bool fits = true;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            if (text.isEmpty()) {
                continue;
            }
            const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                              -label->margin(), -label->margin());
            const QRect needed = metrics.boundingRect(
                QRect(0, 0, room.width(), 10000),
                label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine, text);
            fits = needed.width() <= room.width() && needed.height() <= room.height();
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            text = box->text();
            fits = box->sizeHint().width() <= box->width();
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            text = button->text();
            fits = metrics.horizontalAdvance(text) + 6 <= button->width();
        } else if (auto* ring = qobject_cast<QComboBox*>(w)) {
            text = ring->currentText();
            QStyleOptionComboBox option;
            option.initFrom(ring);
            const QRect field = ring->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                              QStyle::SC_ComboBoxEditField, ring);
            fits = metrics.horizontalAdvance(text) <= field.width();
        }
        if (!fits) {
            clipped.push_back(text.toStdString());
        }
    }
    return clipped;
}

QImage Shot(QtView& view, int panel, const QString& name) {
    view.Refresh();
    QCoreApplication::processEvents();
    QWidget* widget = view.PanelWidget(panel);
    if (widget == nullptr) {
        return {};
    }
    const QImage image = widget->grab().toImage();
    image.save(ScreenshotFolder() + "/" + name + ".png");
    EXPECT_EQ(ClippedTexts(widget), std::vector<std::string>{}) << name.toStdString();
    return image;
}

}  // namespace

TEST(Screenshots, MainAndEditorPanelsAtStartUp) {
    static int argc = 1;
    static std::string name = TestProgramName();
    static char* argv[] = {name.data(), nullptr};
    QtView view(argc, argv);
    AttachUserInterfaceView(&view);
    ASSERT_EQ(StartUpProgram(argc, argv), 0);

    // Without a font every glyph is an empty box, and Qt does not say so.
    const QRawFont font = QRawFont::fromFont(QApplication::font());
    EXPECT_TRUE(font.supportsCharacter(QChar('A')));
    EXPECT_TRUE(QFontInfo(QApplication::font()).family().contains("DejaVu"));

    const QString program = QString::fromStdString(TestProgramName());
    const QImage main = Shot(view, Gui.mainPanel, program + "-main");
    EXPECT_EQ(main.size(), QSize(1000, 710));
    DisplayPanel(Gui.apePanel);
    const QImage ape = Shot(view, Gui.apePanel, program + "-ape");
    EXPECT_EQ(ape.size(), QSize(1000, 710));

    TearDownProgram();
    view.Refresh();
    EXPECT_EQ(view.PanelWidget(Gui.mainPanel), nullptr);
    AttachUserInterfaceView(nullptr);
}
