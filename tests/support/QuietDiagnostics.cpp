// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/QuietDiagnostics.h"

#include "DiskIO/system/Diagnostics.h"

#include <cstdlib>
#include <iostream>

// Points diagnostics at std::cout when the variable exists, even empty, otherwise at null.
void quietDiagnosticsUnlessAsked() {
    Diagnostics::setStream(std::getenv("CUEBENCH_DIAGNOSTICS") ? &std::cout : nullptr);
}
