// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <set>
#include <string>
#include <vector>

// The udev rules of a rules file applied to a device of this process's udev (a umockdev test
// bed), as udev applies them on the device's "add" event: the tags they give it. Knows the keys
// a device-access rule needs (ACTION, SUBSYSTEM, KERNEL, ENV{}, SUBSYSTEMS, KERNELS, ATTRS{},
// DRIVERS with == and !=; TAG with +=); any other key or operator is an error, so that a rule
// is never judged by keys that were not understood.
class UdevRules {
  public:
    explicit UdevRules(const std::string& rulesFile);
    std::set<std::string> tagsFor(const std::string& sysPath) const;

    struct Key {
        std::string name;      // ATTRS, ENV, SUBSYSTEM, ...
        std::string attribute; // the part in braces
        std::string op;        // ==, !=, +=
        std::string value;
    };
    using Rule = std::vector<Key>;

  private:
    std::vector<Rule> rules_;
};
