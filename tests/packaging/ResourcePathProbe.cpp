// SPDX-License-Identifier: GPL-3.0-or-later
// Run beside an installed cuebench: prints the path resource_path gives each relative path
// named on the command line, and whether a file is there; then where the disk broker is.
#include "app/shell/Settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <iostream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const QString path = Settings::resource_path(QString::fromLocal8Bit(argv[i]));
        std::cout << path.toStdString() << (QFileInfo(path).isFile() ? " found" : " missing")
                  << std::endl;
    }
    const QString broker = Settings::sectorgate();
    std::cout << broker.toStdString() << (QFileInfo(broker).isExecutable() ? " runs" : " missing")
              << std::endl;
    return 0;
}
