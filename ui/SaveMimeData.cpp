// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SaveMimeData.h"

#include "DiskIO/system/Platform.h"
#include "ui/LoopDragData.h"
#include "ui/MousePressed.h"

// Runs queued callbacks from inside the data request that makes them due, before the base class
// answers it, so their work is done when the drop target gets its data.
int ret_data_count = 0;

void SaveMimeData::add_callback(std::function<void()> callback) {
    callbacks_.push_back(std::move(callback));
}

QVariant SaveMimeData::retrieveData(const QString& mimeType, QVariant::Type type) const {
    // The card-side description of the loop is read by this program's own drop targets: no
    // file is wanted for it.
    if (mimeType == LoopDragData::MIME_TYPE)
        return QMimeData::retrieveData(mimeType, type);
    ++ret_data_count;
    if (!mouse_pressed() || (Platform::isMacOS() && ret_data_count > 5)) {
        std::vector<std::function<void()>> due;
        due.swap(callbacks_);
        for (const auto& callback : due)
            callback();
        ret_data_count = 0;
    }
    return QMimeData::retrieveData(mimeType, type);
}
