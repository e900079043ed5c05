// The application shell's tests: a real QApplication on the offscreen platform, registered
// with the controller as the editor's start-up does. Diagnostics are silenced unless
// CUEBENCH_DIAGNOSTICS is set.
#include "LController.h"
#include "QuietDiagnostics.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    controller.setApplication(&app);
    quietDiagnosticsUnlessAsked();
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests fork at the statement: the child shares the parent's card images and
    // folders, which the parent alone removes.
    GTEST_FLAG_SET(death_test_style, "fast");
    return RUN_ALL_TESTS();
}
