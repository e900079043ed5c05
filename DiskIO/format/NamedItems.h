// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/BitVector.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class Value;

// A record with a name and an ordered list of field names; its values are reached by field
// name and by position. Every decoded block of the looper format is one.
class NamedItems {
  public:
    NamedItems(std::string name, std::vector<std::string> fields);
    NamedItems(std::string name, std::vector<std::string> fields, std::vector<Value> values);

    // A new record with this prototype's name and fields and the given values.
    NamedItems makeNewInstanceFromItems(std::vector<Value> values) const;
    // Assigns the values in field order; their number must equal the number of fields.
    void setItems(std::vector<Value> values);

    const std::string& Name() const { return name_; }
    const std::vector<std::string>& Fields() const { return fields_; }
    bool hasField(std::string_view field) const;

    // By name: a field, or a name set outside the declaration (std::out_of_range otherwise).
    Value& operator[](std::string_view name);
    const Value& operator[](std::string_view name) const;
    // Writing a name that is not a field keeps it apart: it never takes part in positions,
    // iteration, text form or encoding.
    void set(std::string_view name, Value value);

    // By position; negative positions count from the end.
    Value& at(int position);
    const Value& at(int position) const;
    std::vector<Value> slice(int begin, int end) const;

    std::size_t size() const { return fields_.size(); }
    auto begin() const { return values_.begin(); }
    auto end() const { return values_.end(); }
    auto begin() { return values_.begin(); }
    auto end() { return values_.end(); }

    std::string toString() const;

  private:
    int fieldIndex(std::string_view name) const;

    std::string name_;
    std::vector<std::string> fields_;
    std::vector<Value> values_;
    std::vector<std::string> outsideNames_;
    std::vector<Value> outsideValues_;
};

// An untyped record value: an integer, a byte string, a bit vector, a nested record or a list.
class Value {
  public:
    using List = std::vector<Value>;

    Value() : v_(std::int64_t{0}) {}
    template <std::integral T> Value(T n) : v_(static_cast<std::int64_t>(n)) {}
    Value(std::string bytes) : v_(std::move(bytes)) {}
    Value(const char* bytes) : v_(std::string(bytes)) {}
    Value(BitVector bits) : v_(std::move(bits)) {}
    Value(NamedItems record) : v_(std::move(record)) {}
    Value(List list) : v_(std::move(list)) {}

    bool isInt() const { return std::holds_alternative<std::int64_t>(v_); }
    bool isBytes() const { return std::holds_alternative<std::string>(v_); }
    bool isBits() const { return std::holds_alternative<BitVector>(v_); }
    bool isRecord() const { return std::holds_alternative<NamedItems>(v_); }
    bool isList() const { return std::holds_alternative<List>(v_); }

    // A number; a bit vector stands for its word.
    std::int64_t toInt() const;
    const std::string& bytes() const;
    BitVector& bits();
    const BitVector& bits() const;
    NamedItems& record();
    const NamedItems& record() const;
    List& list();
    const List& list() const;

    // Field of a record value.
    Value& operator[](std::string_view name) { return record()[name]; }
    const Value& operator[](std::string_view name) const { return record()[name]; }
    Value& operator[](const char* name) { return record()[name]; }
    const Value& operator[](const char* name) const { return record()[name]; }
    // Position in a record value, or element of a list.
    Value& operator[](int position);
    const Value& operator[](int position) const;

    // The literal form: numbers in decimal, byte strings quoted with escapes, records in
    // their text form, lists in brackets, a bit vector as its word.
    std::string toString() const;

  private:
    std::variant<std::int64_t, std::string, BitVector, NamedItems, List> v_;
};
