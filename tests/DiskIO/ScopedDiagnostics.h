#pragma once

#include "Diagnostics.h"

#include <iostream>
#include <sstream>
#include <string>

// Catches the disk layer's diagnostic lines for the life of the object, so that a test can read
// them (and the test log stays quiet); standard output gets them back afterwards.
class ScopedDiagnostics {
  public:
    ScopedDiagnostics() { Diagnostics::setStream(&text_); }
    ~ScopedDiagnostics() { Diagnostics::setStream(&std::cout); }
    ScopedDiagnostics(const ScopedDiagnostics&) = delete;
    ScopedDiagnostics& operator=(const ScopedDiagnostics&) = delete;

    std::string str() const { return text_.str(); }
    void clear() { text_.str(""); }

  private:
    std::ostringstream text_;
};
