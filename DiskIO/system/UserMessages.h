// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// What the model, the audio transfers, the backups and the history tell the user besides
// progress. The editor shows message boxes over its main window; the command-line tool writes
// to standard error and asks on the terminal.
class UserMessages {
  public:
    virtual ~UserMessages() = default;

    // Something went wrong: a warning the user dismisses (one OK button). `output` is what
    // another program said about it (the converter's messages), which can run to many lines:
    // the editor shows its first line under the text and the whole of it under "Show
    // Details", the command-line tool all of it after the text.
    virtual void warning(const std::string& title, const std::string& text,
                         const std::string& output = {}) = 0;

    // The text and the output as one text, as the user reads them.
    static std::string withOutput(const std::string& text, const std::string& output) {
        return output.empty() ? text : text + "\n" + output;
    }
    // A question before going on, answered with the button named `yes` or the one named `no`
    // ("Yes" and "No", or "Go On Without Undo" and "Cancel"): true for `yes`. Return, Escape,
    // or having no way to ask keep things as they are.
    virtual bool ask(const std::string& title, const std::string& text, const std::string& yes,
                     const std::string& no) = 0;
    // News of work done, not a warning.
    virtual void notice(const std::string& title, const std::string& text) = 0;
};
