/*
 * Two timers started by the constructor compete: the poll handles the first active modal
 * QMessageBox and stops both, while the watchdog ends the polling and closes whatever modal widget
 * is active.
 */
#include "ModalAnswerer.h"

#include <QApplication>
#include <QPushButton>

ModalAnswerer::ModalAnswerer(std::function<void(QMessageBox&)> inspect)
    : inspect_(std::move(inspect)) {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Stopped before the inspector runs, so an event loop inside it can't trigger a second
        // answer.
        poll_.stop();
        watchdog_.stop();
        answered_ = true;
        inspect_(*box);
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->reject();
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

ModalAnswerer::~ModalAnswerer() = default;
