// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/Settings.h"

#include "DiskIO/system/Platform.h"
#include "audio/CommandRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace Settings {

namespace {

// The folder of the running program (bin/ of an installation).
QString programDirectory() {
    // Qt can name the program's folder only while an application object exists, so that is checked
    // before asking.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (the debug file): the running program's folder.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    // The link resolves to the real executable and the last path part is dropped:
    // /opt/cue/bin/cuebench gives /opt/cue/bin. Where /proc has no such entry, the current
    // directory stands in.
    return self.exists() ? self.canonicalFilePath().section('/', 0, -2) : QDir::currentPath();
}

} // namespace

QString resourceDirectoryFor(const QString& programDir) {
    const QString assets = QStringLiteral("assets");
    if (QDir(programDir).exists(assets))
        return programDir;
    // The ".." is folded in the text, without looking at the disk: /usr/bin gives
    // /usr/share/cuebench.
    const QString installed = QDir::cleanPath(programDir + QStringLiteral("/../share/cuebench"));
    if (QDir(installed).exists(assets))
        return installed;
    return programDir;
}

QString resourceDirectory() {
    // A variable set to an empty string counts as unset. Any other value is taken as it is, with
    // no look for "assets" in it.
    const QString configured = qEnvironmentVariable("CUEBENCH_RESOURCES");
    if (!configured.isEmpty())
        return configured;
    return resourceDirectoryFor(programDirectory());
}

QString resource_path(const QString& relativePath) {
    return QDir(resourceDirectory()).filePath(relativePath);
}

QString sectorgateFor(const QString& programDir) {
#if defined(_WIN32)
    const QString name = QStringLiteral("Sectorgate.exe");
#else
    const QString name = QStringLiteral("Sectorgate");
#endif
    const QString beside = QDir(programDir).filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    // The macro must expand to a string literal, because it is joined to its neighbours at compile
    // time.
    const QString installed = QDir::cleanPath(
        programDir + QStringLiteral("/../" CUEBENCH_PRIVATE_PROGRAM_DIR "/") + name);
    return QFileInfo::exists(installed) ? installed : beside;
}

QString sectorgate() {
    return sectorgateFor(programDirectory());
}

QString soxPath() {
    if (Platform::isMacOS())
        return resource_path(QStringLiteral("macsox"));
    if (Platform::isLinux()) {
        const QString shipped = resource_path(QStringLiteral("sox"));
        // A shipped file without execute permission is passed over too. The bare name leaves the
        // lookup to the search path.
        return QFileInfo(shipped).isExecutable() ? shipped : QStringLiteral("sox");
    }
    return resource_path(QStringLiteral("sox.exe"));
}

void applyDebugToFile(bool debugToFile) {
    if (!debugToFile)
        return;
    const QByteArray path = QFile::encodeName(resource_path(QStringLiteral("../../debug.text")));
    // freopen closes the old stream even when the new file cannot be opened, so the message goes
    // to stderr.
    if (!std::freopen(path.constData(), "w", stdout))
        std::fprintf(stderr, "Cannot open the debug file %s\n", path.constData());
}

QByteArray getoutput(const QString& program, const QStringList& arguments) {
    // The program comes first, then one element per argument, so spaces within an argument need no
    // quoting.
    std::vector<std::string> command{program.toStdString()};
    for (const QString& argument : arguments)
        command.push_back(argument.toStdString());
    CommandResult result = runCommand(command);
    // Tested ahead of the general failure: the runner's own text becomes the whole message, and
    // standardError stays empty.
    if (result.exitStatus == COMMAND_NOT_STARTED)
        throw ProgramError(result.errors, result.exitStatus, {});
    if (result.exitStatus != 0)
        throw ProgramError(program.toStdString() + " ended with status " +
                               std::to_string(result.exitStatus) + ": " + result.errors,
                           result.exitStatus, QByteArray::fromStdString(result.errors));
    return QByteArray::fromStdString(result.output);
}

} // namespace Settings
