// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The popup for a card that could not be read while its model was built, at start-up or when
// the model is built again; the editor closes after it.
namespace CardReadMessage {

inline const QString TITLE = QStringLiteral("Looper Could Not Be Read");
// Filled with the reason.
inline const QString TEXT =
    QStringLiteral("Cuebench could not read the Looper's card:\n%1\n\nReconnect the "
                   "Looper via USB and Restart.  Cuebench Will Now Close.");

} // namespace CardReadMessage
