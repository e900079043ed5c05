// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMimeData>
#include <functional>
#include <vector>

// The number of data requests since the last press on a save button or since deferred saves
// last ran; shared by all save buttons.
extern int ret_data_count;

// The payload of a save button's drag: the URL of a file in the temporary directory, written
// by the callbacks at the first data request after the mouse button is released (on macOS,
// where the button state is not asked, at the sixth request).
class SaveMimeData : public QMimeData {
    Q_OBJECT

  public:
    void add_callback(std::function<void()> callback);

  protected:
    QVariant retrieveData(const QString& mimeType, QVariant::Type type) const override;

  private:
    // Each runs at most once: the list is emptied before they run.
    mutable std::vector<std::function<void()>> callbacks_;
};
