// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/app/discovery/UdevRule.h"

#include <fnmatch.h>
#include <fstream>
#include <libudev.h>
#include <memory>
#include <regex>
#include <stdexcept>

namespace {

// Reads a udev rules file into lists of keys and works out which tags those rules give a device.
// The constructor joins continued lines and hands each rule to parseRule, which throws on a key or
// operator it does not know, so the later steps can rely on understood keys only. tagsFor judges
// the keys about the device itself one by one and the keys about parents together in
// parentKeysHold; if both hold, the rule's TAG values are added. Each comparison goes through
// holds and matches.
const std::set<std::string> DEVICE_KEYS = {"ACTION", "SUBSYSTEM", "KERNEL", "ENV"};
const std::set<std::string> PARENT_KEYS = {"SUBSYSTEMS", "KERNELS", "ATTRS", "DRIVERS"};

// A udev pattern: shell globs separated by "|".
bool matches(const std::string& pattern, const char* value) {
    // A missing value matches no pattern, not even "*", and fnmatch must not be given a null
    // pointer.
    if (!value)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = pattern.find('|', start);
        // For "sd*|nvme*" the first bar is at 3 and gives "sd*"; the next start is 4 with no
        // further bar, and the oversized length makes substr take the rest, "nvme*".
        const std::string alternative = pattern.substr(start, bar - start);
        if (fnmatch(alternative.c_str(), value, 0) == 0)
            return true;
        if (bar == std::string::npos)
            return false;
        start = bar + 1;
    }
}

// With "!=" the result is reversed, so a key such as ENV{X}!="1" also holds for a device that has
// no X.
bool holds(const UdevRules::Key& key, const char* value) {
    return matches(key.value, value) == (key.op == "==");
}

// Returns null when the device lacks the value. The libudev strings belong to the device and must
// not be used after it is released.
const char* deviceValue(udev_device* device, const UdevRules::Key& key) {
    if (key.name == "ACTION")
        return "add";
    if (key.name == "SUBSYSTEM" || key.name == "SUBSYSTEMS")
        return udev_device_get_subsystem(device);
    if (key.name == "KERNEL" || key.name == "KERNELS")
        return udev_device_get_sysname(device);
    if (key.name == "ENV")
        return udev_device_get_property_value(device, key.attribute.c_str());
    if (key.name == "ATTRS")
        return udev_device_get_sysattr_value(device, key.attribute.c_str());
    return udev_device_get_driver(device); // DRIVERS
}

// All keys that look at parents must hold on one and the same device: the device itself or
// one of its ancestors.
bool parentKeysHold(udev_device* device, const std::vector<const UdevRules::Key*>& keys) {
    if (keys.empty())
        return true;
    // A parent is owned by its child device, so it is not unreferenced here. For sdb1 behind a USB
    // device, SUBSYSTEMS=="usb" with ATTRS{idVendor} fails on sdb1 and sdb and can hold only once
    // the walk reaches the USB device.
    for (udev_device* d = device; d; d = udev_device_get_parent(d)) {
        bool all = true;
        for (const UdevRules::Key* key : keys)
            all = all && holds(*key, deviceValue(d, *key));
        if (all)
            return true;
    }
    return false;
}

UdevRules::Rule parseRule(const std::string& line) {
    // Each key must end in a comma or at the end of the line. Two keys with only a blank between
    // them therefore stop the loop early, and the check after it throws.
    static const std::regex keyPattern(
        R"re(\s*([A-Z_]+)(?:\{([^}]*)\})?\s*(==|!=|\+=|-=|=|:=)\s*"([^"]*)"\s*(,|$))re");
    UdevRules::Rule rule;
    auto at = line.cbegin();
    std::smatch m;
    while (at != line.cend() && std::regex_search(at, line.cend(), m, keyPattern,
                                                  std::regex_constants::match_continuous)) {
        UdevRules::Key key{m[1], m[2], m[3], m[4]};
        const bool isMatch = key.op == "==" || key.op == "!=";
        // The operator picks the permitted names: a comparison needs a device or parent key, and
        // anything else must be TAG with "+=". MODE="0666" is refused this way.
        const bool known = isMatch ? DEVICE_KEYS.count(key.name) || PARENT_KEYS.count(key.name)
                                   : key.name == "TAG" && key.op == "+=";
        if (!known)
            throw std::runtime_error("not understood here: " + m.str());
        rule.push_back(std::move(key));
        // Continues right behind the comma; match_continuous requires the next key to start
        // exactly there, so no text is skipped unnoticed.
        at = m[0].second;
    }
    if (at != line.cend())
        throw std::runtime_error("cannot read rule: " + line);
    return rule;
}

struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};

} // namespace

UdevRules::UdevRules(const std::string& rulesFile) {
    std::ifstream in(rulesFile);
    if (!in)
        throw std::runtime_error("cannot read " + rulesFile);
    std::string line, pending;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\\') { // continued on the next line
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        // Comments and blank lines are recognised only after joining, so a "#" that starts a
        // continuation line does not make it a comment.
        line = pending + line;
        pending.clear();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        rules_.push_back(parseRule(line));
    }
}

std::set<std::string> UdevRules::tagsFor(const std::string& sysPath) const {
    std::unique_ptr<udev, UdevDeleter> context(udev_new());
    // Declared after the context, so it is released before it.
    std::unique_ptr<udev_device, UdevDeleter> device(
        udev_device_new_from_syspath(context.get(), sysPath.c_str()));
    if (!device)
        throw std::runtime_error("no device at " + sysPath);
    std::set<std::string> tags;
    for (const Rule& rule : rules_) {
        // A rule without any match keys stays true and gives its tags to every device.
        bool all = true;
        std::vector<const Key*> parentKeys;
        for (const Key& key : rule) {
            if (PARENT_KEYS.count(key.name))
                parentKeys.push_back(&key);
            else if (key.op != "+=")
                all = all && holds(key, deviceValue(device.get(), key));
        }
        if (!all || !parentKeysHold(device.get(), parentKeys))
            continue;
        for (const Key& key : rule)
            if (key.op == "+=")
                tags.insert(key.value);
    }
    return tags;
}
