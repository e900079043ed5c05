// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class EditorHistory;
class LController;
class LooperConnection;

// What the editor's windows and panels work with, made once at start-up and handed to the main
// window, which hands it on: the controller (the application, the main window, and every
// message to the user), the connection to the looper being edited (with its audio transfers)
// and the card's history. Tests make their own.
struct EditorContext {
    LController& controller;
    LooperConnection& connection;
    EditorHistory& history;

    // The editor's own, over the application's one controller, connection and history.
    static EditorContext& application();
};
