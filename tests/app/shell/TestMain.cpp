// SPDX-License-Identifier: GPL-3.0-or-later
// The application shell's tests, in a real QApplication.
#include "tests/app/shell/QtTestApp.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    return runTestsInApplication(argc, argv, [] {
        // Death tests fork at the statement: the child shares the parent's card images and
        // folders, which the parent alone removes.
        GTEST_FLAG_SET(death_test_style, "fast");
        return RUN_ALL_TESTS();
    });
}
