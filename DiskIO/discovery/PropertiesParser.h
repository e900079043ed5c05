// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// One value of a property list as the disk utility prints it: none (an empty element, true,
// false), text (strings, numbers and dates all stay text), a list or a map.
class PlistValue {
  public:
    using List = std::vector<PlistValue>;
    using Map = std::map<std::string, PlistValue>;

    PlistValue() = default;
    PlistValue(std::string text) : value_(std::move(text)) {}
    PlistValue(List list) : value_(std::move(list)) {}
    PlistValue(Map map) : value_(std::move(map)) {}

    bool isNone() const { return std::holds_alternative<std::monostate>(value_); }
    bool isText() const { return std::holds_alternative<std::string>(value_); }
    bool isList() const { return std::holds_alternative<List>(value_); }
    bool isMap() const { return std::holds_alternative<Map>(value_); }

    // The content; std::invalid_argument when the value is of another kind.
    const std::string& text() const;
    const List& list() const;
    const Map& map() const;

    // A map's entry, or nullptr when the value is no map or has no such key.
    const PlistValue* find(const std::string& key) const;

    // Python-like text form for diagnostic lines: {'key': 'text', 'list': [...], 'empty': None}.
    std::string toString() const;

    bool operator==(const PlistValue&) const = default;

  private:
    std::variant<std::monostate, std::string, List, Map> value_;
};

// Malformed XML, or a document without a root element.
class PlistParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Turns the disk utility's property-list XML into nested maps and lists. The root element is
// read as a map whose current key starts as "plist", so the document's top-level dict is found
// under "plist" of the result.
class PropertiesParser {
  public:
    static PlistValue::Map parse(std::string_view xml);
};
