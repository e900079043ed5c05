// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/shell/PedalBackup.h"

class QWidget;

// "Back Up Pedal…" and "Restore Pedal…": the file dialogs and the question around backing the
// whole pedal up and restoring it.
namespace PedalBackupActions {

// The save dialog, proposing a name with today's date, then the backup. True when a verified
// backup was written.
bool backUp(QWidget* parent);
// The open dialog, then the restore, which asks first; `afterWrite` shows the card again once
// it was written.
PedalBackup::RestoreOutcome restore(QWidget* parent, const PedalBackup::AfterWrite& afterWrite);

} // namespace PedalBackupActions
