#include "model/ModelPopup.h"

#include <iostream>

namespace ModelPopup {
namespace {

// A function-local object, so that a sink installed while static objects are built works.
Sink& current() {
    static Sink sink;
    return sink;
}

} // namespace

void setSink(Sink sink) {
    current() = std::move(sink);
}

void createPopup(const std::string& title, const std::string& text) {
    if (current())
        current()(title, text);
    else
        std::cerr << title << ": " << text << std::endl;
}

} // namespace ModelPopup
