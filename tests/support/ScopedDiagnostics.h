// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/system/Diagnostics.h"

#include <sstream>
#include <string>

// Catches the disk layer's diagnostic lines for the life of the object, so that a test can read
// them; they go back where they went before (nowhere, in a quiet test program) afterwards.
class ScopedDiagnostics {
  public:
    ScopedDiagnostics() : previous_(Diagnostics::setStream(&text_)) {}
    ~ScopedDiagnostics() { Diagnostics::setStream(previous_); }
    ScopedDiagnostics(const ScopedDiagnostics&) = delete;
    ScopedDiagnostics& operator=(const ScopedDiagnostics&) = delete;

    std::string str() const { return text_.str(); }
    void clear() { text_.str(""); }

  private:
    std::ostringstream text_;
    std::ostream* previous_;
};
