// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/system/Platform.h"

#include <optional>
#include <string>

// Pretends to run on the named system for the life of the object (set() names another); the
// real system's name comes back afterwards, whatever the test did.
class ScopedOsName {
  public:
    explicit ScopedOsName(std::optional<std::string> name = std::nullopt) { set(std::move(name)); }
    ~ScopedOsName() { Platform::setOsName(std::nullopt); }
    ScopedOsName(const ScopedOsName&) = delete;
    ScopedOsName& operator=(const ScopedOsName&) = delete;

    void set(std::optional<std::string> name) { Platform::setOsName(std::move(name)); }
};
