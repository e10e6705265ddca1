// The programs as the build makes them, started as an operator starts them:
// on an X server of their own (Xvfb), with a window of their own, loading
// their edition's demo settings file against the simulated instrument. Seen
// from outside, through a screenshot of the X server's root window, the run
// button and the first row's delete and state cells show the images of
// ui/images. A program that carries no images draws those places empty.
// The test's environment names the program (ORVANE_PROGRAM_PATH); the
// screenshot goes to screenshots/<program>-window.png in the build folder.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "ChildProcess.h"
#include "QvxSim.h"
#include "TempFolder.h"
#include "WindowEvidence.h"
#include "XScreen.h"

namespace {

// Where the main panel has them (ui/gui.cpp), relative to the window.
constexpr int kRunLeft = 920;
constexpr int kStatusBarTop = 625;
constexpr int kButtonSide = 51;
constexpr int kTableTop = 176;
constexpr int kTableLeft = 5;
// A point of the status field right of its text: light green once the
// loaded table is ready for the cycles.
constexpr int kStatusProbeLeft = 690;
constexpr int kStatusProbeTop = 630;
const QColor kReadyGreen(220, 255, 220);

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string SourceFile(const std::string& path) {
    return std::string(ORVANE_SOURCE_DIR) + "/" + path;
}

// The value line under a label line of a settings file.
void SetSettingsValue(std::string& file, const std::string& label, const std::string& value) {
    const std::string line = label + "\r\n";
    const std::size_t at = file.find(line);
    ASSERT_NE(at, std::string::npos) << label;
    const std::size_t start = at + line.size();
    file.replace(start, file.find("\r\n", start) - start, value);
}

QImage PanelImage(const std::string& name) {
    return QImage(QString::fromStdString(SourceFile("ui/images/" + name)))
        .convertToFormat(QImage::Format_ARGB32);
}

bool Near(QRgb a, QRgb b) {
    constexpr int kTolerance = 10;
    return std::abs(qRed(a) - qRed(b)) <= kTolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= kTolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= kTolerance;
}

// The share of the image's opaque pixels that the shot shows at (x, y).
double OpaqueMatch(const QImage& shot, const QImage& image, int x, int y) {
    int opaque = 0;
    int same = 0;
    for (int v = 0; v < image.height(); ++v) {
        for (int u = 0; u < image.width(); ++u) {
            const QRgb want = image.pixel(u, v);
            if (qAlpha(want) != 255) {
                continue;
            }
            ++opaque;
            same += Near(shot.pixel(x + u, y + v), want) ? 1 : 0;
        }
    }
    return opaque == 0 ? 0.0 : static_cast<double>(same) / opaque;
}

// The image drawn into a cell at side x side pixels over the cell's own
// background, as the table's painter draws it (smoothly scaled).
QImage InCell(const QImage& image, int side, QRgb background) {
    QImage cell(side, side, QImage::Format_RGB32);
    cell.fill(background);
    QPainter painter(&cell);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, side, side), image);
    return cell;
}

double CellMatch(const QImage& shot, const QImage& drawn, int x, int y) {
    int same = 0;
    for (int v = 0; v < drawn.height(); ++v) {
        for (int u = 0; u < drawn.width(); ++u) {
            same += Near(shot.pixel(x + u, y + v), drawn.pixel(u, v)) ? 1 : 0;
        }
    }
    return static_cast<double>(same) / (drawn.width() * drawn.height());
}

struct Found {
    double match = 0.0;
    QPoint at;
    int side = 0;
};

// The picture as a button shows it (at its own size, over the button's
// face), searched within `area` of the shot.
Found FindButtonPicture(const QImage& shot, const QImage& image, const QRect& area) {
    Found best;
    for (int y = area.top(); y + image.height() <= area.bottom() + 1; ++y) {
        for (int x = area.left(); x + image.width() <= area.right() + 1; ++x) {
            const double match = OpaqueMatch(shot, image, x, y);
            if (match > best.match) {
                best = {match, QPoint(x, y), image.width()};
            }
        }
    }
    return best;
}

// The picture as a table cell shows it, at any of the sides a row's cells
// give it, searched within `area`; the cell's background is the colour just
// above and left of the picture (it leaves the cell a margin). The first
// best match from the top, so the first row's.
Found FindCellPicture(const QImage& shot, const QImage& image, const QRect& area, int minSide,
                      int maxSide) {
    Found best;
    for (int side = minSide; side <= maxSide; ++side) {
        std::map<QRgb, QImage> drawnOn;
        for (int y = area.top(); y + side <= area.bottom() + 1; ++y) {
            for (int x = area.left(); x + side <= area.right() + 1; ++x) {
                const QRgb background = shot.pixel(x - 1, y - 1);
                auto drawn = drawnOn.find(background);
                if (drawn == drawnOn.end()) {
                    drawn = drawnOn.emplace(background, InCell(image, side, background)).first;
                }
                const double match = CellMatch(shot, drawn->second, x, y);
                if (match > best.match + 1e-9) {
                    best = {match, QPoint(x, y), side};
                }
            }
        }
    }
    return best;
}

constexpr double kMatched = 0.95;

struct Pictures {
    Found run;
    Found rowDelete;
    Found rowState;
    bool Shown() const {
        return run.match >= kMatched && rowDelete.match >= kMatched && rowState.match >= kMatched;
    }
};

Pictures LookAtPictures(const QImage& shot, const QRect& window) {
    Pictures seen;
    // The ready table: the run button shows the table-ok image; every row
    // its delete picture in column 1 and its state picture in column 2.
    const QRect run(window.left() + kRunLeft, window.top() + kStatusBarTop, kButtonSide,
                    kButtonSide);
    seen.run = FindButtonPicture(shot, PanelImage("table_ok.png"), run);
    // Column 1 is 20 pixels wide; the rows lie below the column labels.
    const QRect first(window.left() + kTableLeft, window.top() + kTableTop, 30, 150);
    seen.rowDelete = FindCellPicture(shot, PanelImage("delete.png"), first, 10, 20);
    if (seen.rowDelete.match >= kMatched) {
        const Found& d = seen.rowDelete;
        const QRect second(d.at.x() + d.side, d.at.y() - 2, 60, d.side + 4);
        seen.rowState = FindCellPicture(shot, PanelImage("configure.png"), second, d.side, d.side);
    }
    return seen;
}

std::string Describe(const char* what, const Found& found) {
    std::ostringstream text;
    text << what << ": " << static_cast<int>(found.match * 100) << "% at " << found.at.x() << ","
         << found.at.y() << " side " << found.side << "\n";
    return text.str();
}

// The demo settings file as scripts/demo makes its copy: the simulator's
// address, and here a measurement folder of the test's own (temp/out). Its
// path, empty when the edition has none. A recover mode other than empty
// takes the place of the file's ("After a system restart").
std::string DemoSettings(const TempFolder& temp, const QvxSim& sim, const std::string& name,
                         const std::string& recoverMode = "") {
    std::string settings = ReadText(SourceFile("sim/scenarios/demo-settings/" + name + ".cfg"));
    if (settings.empty()) {
        return "";
    }
    SetSettingsValue(settings, "# QVX ip address", sim.Address());
    SetSettingsValue(settings, "# Measurement folder", temp / "out");
    if (!recoverMode.empty()) {
        SetSettingsValue(settings, "# Recover mode", recoverMode);
    }
    std::filesystem::create_directories(temp / "out");
    const std::string settingsPath = temp / (name + ".cfg");
    {
        std::ofstream file(settingsPath, std::ios::binary);
        file << settings;
    }
    chmod(settingsPath.c_str(), 0600);
    return settingsPath;
}

// The program's environment on the display, with its registry store, desktop
// folders and runtime folder in temp.
std::vector<std::string> ProgramEnvironment(const TempFolder& temp, const VirtualDisplay& display,
                                            const QvxSim& sim, const std::string& settingsPath) {
    std::filesystem::create_directories(temp / "runtime");
    chmod((temp / "runtime").c_str(), 0700);
    std::vector<std::string> environment = {
        "DISPLAY=" + display.name(),
        "HOME=" + temp.path(),
        "XDG_RUNTIME_DIR=" + (temp / "runtime"),
        "XDG_CONFIG_HOME=" + (temp / "config"),
        "ORVANE_REGISTRY=" + (temp / "registry"),
        "ORVANE_INSTRUMENT_ADDRESS=" + sim.Address(),
        "ORVANE_SETTINGS_FILE=" + settingsPath,
        // A desktop session has its message bus; here there is none, and
        // without an address the bus library tries to launch one through
        // the X server (and leaks what it took for that).
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (temp / "no-session-bus"),
    };
    for (const char* keep :
         {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(keep)) {
            environment.push_back(std::string(keep) + "=" + value);
        }
    }
    return environment;
}

// The sanitizers' reports in a program's log, each with what follows it.
void ExpectNoSanitizerReport(const std::string& said) {
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                               "WARNING: ThreadSanitizer", "runtime error:"}) {
        const std::size_t at = said.find(report);
        EXPECT_EQ(at, std::string::npos) << "the program's log:\n"
                                         << said.substr(at == std::string::npos ? 0 : at, 4000);
    }
}

QString ScreenshotFolder() {
    const char* build = std::getenv("ORVANE_TEST_BUILD_DIR");
    const QString folder = QString::fromLocal8Bit(build != nullptr ? build : ".") + "/screenshots";
    QDir().mkpath(folder);
    return folder;
}

}  // namespace

TEST(ProgramWindow, TheBuiltProgramShowsItsPicturesOnARealXServer) {
    const char* program = std::getenv("ORVANE_PROGRAM_PATH");
    ASSERT_NE(program, nullptr) << "ORVANE_PROGRAM_PATH names no program to start";
    TempFolder temp;
    const VirtualDisplay display(temp / "xvfb.log");
    ASSERT_FALSE(display.name().empty()) << ReadText(temp / "xvfb.log");
    QvxSim sim(ReadText(SourceFile("sim/scenarios/demo.json")));

    const std::string name = std::filesystem::path(program).filename().string();
    const std::string settingsPath = DemoSettings(temp, sim, name);
    ASSERT_FALSE(settingsPath.empty()) << name;
    const std::vector<std::string> environment =
        ProgramEnvironment(temp, display, sim, settingsPath);
    const std::string log = temp / "program.log";
    const pid_t pid = SpawnLogged({program}, environment, log);
    ASSERT_GT(pid, 0) << program;

    auto x = std::make_unique<XScreen>(display.name());
    if (!x->Connected()) {
        ADD_FAILURE() << "no connection to " << display.name();
        EndChild(pid);
        return;
    }
    // Loaded and connected: the title names the settings file, and the
    // status field turns light green when the table is ready for the
    // cycles; neither is a picture.
    std::optional<QRect> window;
    QImage shot;
    const WindowEvidence evidence{[&] { return x->RootShot(); }, log};
    const std::string title = "[" + settingsPath + "]";
    const bool ready = WaitForWindow(
        "the window \"" + title + "\" with the demo table ready (status field light green)",
        [&](WindowSight& seen) {
            window.reset();
            std::string others;
            for (const XTopWindow& top : x->StackingOrder()) {
                if (top.title.find(title) != std::string::npos) {
                    window = top.rect;
                    seen.found = true;
                    seen.title = top.title;
                } else {
                    others += " \"" + top.title + "\"";
                }
            }
            if (!window) {
                seen.probe = others.empty() ? "no window on the screen"
                                            : "other windows on the screen:" + others;
                return false;
            }
            const QImage probe = x->RootShot(
                QRect(window->left() + kStatusProbeLeft, window->top() + kStatusProbeTop, 1, 1));
            seen.probe = probe.isNull() ? "the status field's probe unreadable"
                                        : "the status field's probe " +
                                              probe.pixelColor(0, 0).name().toStdString() +
                                              " (ready: " + kReadyGreen.name().toStdString() + ")";
            return !probe.isNull() && probe.pixelColor(0, 0) == kReadyGreen;
        },
        evidence, 120000);
    if (ready) {
        // A frame or two may pass before the state's pictures follow.
        Pictures seen;
        const bool shown = WaitForWindow(
            "the window's pictures: the run button's table-ok image, row 1's delete and "
            "configure images",
            [&](WindowSight& sight) {
                sight.found = true;
                sight.title = title;
                shot = x->RootShot();
                seen = LookAtPictures(shot, *window);
                sight.probe = Describe("run button", seen.run) +
                              Describe("row 1 delete cell", seen.rowDelete) +
                              Describe("row 1 state cell", seen.rowState);
                return seen.Shown();
            },
            evidence);
        EXPECT_TRUE(shown) << Describe("run button, table-ok image", seen.run)
                           << Describe("row 1 delete cell", seen.rowDelete)
                           << Describe("row 1 state cell, configure image", seen.rowState);
    }
    if (shot.isNull()) {
        shot = x->RootShot();
    }
    shot.save(ScreenshotFolder() + "/" + QString::fromStdString(name) + "-window.png");
    x.reset();

    // SIGTERM ends the program at once, as the end of a session does.
    EXPECT_EQ(EndChild(pid), 0);
    ExpectNoSanitizerReport(ReadText(log));
}

TEST(ProgramWindow, AnXServerThatGoesEndsTheProgramAtOnceWithItsRecoveryKept) {
    // The display of a desktop session can go while the cycles run (the X
    // server ends or crashes); the toolkit then ends the process. Started as
    // after a reboot, with a copy of the program in a folder of the test's
    // own, where it keeps its recover file.
    const char* program = std::getenv("ORVANE_PROGRAM_PATH");
    ASSERT_NE(program, nullptr) << "ORVANE_PROGRAM_PATH names no program to start";
    TempFolder temp;
    auto display = std::make_unique<VirtualDisplay>(temp / "xvfb.log");
    ASSERT_FALSE(display->name().empty()) << ReadText(temp / "xvfb.log");
    QvxSim sim(ReadText(SourceFile("sim/scenarios/demo.json")));
    const std::string name = std::filesystem::path(program).filename().string();
    // "Run last settings": the restart runs the cycles.
    const std::string settingsPath = DemoSettings(temp, sim, name, "1");
    ASSERT_FALSE(settingsPath.empty()) << name;
    std::vector<std::string> environment = ProgramEnvironment(temp, *display, sim, settingsPath);
    // The restart's wait before the cycles, a tenth as long.
    environment.push_back("ORVANE_TIME_SCALE=0.1");
    const std::string copy = (std::filesystem::path(temp / "program") / name).string();
    std::filesystem::create_directories(temp / "program");
    std::filesystem::copy_file(program, copy);
    const std::string log = temp / "program.log";
    const pid_t pid = SpawnLogged({copy, settingsPath, "1"}, environment, log);
    ASSERT_GT(pid, 0) << copy;

    // Running: the first lines are in the measurement folder. A give-up
    // keeps the screen and tells the program's windows and the folder.
    auto x = std::make_unique<XScreen>(display->name());
    const WindowEvidence evidence{[&] { return x->RootShot(); }, log};
    const bool ran = WaitForWindow(
        "a line in the measurement folder",
        [&](WindowSight& seen) {
            for (const XTopWindow& top : x->StackingOrder()) {
                seen.found = true;
                seen.title += (seen.title.empty() ? "\"" : ", \"") + top.title + "\"";
            }
            std::string files;
            std::error_code error;
            bool written = false;
            for (const auto& file : std::filesystem::directory_iterator(temp / "out", error)) {
                const auto size = std::filesystem::file_size(file.path(), error);
                files += " " + file.path().filename().string() + " (" +
                         (error ? std::string("?") : std::to_string(size)) + " bytes)";
                written = written || (!error && size > 0);
            }
            seen.probe = files.empty() ? "no file in the measurement folder"
                                       : "the measurement folder:" + files;
            return written;
        },
        evidence, 120000);
    // The test's own connection goes first: a client of a server that goes
    // is ended by Xlib.
    x.reset();
    if (!ran) {
        EndChild(pid);
        return;
    }
    display.reset();
    const int status = WaitForChild(pid, 60000);
    const std::string said = ReadText(log);
    EXPECT_EQ(status, 1) << said.substr(0, 4000);
    ExpectNoSanitizerReport(said);
    // Ended as the end of a session ends it: the recovery state stays.
    bool recover = false;
    for (const auto& file : std::filesystem::directory_iterator(temp / "program")) {
        recover = recover || file.path().filename().string().rfind("Recover_", 0) == 0;
    }
    EXPECT_TRUE(recover) << "no recover file left in the program's folder";
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(temp / "config") / "autostart"));
}
