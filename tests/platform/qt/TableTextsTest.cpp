// Every text of the table can be read: each column of the configuration and
// of the measurement layout of the build's edition is filled with the widest
// value it takes, and the Qt view draws the table offscreen into a recorder
// that keeps every text it draws with its font and place. Each drawn text
// must lie within its cell (or its title band), at the size the program
// names where it fits there, smaller where it does not, and cut at its end
// (its whole text in the tool tip) only where even the smallest legible
// size is too wide. Writes screenshots/<program>-table-configuration.png
// and <program>-table-measurement.png.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextItem>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "ActivePeriod.h"
#include "ConfigurationEntry.h"
#include "Edition.h"
#include "GuiRecord.h"
#include "MainRecord.h"
#include "QtView.h"
#include "QvxControl.h"
#include "RouterControl.h"
#include "Startup.h"
#include "TableControl.h"
#include "TableUndo.h"
#include "TempFolder.h"
#include "TextRecorder.h"
#include "UiResponder.h"
#include "UiTable.h"
#include "UiView.h"
#include "UserInterface.h"

namespace {

// What the view promises: text keeps this far from a cell's edges (a
// button's label one pixel more, clear of its bevel), clear of a shown ring
// arrow, and within a title's band less one pixel above and below; nothing
// is drawn smaller than kLegible.
constexpr int kMargin = 2;
constexpr int kArrow = 12;
constexpr int kLegible = 8;
const QString kEllipsis = QString(QChar(0x2026));

// 1. A recorder of the texts a widget draws -----------------------------------

// The texts drawn when `widget` paints the part `rect` of itself, in the
// widget's coordinates.
std::vector<DrawnText> TextsDrawnIn(QWidget* widget, const QRect& rect) {
    RecordingDevice device(widget->size());
    widget->render(&device, rect.topLeft(), QRegion(rect));
    return device.Drawn();
}

int Pixels(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

QFont AtPixels(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}

// The tool tip that a pause of the pointer at `at` brings up; empty for none.
QString ToolTipAt(QWidget* viewport, QPoint at) {
    // The tip of an earlier cell goes a moment after it is hidden.
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::text().isEmpty(); }, 30000));
    QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &help);
    return QToolTip::text();
}

// 2. Checks of what was drawn -------------------------------------------------

// The pieces of one drawn line: each within `room`, no larger than the
// `named` size and no smaller than the legible one. Returns the line.
QString CheckLine(const std::vector<DrawnText>& items, const QRect& room, int named,
                  const std::string& where) {
    QString line;
    for (const DrawnText& item : items) {
        const QFontMetrics metrics(item.font);
        const double left = item.baseline.x();
        const double right = left + metrics.horizontalAdvance(item.text);
        EXPECT_GE(left, room.left() - 0.5)
            << where << ": \"" << item.text.toStdString() << "\" starts left of its room";
        EXPECT_LE(right, room.left() + room.width() + 0.5)
            << where << ": \"" << item.text.toStdString() << "\" ends right of its room";
        EXPECT_GE(item.baseline.y() - metrics.ascent(), room.top() - 0.5) << where;
        EXPECT_LE(item.baseline.y() + metrics.descent(), room.top() + room.height() + 0.5) << where;
        EXPECT_LE(Pixels(item.font), named) << where << ": larger than the program names";
        EXPECT_GE(Pixels(item.font), std::min(named, kLegible)) << where << ": not legible";
        line += item.text;
    }
    return line;
}

// The drawn lines of a cell or a title against its whole text: the whole
// text at the named size where it fits, smaller only where it does not
// (`fitsAt` says whether it fits at a size), cut only at the legible size,
// and then whole in the tool tip.
void CheckWholeOrCut(const QStringList& lines, const QString& whole, int drawnSize, int named,
                     const std::function<bool(int)>& fitsAt, const QString& toolTip,
                     const std::string& where) {
    const QString shown = lines.join(' ');
    if (shown.simplified() == whole.simplified()) {
        if (drawnSize < named) {
            EXPECT_FALSE(fitsAt(named)) << where << ": drawn smaller though it fits";
            EXPECT_FALSE(fitsAt(drawnSize + 1)) << where << ": drawn smaller than it needs";
        }
        EXPECT_TRUE(toolTip.isEmpty()) << where << ": a tool tip for a whole text";
        return;
    }
    EXPECT_TRUE(shown.endsWith(kEllipsis))
        << where << ": \"" << shown.toStdString() << "\" is cut without an ellipsis";
    EXPECT_TRUE(whole.simplified().startsWith(shown.chopped(1).simplified()))
        << where << ": \"" << shown.toStdString() << "\" is not the start of \""
        << whole.toStdString() << "\"";
    EXPECT_EQ(drawnSize, std::min(named, kLegible)) << where << ": cut above the legible size";
    EXPECT_FALSE(fitsAt(std::min(named, kLegible))) << where << ": cut though it fits";
    EXPECT_EQ(toolTip, whole) << where << ": the tool tip of a cut text";
}

QRect TextRoom(const QRect& rect, CellType type, bool arrow) {
    if (type == CELL_BUTTON) {
        return rect.adjusted(kMargin + 1, 1, -(kMargin + 1), -1);
    }
    QRect room = rect.adjusted(kMargin, 0, -kMargin, 0);
    if (arrow) {
        room.setRight(rect.right() - kArrow);
    }
    return room;
}

std::string Where(const char* layout, int row, const std::string& title) {
    return std::string(layout) + " row " + std::to_string(row) + " \"" + title + "\"";
}

std::string Title(int column) {
    std::string title;
    GetTableColumnAttribute(Table.panel, Table.control, column, ColumnAttr::LabelText, title);
    return title;
}

int CellInt(Point cell, CellAttr attribute) {
    int value = 0;
    GetTableCellAttribute(Table.panel, Table.control, cell, attribute, value);
    return value;
}

// Every cell with text and every title of the table in use, as drawn.
void CheckDrawnTable(QTableView* table, const char* layout) {
    QHeaderView* header = table->horizontalHeader();
    QAbstractItemModel* model = table->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        const std::string title = Title(column + 1);
        table->scrollTo(model->index(0, column));
        QCoreApplication::processEvents();

        int labelSize = 0;
        GetTableColumnAttribute(Table.panel, Table.control, column + 1, ColumnAttr::LabelPointSize,
                                labelSize);
        const int named = labelSize > 0 ? labelSize : Pixels(header->font());
        const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                            header->viewport()->height());
        const QRect band = section.adjusted(kMargin, 1, -kMargin, -1);
        const std::vector<DrawnText> drawn = TextsDrawnIn(header->viewport(), section);
        const std::string where = std::string(layout) + " title \"" + title + "\"";
        std::map<double, std::vector<DrawnText>> byLine;
        for (const DrawnText& item : drawn) {
            byLine[item.baseline.y()].push_back(item);
        }
        QStringList lines;
        int drawnSize = named;
        for (auto& [y, items] : byLine) {
            std::sort(items.begin(), items.end(), [](const DrawnText& a, const DrawnText& b) {
                return a.baseline.x() < b.baseline.x();
            });
            lines.push_back(CheckLine(items, band, named, where));
            drawnSize = Pixels(items.front().font);
        }
        const QString whole = model->headerData(column, Qt::Horizontal).toString();
        // A title fits at a size when its words, broken at blanks (a run of
        // them kept within a line), fit the width line by line and the
        // lines fit the band.
        const auto fitsAt = [&](int size) {
            const QFontMetrics metrics(AtPixels(header->font(), size));
            int lineCount = 0;
            QString line;
            for (const QString& word : whole.split(' ')) {
                if (metrics.horizontalAdvance(word) > band.width()) {
                    return false;
                }
                const QString longer = line + ' ' + word;
                if (line.isEmpty()) {
                    line = word;
                } else if (!word.isEmpty() && metrics.horizontalAdvance(longer) > band.width()) {
                    ++lineCount;
                    line = word;
                } else {
                    line = longer;
                }
            }
            lineCount += line.isEmpty() ? 0 : 1;
            return metrics.height() + std::max(0, lineCount - 1) * metrics.lineSpacing() <=
                   band.height();
        };
        if (!whole.isEmpty()) {
            CheckWholeOrCut(lines, whole, drawnSize, named, fitsAt,
                            ToolTipAt(header->viewport(), section.center()), where);
        }

        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, column);
            const QString text = index.data(Qt::DisplayRole).toString();
            const Point at = MakePoint(column + 1, row + 1);
            const auto type = static_cast<CellType>(CellInt(at, CellAttr::CellType));
            if (text.isEmpty() || type == CELL_PICTURE) {
                continue;
            }
            table->scrollTo(index);
            QCoreApplication::processEvents();
            const QRect rect = table->visualRect(index);
            const QRect room = TextRoom(
                rect, type, type == CELL_RING && CellInt(at, CellAttr::HideRingArrow) == 0);
            const int pointSize = CellInt(at, CellAttr::TextPointSize);
            const int cellNamed = pointSize > 0 ? pointSize : Pixels(table->font());
            const std::string cellWhere = Where(layout, row + 1, title);
            const std::vector<DrawnText> items = TextsDrawnIn(table->viewport(), rect);
            ASSERT_FALSE(items.empty()) << cellWhere << ": nothing drawn";
            const QString line = CheckLine(items, room, cellNamed, cellWhere);
            const auto cellFitsAt = [&](int size) {
                return QFontMetrics(AtPixels(table->font(), size)).horizontalAdvance(text) <=
                       room.width();
            };
            CheckWholeOrCut({line}, text, Pixels(items.front().font), cellNamed, cellFitsAt,
                            ToolTipAt(table->viewport(), rect.center()), cellWhere);
        }
    }
    table->scrollToTop();
    table->horizontalScrollBar()->setValue(0);
}

// 3. The widest values ------------------------------------------------------

// A number for a numeric cell, or a text for a string or button cell (a
// result cell shows its bounds and marks as texts). Row r of the table
// takes value r, or the last one.
using Value = std::variant<double, std::string>;
struct Widest {
    const char* title;
    std::vector<Value> values;
};

std::string LongAlias() {
    std::string alias;
    while (alias.size() < 199) {
        alias += "Transmitter north, channel 34, multiplex B; ";
    }
    alias.resize(199);
    return alias;
}

const std::string kAllWeek = "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59";
const std::string kWidestAddress = "255.255.255.255";

// By title, for every edition's layout; ring cells take their widest item.
const std::vector<Widest>& ConfigurationValues() {
    static const std::vector<Widest> values = {
        {"Alias", {LongAlias()}},
        {"Active period", {kAllWeek}},
        {"Meas. time [s]", {86400.0}},
        {"Add. Cycles on error", {-100.0}},
        {"Frequency [MHz]", {1999.875}},
        {"Frequen- cy [MHz]", {2999.875}},
        {"PLP ID", {252.0}},
        {"Symbol Rate [MS/s]", {99.999}},
        {"Symbol Rate [MSymb/s]", {99.999}},
        {"Search range [MHz]", {50.0}},
        {"IP address", {kWidestAddress}},
        {"Port", {65535.0}},
        {"Source address", {kWidestAddress}},
    };
    return values;
}

const std::vector<Widest>& MeasurementValues() {
    static const std::vector<Widest> values = {
        {"Alias", {LongAlias()}},
        {"Active period", {kAllWeek}},
        {"Meas. time [s]", {86400.0}},
        {"Add. Cycles on error", {-100.0}},
        {"# error logs current cycle", {2147483647.0}},
        {"# error logs since start", {2147483647.0}},
        {"Error logs", {9999.0}},
        // 100000: the mark of an identity cell without a previous value.
        {"Net- work ID", {65535.0, 100000.0}},
        {"Cell ID", {65535.0, 100000.0}},
        {"PLP ID", {255.0, 100000.0}},
        {"PLP Group ID", {255.0, 100000.0}},
        {"Level [dBm]", {-100.25, "<-100.00"}},
        {"MER [dB]", {45.25, ">45.00"}},
        {"C/N [dB]", {-10.25, "<-10.00"}},
        {"EBN0 [dB]", {-10.25, "<-10.00"}},
        {"BER  before LDPC", {0.0004223, ">0.00200000"}},
        {"BER  before BCH", {0.0004223, ">0.00200000"}},
        {"BER after Viterbi", {0.0004223, ">0.00200000"}},
        {"BER  before Viterbi", {0.0004223, ">0.00200000"}},
        {"BER before LDPC / Viterbi", {0.0004223, ">0.00200000"}},
        {"BER before BCH", {0.0004223, ">0.00200000"}},
        {"BER before RS", {0.0004223, ">0.00200000"}},
        {"LDPC Itera- tions", {1000000.0}},
        {"Freq. Offset [Hz]", {-1000000.0}},
        {"Freq. offset [Hz]", {-1000000.0}},
        {"Bitrate Offset [ppm]", {-10000.0}},
        {"Bitrate offset [ppm]", {-1000000.0}},
        {"Erroneous packets /s", {1000000.0}},
        {"Erroneous packets/s", {1000000.0}},
        {"Symbolrate offset [MSymb/s]", {-1.0}},
        {"Frequency offset [Hz]", {-1000000.0}},
        {"TS packets in IP packet", {8.0}},
        {"Data length [Bytes]", {2000.0}},
        {"IP bitrate [Mbit/s]", {1000.0}},
        {"TS bitrate [Mbit/s]", {500.0}},
        {"Nominal TS bitrate [Mbit/s]", {500.0}},
        {"Interarrival jitter [\xB5s]", {1000000.0}},
        {"MDI delay factor [ms]", {10000.0}},
        {"MDI media loss rate [TS-Pkt/s]", {10000.0}},
    };
    return values;
}

// The item of a ring cell that is widest at the cell's own size.
int WidestItem(Point cell, const QFont& font) {
    int count = 0;
    GetNumTableCellRingItems(Table.panel, Table.control, cell, count);
    const int size = CellInt(cell, CellAttr::TextPointSize);
    const QFontMetrics metrics(size > 0 ? AtPixels(font, size) : font);
    int widest = 0;
    int widestWidth = -1;
    for (int item = 0; item < count; ++item) {
        std::string text;
        GetTableCellRingValueFromIndex(Table.panel, Table.control, cell, item, text);
        const int width = metrics.horizontalAdvance(QString::fromLatin1(text));
        if (width > widestWidth) {
            widest = item;
            widestWidth = width;
        }
    }
    return widest;
}

void FillWidest(const std::vector<Widest>& values, const QFont& font, const char* layout) {
    int columns = 0;
    GetNumTableColumns(Table.panel, Table.control, columns);
    for (int column = 2; column <= columns; ++column) {
        const std::string title = Title(column);
        const auto found = std::find_if(values.begin(), values.end(),
                                        [&](const Widest& w) { return title == w.title; });
        for (int row = 1; row <= Table.rows; ++row) {
            const Point cell = MakePoint(column, row);
            const auto type = static_cast<CellType>(CellInt(cell, CellAttr::CellType));
            if (type == CELL_PICTURE) {
                continue;
            }
            if (type == CELL_RING) {
                SetTableCellValFromIndex(Table.panel, Table.control, cell, WidestItem(cell, font));
                continue;
            }
            if (found == values.end()) {
                ADD_FAILURE() << Where(layout, row, title) << ": no widest value";
                continue;
            }
            const Value& value =
                found->values[std::min<std::size_t>(row - 1, found->values.size() - 1)];
            if (const double* number = std::get_if<double>(&value)) {
                SetTableCellAttribute(Table.panel, Table.control, cell, CellAttr::CellType,
                                      CELL_NUMERIC);
                SetTableCellVal(Table.panel, Table.control, cell, *number);
            } else {
                if (type != CELL_BUTTON) {
                    SetTableCellAttribute(Table.panel, Table.control, cell, CellAttr::CellType,
                                          CELL_STRING);
                }
                SetTableCellVal(Table.panel, Table.control, cell, std::get<std::string>(value));
            }
        }
    }
}

// 4. The program -------------------------------------------------------------

const char* ProgramName() {
    switch (EDITION) {
        case EDITION_TS_ROUTER:
            return "orvane-tsrouter";
        case EDITION_DVB_T2:
            return "orvane-dvbt2";
        case EDITION_DVB_S:
            return "orvane-dvbs";
        case EDITION_DVB_TH:
            return "orvane-dvbt";
        case EDITION_J83:
            return "orvane-cable";
        case EDITION_IP:
            return "orvane-ip";
        default:
            return "orvane-basic";
    }
}

QString ScreenshotFolder() {
    const char* build = std::getenv("ORVANE_TEST_BUILD_DIR");
    const QString folder = QString::fromLocal8Bit(build != nullptr ? build : ".") + "/screenshots";
    QDir().mkpath(folder);
    return folder;
}

// An instrument of eight analyzers of four ports offering every input, the
// demo instrument's monitoring configurations; in the TS Router edition a
// text router of 128 inputs.
void ConnectedInstrument() {
    Qvx.agentAddress = "127.0.0.2";
    Qvx.community = "private";
    Qvx.analyzerCount = 8;
    for (Analyzer& analyzer : Qvx.analyzers) {
        analyzer.portCount = 4;
        for (AnalyzerPort& port : analyzer.ports) {
            port.usable = 1;
            port.capability.fill(1);
            port.type = 9;  // DVB-C: the cable rings offer all their items
            port.hasW61 = 1;
        }
    }
    Qvx.monitorConfigurations = {{"Default", {}},
                                 {"Strict", {}},
                                 {"Satellite", {}},
                                 {"Cable night", {}},
                                 {"IP Pr\xFC"
                                  "fung",
                                  {}}};
    if (EDITION == EDITION_TS_ROUTER) {
        Router.type = ROUTER_TYPE_VIKINX;
        Router.inputCount = 128;
        Router.analyzerIndex = 0;
        Router.portNumber = 1;
    }
}

ConfigurationList TwoEntries() {
    ConfigurationList list;
    for (int row = 1; row <= 2; ++row) {
        ConfigurationEntry entry;
        entry.row = row;
        entry.alias = "entry" + std::to_string(row);
        entry.activePeriod = kAllWeek;
        StringToAps(entry.activePeriod, &entry.aps);
        entry.monitorConfiguration = "Cable night";
        entry.ipMonitorConfiguration = "Cable night";
        entry.input = EDITION == EDITION_TS_ROUTER ? "Router input 00" + std::to_string(row)
                                                   : "A8 P" + std::to_string(row);
        entry.inputMode = "DVBC";
        entry.measurementTime = 10;
        entry.frequency = 474.0;
        entry.dvbt2Bandwidth = "8 MHz";
        entry.dvbt2FrequencyOffset = "No offset";
        entry.dvbt2Preselector = "Off";
        entry.dvbtBandwidth = "8 MHz";
        entry.dvbtFrequencyOffset = "No offset";
        entry.dvbtStream = "Low priority";
        entry.dvbtPreselector = "Off";
        entry.dvbsSymbolRate = 27.5;
        entry.dvbsStandard = "S";
        entry.dvbsLnbControl = "Off";
        entry.dvbsPolarisation = "hLow";
        entry.dvbsSatellite = "1";
        entry.dvbsSearchRange = 10;
        entry.dvbsSpectrum = "Auto";
        entry.cableSymbolRate = 6.9;
        entry.cableBandwidth = "8 MHz";
        entry.cableConstellation = "256QAM";
        entry.cableSideband = "normal";
        entry.ipAddressText = "239.1.1.1";
        entry.ipPort = 1234;
        entry.sourceAddressText = "0.0.0.0";
        list.push_back(entry);
    }
    return list;
}

}  // namespace

TEST(TableTexts, EveryColumnShowsItsWidestValueWithinItsCell) {
    TempFolder registry;
    setenv("ORVANE_REGISTRY", registry.path().c_str(), 1);
    static int argc = 1;
    static char name[64];
    std::snprintf(name, sizeof name, "%s", ProgramName());
    static char* argv[] = {name, nullptr};
    QtView view(argc, argv);
    AttachUserInterfaceView(&view);
    ASSERT_EQ(StartUpProgram(argc, argv), 0);

    // The entries fit the instrument: no popup reports a replaced value.
    ScriptedResponder responder;
    ConnectedInstrument();
    Main.state = STATE_CONFIGURING;
    SetConfigurationListToTable(TwoEntries(), 0);
    TableAddUndoRedoStep(0);
    ASSERT_EQ(Table.rows, 2);
    ASSERT_EQ(responder.Unexpected(), 0u) << responder.AskedPopups().front().request.text;

    view.Refresh();
    QWidget* window = view.PanelWidget(Gui.mainPanel);
    ASSERT_NE(window, nullptr);
    auto* table = qobject_cast<QTableView*>(view.ControlWidget(Gui.mainPanel, Table.control));
    ASSERT_NE(table, nullptr);
    const QFont font = table->font();
    const QString program = ProgramName();

    {
        SCOPED_TRACE("configuration");
        FillWidest(ConfigurationValues(), font, "configuration");
        view.Refresh();
        QCoreApplication::processEvents();
        window->grab().save(ScreenshotFolder() + "/" + program + "-table-configuration.png");
        CheckDrawnTable(table, "configuration");
    }
    {
        SCOPED_TRACE("measurement");
        ChangeToMeasurementTable();
        FillWidest(MeasurementValues(), font, "measurement");
        view.Refresh();
        QCoreApplication::processEvents();
        window->grab().save(ScreenshotFolder() + "/" + program + "-table-measurement.png");
        CheckDrawnTable(table, "measurement");
    }

    TableClearUndoRedoSteps();
    TearDownProgram();
    view.Refresh();
    AttachUserInterfaceView(nullptr);
    Qvx = QvxInstrument{};
    Router = RouterRecord{};
    Main.state = STATE_NO_DEVICE;
    unsetenv("ORVANE_REGISTRY");
}
