// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/app/window/EditorProcess.h"

#include <QRect>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs external programs for window tests and talks to them through the X server. XServer starts
// Xvfb, learns its display number through a pipe, and then sends its input and queries through
// short-lived client programs that get this display. TestProgram starts a longer-lived program and
// sends its output to files, which can be read while it runs. waitUntil is the shared polling loop
// beneath the waits for windows and output. The functions at the end run the layout check to
// completion and parse its output into points relative to the main window, to which a caller adds
// windowOrigin for screen positions.
extern char** environ;

namespace {

// Looks the program up through PATH and gives it this process's own environment. The argument
// pointers are borrowed from the strings in `arguments`, which need to live only until the call
// returns. Failure is -1, which end() ignores.
pid_t spawn(const std::vector<std::string>& arguments, const posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // posix_spawnp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Asks the process to stop and then waits without a time limit until it has gone, which also keeps
// it from staying behind as a zombie.
void end(pid_t pid) {
    // kill() takes 0 as the caller's own process group and -1 as every process it may signal, so a
    // pid that was never set must not reach it.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status;
    // A signal arriving here can interrupt the wait before the child has ended; only that case is
    // tried again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

// Only the sleeps count towards the limit, so a slow condition makes the wait longer. `step` must
// be above zero or the loop would not advance.
bool waitUntil(const std::function<bool()>& condition, int milliseconds, int step) {
    for (int waited = 0; waited < milliseconds; waited += step) {
        if (condition())
            return true;
        QThread::msleep(step);
    }
    // One more look after the last sleep: 20000 ms in steps of 50 make up to 400 looks in the loop
    // and this one. With a limit of 0 it is the only look.
    return condition();
}

// Holds only these overrides and not the system's variables; TestProgram lays them over a copy of
// the system environment.
QProcessEnvironment cardEnvironment(const std::filesystem::path& work, const std::string& card) {
    QProcessEnvironment env;
    const auto put = [&](const char* name, const std::filesystem::path& path) {
        env.insert(QString::fromLatin1(name), QString::fromStdString(path.string()));
    };
    put("CUEBENCH_CARD_IMAGES", card);
    put("TMPDIR", work / "tmp");
    put("XDG_RUNTIME_DIR", work / "xdg");
    put("XDG_DATA_HOME", work / "data");
    put("HOME", work / "home");
    return env;
}

void makeCardEnvironmentFolders(const std::filesystem::path& work) {
    for (const char* dir : {"tmp", "xdg", "data", "home"})
        std::filesystem::create_directories(work / dir);
    // Replaces the permissions outright, so group and others lose whatever the umask had left
    // them.
    std::filesystem::permissions(work / "xdg", std::filesystem::perms::owner_all);
}

XServer::XServer(const Screen& screen) {
    int fds[2];
    // Close-on-exec keeps both original pipe ends out of the server; only the copy made as
    // descriptor 3 below survives there.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -noreset: the server stays for the next client when the last one leaves.
    pid_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0",
                  std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x24",
                  "-dpi", std::to_string(screen.dpi), "-nolisten", "tcp", "-noreset"},
                 &actions);
    const int spawned = pid_ > 0 ? 0 : -1;
    posix_spawn_file_actions_destroy(&actions);
    // The server now holds the only writing end. Were this one kept open, the read below would
    // never see end of file if the server died without writing a number.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start Xvfb");
    }
    std::string number;
    char c;
    // Blocks until the server writes its number and a newline, or closes the pipe. This is also
    // the wait for the server to be ready.
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb gave no display number");
    // A server that reports 7 becomes display ":7". This must be set before the window manager
    // starts, which is told the display by name.
    display_ = QStringLiteral(":") + QString::fromStdString(number);
    if (screen.windowManager)
        startWindowManager();
}

void XServer::startWindowManager() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string display = display_.toStdString();
    // env sets DISPLAY for the child alone and then replaces itself with openbox, so the pid kept
    // here is openbox's. A successful spawn proves only that env started; a missing openbox shows
    // up as the timeout below.
    windowManager_ = spawn({"env", "DISPLAY=" + display, "openbox", "--sm-disable"}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (windowManager_ <= 0)
        throw std::runtime_error("cannot start openbox");
    // Ready once it names itself on the root window.
    if (!waitUntil(
            [this] {
                // xprop prints "window id" only when the property is set, so its "not found"
                // answer keeps the wait going.
                return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
            },
            10000))
        throw std::runtime_error("openbox did not start");
}

XServer::~XServer() {
    // The window manager goes first, while its server is still there. Without one the pid is still
    // -1 and end() does nothing.
    end(windowManager_);
    end(pid_);
}

void XServer::moveTo(QPoint at) const {
    // --sync returns once the pointer has moved, which it never does when it is there already
    // (xdotool then waits until its time runs out).
    const QString where = xdotool({"getmouselocation", "--shell"});
    // The newline is part of the match, so that X=10 is not found in X=100.
    if (where.contains(QStringLiteral("X=%1\n").arg(at.x())) &&
        where.contains(QStringLiteral("Y=%1\n").arg(at.y())))
        return;
    xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
}

void XServer::click(QPoint at) const {
    // The click follows the move in the server's own order.
    moveTo(at);
    xdotool({"click", "1"});
}

QPoint XServer::windowOrigin(const QString& window) const {
    // Stays (-1, -1) when xwininfo prints no position, for example for a window that is gone.
    QPoint origin(-1, -1);
    for (const QString& line : run("xwininfo", {"-id", window}).split('\n')) {
        const QString field = line.trimmed();
        if (field.startsWith("Absolute upper-left X:"))
            origin.setX(field.section(':', 1).trimmed().toInt());
        if (field.startsWith("Absolute upper-left Y:"))
            origin.setY(field.section(':', 1).trimmed().toInt());
    }
    return origin;
}

// X reports wheel steps as button clicks, 5 for down and 4 for up. Zero clicks only move the
// pointer.
void XServer::wheel(int x, int y, int clicks) const {
    moveTo({x, y});
    for (int i = 0; i < std::abs(clicks); ++i)
        xdotool({"click", clicks > 0 ? "5" : "4"});
}

QImage XServer::grab(const QString& window) const {
    // Does not go through run(), which decodes the output as UTF-8 and would spoil the PNG's
    // bytes.
    QProcess import;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    import.setProcessEnvironment(env);
    // Never without an id: import would wait for a click.
    if (window.isEmpty())
        return {};
    import.start(QStringLiteral("import"), {"-window", window, "png:-"});
    import.waitForFinished(30000);
    // Output that is no complete PNG gives a null image rather than an error.
    return QImage::fromData(import.readAllStandardOutput(), "PNG");
}

QString XServer::run(const QString& program, const QStringList& arguments, int* status) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    // A Qt program started here would otherwise follow the tests' own platform setting, such as
    // offscreen, and never open a window on this server.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    // A program still running after 30 s is killed when `process` is destroyed at the end of this
    // method.
    process.waitForFinished(30000);
    // -1 stands for a crash, which has no exit code of its own.
    if (status)
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString XServer::waitForWindow(const QString& title, int milliseconds) const {
    QString ids;
    waitUntil(
        [&] {
            // The anchors keep longer titles from matching. The title goes in as a pattern, so
            // characters such as "." or "(" keep their special meaning.
            ids = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}).trimmed();
            return !ids.isEmpty();
        },
        milliseconds, 100);
    // xdotool prints one id per line; with several matches the first is taken.
    return ids.isEmpty() ? QString() : ids.split('\n').first().trimmed();
}

// Makes up to five attempts of about 3 s each. A window that is merely slow gets the keys again,
// so they must do no harm when repeated.
QString XServer::pressFor(const QString& window, const QString& keys, const QString& title) const {
    for (int tries = 0; tries < 5; ++tries) {
        key(window, keys);
        const QString shown = waitForWindow(title, 3000);
        if (!shown.isEmpty())
            return shown;
    }
    return {};
}

// Looks once, without waiting, and also finds windows that are not visible. To wait for a window
// to close, callers poll this through waitUntil.
bool XServer::hasWindow(const QString& title) const {
    return !xdotool({"search", "--name", "^" + title + "$"}).trimmed().isEmpty();
}

void XServer::key(const QString& window, const QString& keys) const {
    // The program sees the focus arrive before the keys: one connection delivers both in order.
    xdotool({"windowfocus", "--sync", window});
    // The keys go as one argument and so form one chord, such as "ctrl+q".
    xdotool({"key", keys});
}

bool XServer::drag(int fromX, int fromY, int toX, int toY,
                   const std::function<bool()>& accepted) const {
    moveTo({fromX, fromY});
    xdotool({"mousedown", "1"});
    // Multiplying before dividing makes the last step land exactly on the target: from 100 to 150
    // the first step is 100 + 50 * 1 / 20 = 102 and the twentieth is 150.
    constexpr int STEPS = 20;
    for (int i = 1; i <= STEPS; ++i)
        moveTo({fromX + (toX - fromX) * i / STEPS, fromY + (toY - fromY) * i / STEPS});
    // A drop counts only once the target has answered a position with its consent: until
    // then the pointer keeps moving by a pixel, so that positions keep coming.
    bool ok = false;
    // `accepted` is asked before each nudge, up to 400 times. The x position alternates between
    // toX and toX + 1, because moveTo sends nothing when the pointer is already in place.
    for (int waited = 0; waited < 20000 && !(ok = accepted()); waited += 50) {
        moveTo({toX + (waited / 50) % 2, toY});
        QThread::msleep(50);
    }
    // Releases even when the drag was not accepted, so that the button does not stay pressed for
    // later input. The pointer may then be one pixel right of the target.
    xdotool({"mouseup", "1"});
    return ok;
}

TestProgram::TestProgram(const QString& program, const QStringList& arguments, const XServer* x,
                         const std::filesystem::path& work, const QString& name,
                         const QProcessEnvironment& extra)
    : outPath_(work / (name.toStdString() + ".out")),
      errPath_(work / (name.toStdString() + ".err")) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Values from the shell that runs the tests must not reach the program; a test that wants them
    // passes them in `extra`.
    env.remove(QStringLiteral("CUEBENCH_RESOURCES"));
    env.remove(QStringLiteral("CUEBENCH_CARD_IMAGES"));
    if (x) {
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("DISPLAY"), x->display());
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    // Applied last, so a test's own values win over everything set above, the display and platform
    // included.
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    process.setProcessEnvironment(env);
    // The files are named after `name`, so programs running at the same time in one work folder
    // need different names.
    process.setStandardOutputFile(QString::fromStdString(outPath_.string()));
    process.setStandardErrorFile(QString::fromStdString(errPath_.string()));
    process.start(program, arguments);
    process.waitForStarted();
}

TestProgram::~TestProgram() {
    // Kills and reaps a program the test left running, so that it no longer writes into the work
    // folder when the test removes it.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
}

// A program that runs out of time is left running, so finish() can be called again.
std::optional<int> TestProgram::finish(int milliseconds) {
    // waitForFinished says false for a program that has already ended.
    if (process.state() != QProcess::NotRunning && !process.waitForFinished(milliseconds))
        return std::nullopt;
    if (process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process.exitCode();
}

namespace {

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    // A missing or empty file inserts nothing and only sets the stream's fail bit, so the result
    // is an empty string.
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::string TestProgram::out() const {
    return contentOf(outPath_);
}

std::string TestProgram::err() const {
    return contentOf(errPath_);
}

bool TestProgram::waitForOutput(const std::string& text, int milliseconds) const {
    // Reads the whole file again at each look, so text printed before this call counts too.
    return waitUntil([&] { return out().find(text) != std::string::npos; }, milliseconds);
}

std::optional<QPoint> eraseButtonOnScreen(const XServer& x, const std::filesystem::path& work,
                                          const QProcessEnvironment& environment, int preset) {
    TestProgram check(QStringLiteral(LAYOUT_CHECK), {}, &x, work, QStringLiteral("erase-check"),
                      environment);
    // The check has ended before its output is read. Its exit status is not looked at: only a
    // missing line gives no result.
    check.finish(60000);
    const QRegularExpression line(
        QStringLiteral("^ERASE %1 FROM (\\d+) (\\d+) TO (\\d+) (\\d+)$").arg(preset),
        QRegularExpression::MultilineOption);
    const auto m = line.match(QString::fromStdString(check.out()));
    if (!m.hasMatch())
        return std::nullopt;
    // QRect counts both corners as inside: FROM 10 20 TO 31 41 gives the centre (20, 30), with
    // halves dropped.
    return QRect(QPoint(m.captured(1).toInt(), m.captured(2).toInt()),
                 QPoint(m.captured(3).toInt(), m.captured(4).toInt()))
        .center();
}

std::optional<QPoint> loopButtonOnScreen(const XServer& x, const std::filesystem::path& work,
                                         const QProcessEnvironment& environment, bool load,
                                         int preset, int loop) {
    TestProgram check(QStringLiteral(LAYOUT_CHECK), {}, &x, work, QStringLiteral("loop-check"),
                      environment);
    check.finish(60000);
    // For loading preset 1, loop 2, this matches a whole line such as "LOAD 1 2 AT 300 400" and
    // yields the point (300, 400).
    const QRegularExpression line(QStringLiteral("^%1 %2 %3 AT (\\d+) (\\d+)$")
                                      .arg(QLatin1String(load ? "LOAD" : "SAVE"))
                                      .arg(preset)
                                      .arg(loop),
                                  QRegularExpression::MultilineOption);
    const auto m = line.match(QString::fromStdString(check.out()));
    if (!m.hasMatch())
        return std::nullopt;
    return QPoint(m.captured(1).toInt(), m.captured(2).toInt());
}

std::optional<QPoint> controlOnScreen(const XServer& x, const std::filesystem::path& work,
                                      const QProcessEnvironment& environment, const QString& name) {
    TestProgram check(QStringLiteral(LAYOUT_CHECK), {}, &x, work, QStringLiteral("control-check"),
                      environment);
    check.finish(60000);
    // The name is escaped so that brackets or dots in it match literally; the multiline option
    // lets ^ and $ match at each line of the output.
    const QRegularExpression line(
        QStringLiteral("^CONTROL %1 AT (\\d+) (\\d+)$").arg(QRegularExpression::escape(name)),
        QRegularExpression::MultilineOption);
    const auto m = line.match(QString::fromStdString(check.out()));
    if (!m.hasMatch())
        return std::nullopt;
    return QPoint(m.captured(1).toInt(), m.captured(2).toInt());
}
