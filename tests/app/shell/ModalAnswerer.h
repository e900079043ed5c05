// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <functional>

// Handles the next modal widget (of the wanted kind, when given) from a timer that polls every
// 10 ms; the handler must close it. A watchdog closes a forgotten one after 10 s, so that a
// test fails instead of hanging.
class ModalHandler {
  public:
    explicit ModalHandler(std::function<void(QWidget*)> handle,
                          std::function<bool(QWidget*)> wanted = {});
    ~ModalHandler();
    bool handled() const { return handled_; }

  private:
    std::function<void(QWidget*)> handle_;
    std::function<bool(QWidget*)> wanted_;
    QTimer poll_;
    QTimer watchdog_;
    bool handled_ = false;
};

// Answers the next modal message box: hands it to the inspector, then presses OK.
class ModalAnswerer {
  public:
    explicit ModalAnswerer(std::function<void(QMessageBox&)> inspect);
    bool answered() const { return handler_.handled(); }

  private:
    ModalHandler handler_;
};
