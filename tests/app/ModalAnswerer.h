#pragma once

#include <QMessageBox>
#include <QTimer>
#include <functional>

// Answers the next modal message box from a timer that polls every 10 ms: hands it to the
// inspector, then presses OK. A watchdog closes a forgotten box after 10 s, so that a test
// fails instead of hanging.
class ModalAnswerer {
  public:
    explicit ModalAnswerer(std::function<void(QMessageBox&)> inspect);
    ~ModalAnswerer();
    bool answered() const { return answered_; }

  private:
    std::function<void(QMessageBox&)> inspect_;
    QTimer poll_;
    QTimer watchdog_;
    bool answered_ = false;
};
