// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the real cuebench program: start-up on card images, and real input under private
// Xvfb servers. The test process itself runs offscreen, where it lays the main window out to
// know where its buttons are.
#include "DiskIO/system/Diagnostics.h"
#include "app/shell/LController.h"
#include "tests/support/PrivateDataHome.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const PrivateDataHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CUEBENCH_RESOURCES", CUEBENCH_PROGRAM_DIR);
    QApplication app(argc, argv);
    controller.setApplication(&app);
    Diagnostics::setStream(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
