// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every test program without a QApplication: diagnostics silenced unless asked for.
#include "tests/support/PrivateDataHome.h"
#include "tests/support/QuietDiagnostics.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const PrivateDataHome home;
    quietDiagnosticsUnlessAsked();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
