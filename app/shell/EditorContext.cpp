// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shell/EditorContext.h"

#include "app/shell/EditorHistory.h"
#include "app/shell/LController.h"
#include "app/shell/LooperConnection.h"

// Built on the first call; it holds references to the three globals and owns none of them.
EditorContext& EditorContext::application() {
    static EditorContext context{::controller, ::connection, ::editorHistory};
    return context;
}
