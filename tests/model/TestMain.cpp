// The model's tests: diagnostics are silenced unless CUEBENCH_DIAGNOSTICS is set.
#include "Diagnostics.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>

int main(int argc, char** argv) {
    Diagnostics::setStream(std::getenv("CUEBENCH_DIAGNOSTICS") ? &std::cout : nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
