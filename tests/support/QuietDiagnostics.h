// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one way test programs silence the disk layer's diagnostic lines: they go nowhere unless
// the environment variable CUEBENCH_DIAGNOSTICS is set, then to standard output. Tests that
// read them catch them with ScopedDiagnostics.
void quietDiagnosticsUnlessAsked();
