// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

// Waits until the condition holds, asking every `step` milliseconds for at most `milliseconds`:
// whether it came to hold. The tests wait for signs, never for a fixed time.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 20000, int step = 50);

// What a test's editor and tools run with: the card image as the one candidate, and the
// temporary, runtime, data (the history) and home folders under the test's own `work` folder.
QProcessEnvironment cardEnvironment(const std::filesystem::path& work, const std::string& card);
// Makes the folders cardEnvironment names under `work`, the runtime folder private to the user.
void makeCardEnvironmentFolders(const std::filesystem::path& work);

// A private Xvfb server for one test: started with -displayfd, ended by its process id.
class XServer {
  public:
    struct Screen {
        int width = 1600;
        int height = 1200;
        // The same 96 dpi as the offscreen platform, on which the tests lay the window out.
        int dpi = 96;
        // A window manager places, decorates and focuses the windows, as on a desktop.
        bool windowManager = false;
    };
    XServer() : XServer(Screen{}) {}
    explicit XServer(const Screen& screen);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const QString& display() const { return display_; }

    // Runs xdotool (or another X client) on this server; its standard output.
    QString run(const QString& program, const QStringList& arguments, int* status = nullptr) const;
    QString xdotool(const QStringList& arguments, int* status = nullptr) const {
        return run(QStringLiteral("xdotool"), arguments, status);
    }
    // The id of the visible window with exactly this title, waiting up to 20 s; empty if none.
    QString waitForWindow(const QString& title, int milliseconds = 20000) const;
    bool hasWindow(const QString& title) const;
    // Focuses the window and types the keys (real input through XTEST).
    void key(const QString& window, const QString& keys) const;
    // Presses the keys until the window of this title shows (a key typed while the window is
    // still taking the focus can be lost on a loaded machine): its id, or empty.
    QString pressFor(const QString& window, const QString& keys, const QString& title) const;
    // Presses the left button at `from`, moves in small steps to `to`, and releases there once
    // `accepted` says the drop target has taken the drag (false if it did not within 20 s).
    bool drag(int fromX, int fromY, int toX, int toY, const std::function<bool()>& accepted) const;

    // Moves the pointer to the point on the screen and clicks the left button there.
    // Moves the pointer there and returns once the server has it there.
    void moveTo(QPoint at) const;
    void click(QPoint at) const;
    // The top-left corner of a window on the screen (xdotool adds the frame's offset twice
    // under a window manager; xwininfo does not).
    QPoint windowOrigin(const QString& window) const;
    // Turns the mouse wheel over the point on the screen: positive clicks scroll down.
    void wheel(int x, int y, int clicks) const;
    // The window's picture as the X server shows it.
    QImage grab(const QString& window) const;

  private:
    void startWindowManager();

    pid_t pid_ = -1;
    pid_t windowManager_ = -1;
    QString display_;
};

// Where preset `preset`'s erase button lies in the main window on this X server, as the layout
// check finds it there (offscreen the row is laid out wider than on a screen, and the erase
// button at its right end lies furthest off); nothing when the check did not say.
std::optional<QPoint> eraseButtonOnScreen(const XServer& x, const std::filesystem::path& work,
                                          const QProcessEnvironment& environment, int preset);

// Where a loop's "Drop Loop N Here" (`load`) or "Drag Me For Loop N" button (not `load`) lies
// in the main window on this X server, as the layout check finds it there; nothing when the
// check did not say.
std::optional<QPoint> loopButtonOnScreen(const XServer& x, const std::filesystem::path& work,
                                         const QProcessEnvironment& environment, bool load,
                                         int preset, int loop);

// Where the control of this accessible name lies in the main window on this X server, as the
// layout check finds it there (offscreen the fonts are larger, and the further right or down a
// control sits, the further off it lies); nothing when the check did not say.
std::optional<QPoint> controlOnScreen(const XServer& x, const std::filesystem::path& work,
                                      const QProcessEnvironment& environment, const QString& name);

// A program of the tests run on an X server (or offscreen without one), its output in files.
class TestProgram {
  public:
    TestProgram(const QString& program, const QStringList& arguments, const XServer* x,
                const std::filesystem::path& work, const QString& name,
                const QProcessEnvironment& extra = {});
    ~TestProgram();
    // Waits for the end: the exit status, or nothing when it did not end in time or crashed.
    std::optional<int> finish(int milliseconds = 30000);
    std::string out() const;
    std::string err() const;
    // Waits until the standard output holds the text.
    bool waitForOutput(const std::string& text, int milliseconds = 20000) const;
    QProcess process;

  private:
    std::filesystem::path outPath_;
    std::filesystem::path errPath_;
};
