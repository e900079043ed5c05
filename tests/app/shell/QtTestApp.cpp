// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/app/shell/QtTestApp.h"

#include "app/shell/LController.h"
#include "tests/support/PrivateDataHome.h"
#include "tests/support/QuietDiagnostics.h"

#include <QApplication>
#include <gtest/gtest.h>

// Prepares the environment, the application and GoogleTest in that order, then hands over to the
// caller's function.
int runTestsInApplication(int argc, char** argv, const std::function<int()>& run) {
    const PrivateDataHome home;
    // Qt picks its platform while QApplication is constructed, so the variable has to be set
    // before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    controller.setApplication(&app);
    quietDiagnosticsUnlessAsked();
    ::testing::InitGoogleTest(&argc, argv);
    return run();
}
