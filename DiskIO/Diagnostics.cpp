/*
 * Routes diagnostic lines to one process-wide stream, std::cout until setStream replaces it. A
 * null pointer discards them; any other stream is borrowed and must outlive its use.
 */
#include "Diagnostics.h"

#include <iostream>

namespace Diagnostics {
namespace {

class NullBuffer : public std::streambuf {
  protected:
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

void setStream(std::ostream* stream) {
    current() = stream;
}

} // namespace Diagnostics
