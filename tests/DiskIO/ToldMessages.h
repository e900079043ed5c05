// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/system/UserMessages.h"

#include <functional>
#include <string>
#include <utility>

// Whatever the program tells the user, handed to a function as title and text: warnings,
// notices and questions alike. Questions get the answer given here.
class ToldMessages : public UserMessages {
  public:
    using Told = std::function<void(const std::string& title, const std::string& text)>;
    explicit ToldMessages(Told told, bool answer = false)
        : told_(std::move(told)), answer_(answer) {}

    void warning(const std::string& title, const std::string& text,
                 const std::string& output = {}) override {
        told_(title, withOutput(text, output));
    }
    bool ask(const std::string& title, const std::string& text, const std::string&,
             const std::string&) override {
        told_(title, text);
        return answer_;
    }
    void notice(const std::string& title, const std::string& text) override { told_(title, text); }

  private:
    Told told_;
    bool answer_;
};
