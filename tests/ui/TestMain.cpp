// SPDX-License-Identifier: GPL-3.0-or-later
// The preset editor's widget tests, in a real QApplication, with a resource directory of the
// tests' own: the shipped assets, and a sox that logs each command line before running the
// real one.
#include "tests/app/shell/QtTestApp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

namespace {

bool makeResources(const QString& dir) {
    if (!QFile::link(QStringLiteral(CUEBENCH_PROGRAM_DIR "/assets"), dir + "/assets"))
        return false;
    QFile sox(dir + "/sox");
    if (!sox.open(QIODevice::WriteOnly))
        return false;
    sox.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$(dirname \"$0\")/sox.log\"\n"
              "exec sox \"$@\"\n");
    sox.close();
    return sox.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

int main(int argc, char** argv) {
    return runTestsInApplication(argc, argv, [] {
        QTemporaryDir resources;
        if (!resources.isValid() || !makeResources(resources.path())) {
            std::cerr << "Cannot make the tests' resource directory" << std::endl;
            return 1;
        }
        qputenv("CUEBENCH_RESOURCES", QFile::encodeName(resources.path()));
        // The overviews' cache, in a folder of the run: the user's own is left alone.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(resources.path() + "/cache"));
        return RUN_ALL_TESTS();
    });
}
