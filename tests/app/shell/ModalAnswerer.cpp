// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/app/shell/ModalAnswerer.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

// Two timers run inside the modal widget's own event loop, where the blocked test cannot act. The
// poll looks for a visible, wanted modal widget and passes it to the handler once; the watchdog
// closes whatever is modal when none was handled in time. In that case `handled_` stays false,
// which callers check.
ModalHandler::ModalHandler(std::function<void(QWidget*)> handle,
                           std::function<bool(QWidget*)> wanted)
    : handle_(std::move(handle)), wanted_(std::move(wanted)) {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || (wanted_ && !wanted_(modal)))
            return;
        // Both timers stop before the handler runs, so a nested event loop inside it cannot
        // trigger it again.
        poll_.stop();
        watchdog_.stop();
        handled_ = true;
        handle_(modal);
    });
    watchdog_.setSingleShot(true);
    watchdog_.setInterval(10000);
    QObject::connect(&watchdog_, &QTimer::timeout, [this] {
        poll_.stop();
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    poll_.start();
    watchdog_.start();
}

// Still polling here means that neither a wanted widget nor the watchdog's timeout came.
ModalHandler::~ModalHandler() {
    EXPECT_FALSE(poll_.isActive()) << "a modal widget that was expected never came";
}

ModalAnswerer::ModalAnswerer(std::function<void(QMessageBox&)> inspect)
    : handler_(
          [inspect = std::move(inspect)](QWidget* modal) {
              // The cast holds because the filter below lets only message boxes through.
              auto& box = *static_cast<QMessageBox*>(modal);
              inspect(box);
              if (QAbstractButton* ok = box.button(QMessageBox::Ok))
                  ok->click();
              else
                  box.reject();
          },
          [](QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; }) {}
