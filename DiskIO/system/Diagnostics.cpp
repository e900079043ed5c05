// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/system/Diagnostics.h"

#include <iostream>
#include <utility>

namespace Diagnostics {
namespace {

// Diagnostic output goes through one pointer shared by the whole process, so setStream affects
// later out() calls, while a reference obtained earlier keeps its old target.
class NullBuffer : public std::streambuf {
  protected:
    // Returning the character tells the stream it was accepted.
    int overflow(int c) override { return c; }
};

std::ostream*& current() {
    static std::ostream* stream = &std::cout;
    return stream;
}

std::ostream& discard() {
    static NullBuffer buffer;
    static std::ostream stream(&buffer);
    return stream;
}

} // namespace

std::ostream& out() {
    return current() ? *current() : discard();
}

std::ostream* setStream(std::ostream* stream) {
    return std::exchange(current(), stream);
}

} // namespace Diagnostics
