// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MousePressed.h"

#include "DiskIO/system/Platform.h"

#include <QGuiApplication>

#ifdef _WIN32
#include <windows.h>
#elif __has_include(<QX11Info>)
// Qt's X11 extras are built in on Linux only: macOS has no X server.
#define MOUSE_PRESSED_X11
#include <QX11Info>
#include <cstdlib>
#include <xcb/xcb.h>
#endif

namespace MousePressed {
namespace {

bool windowsState() {
#ifdef _WIN32
    return windowsKeyStateIsDown(GetKeyState(VK_LBUTTON));
#else
    return windowsKeyStateIsDown(0); // not reachable off Windows but through tests
#endif
}

bool macState() {
    return true;
}

bool qtState() {
    return QGuiApplication::mouseButtons() & Qt::LeftButton;
}

// Asks the X server for the pointer's buttons: inside a drag's data request Qt's state is
// still that of the last event it handled.
bool x11State() {
#ifdef MOUSE_PRESSED_X11
    if (QX11Info::isPlatformX11()) {
        xcb_connection_t* x = QX11Info::connection();
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(x, xcb_query_pointer(x, QX11Info::appRootWindow()), nullptr);
        if (reply) {
            const bool down = reply->mask & XCB_BUTTON_MASK_1;
            std::free(reply);
            return down;
        }
    }
#endif
    return qtState();
}

State chosen = nullptr;

} // namespace

State stateFor(const std::string& osName) {
    if (osName == "Windows")
        return windowsState;
    if (osName == "Darwin")
        return macState;
    return x11State; // Linux and any other system with an X server
}

void setState(State state) {
    chosen = state;
}

} // namespace MousePressed

bool mouse_pressed() {
    if (!MousePressed::chosen)
        MousePressed::chosen = MousePressed::stateFor(Platform::osName());
    return MousePressed::chosen();
}
