// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/ModelPopup.h"

#include "DiskIO/system/UserMessages.h"
#include "model/OutsideText.h"

#include <chrono>
#include <iostream>
#include <optional>

namespace ModelPopup {
namespace {

// A function-local object, so that a receiver set while static objects are built works.
UserMessages*& current() {
    static UserMessages* messages = nullptr;
    return messages;
}

using Clock = std::chrono::steady_clock;
constexpr auto BURST_GAP = std::chrono::seconds(2);

// When the last failed write was shown or passed over; none before the first.
std::optional<Clock::time_point>& lastFailure() {
    static std::optional<Clock::time_point> last;
    return last;
}

} // namespace

void setMessages(UserMessages* messages) {
    current() = messages;
    endBurst();
}

void endBurst() {
    lastFailure().reset();
}

void createPopup(const std::string& title, const std::string& text) {
    if (current())
        current()->warning(title, text);
    else
        std::cerr << escapedText(title) << ": " << escapedLines(text) << std::endl;
}

void failedWrite(const std::string& title, const std::string& text) {
    std::optional<Clock::time_point>& last = lastFailure();
    const bool inBurst = last && Clock::now() - *last < BURST_GAP;
    if (!inBurst)
        createPopup(title, text);
    // Counted from when the user has dismissed the popup.
    last = Clock::now();
}

} // namespace ModelPopup
