#include "QuietDiagnostics.h"

#include "Diagnostics.h"

#include <cstdlib>
#include <iostream>

void quietDiagnosticsUnlessAsked() {
    Diagnostics::setStream(std::getenv("CUEBENCH_DIAGNOSTICS") ? &std::cout : nullptr);
}
