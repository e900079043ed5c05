#include "CommandRunner.h"

#include <QProcess>
#include <QStringList>

CommandResult runCommand(const std::vector<std::string>& command) {
    CommandResult result;
    if (command.empty())
        return result;
    QStringList arguments;
    for (std::size_t i = 1; i < command.size(); ++i)
        arguments << QString::fromStdString(command[i]);
    QProcess process;
    process.setProgram(QString::fromStdString(command[0]));
    process.setArguments(arguments);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        result.errors = command[0] + ": " + process.errorString().toStdString();
        return result;
    }
    // waitForFinished keeps reading both pipes, so a chatty standard error never blocks it.
    process.waitForFinished(-1);
    result.output = process.readAllStandardOutput().toStdString();
    result.errors = process.readAllStandardError().toStdString();
    if (process.exitStatus() == QProcess::NormalExit)
        result.exitStatus = process.exitCode();
    else
        result.errors += command[0] + ": " + process.errorString().toStdString();
    return result;
}
