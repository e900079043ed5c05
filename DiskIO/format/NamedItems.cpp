// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/format/NamedItems.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

// Holds decoded values and the named records made of them; a value can itself be a record or a
// list, so a whole tree is read by chained indexing. Name lookups try the declared fields first,
// then a second pair of vectors that set() fills and that positions, slices and text leave out. In
// both pairs a name and its value share one index, so the two vectors must stay in step. The typed
// accessors throw when another kind is held instead of converting, though toInt() also takes a bit
// vector.
NamedItems::NamedItems(std::string name, std::vector<std::string> fields)
    : name_(std::move(name)), fields_(std::move(fields)), values_(fields_.size()) {}

NamedItems::NamedItems(std::string name, std::vector<std::string> fields, std::vector<Value> values)
    : NamedItems(std::move(name), std::move(fields)) {
    setItems(std::move(values));
}

NamedItems NamedItems::makeNewInstanceFromItems(std::vector<Value> values) const {
    return NamedItems(name_, fields_, std::move(values));
}

void NamedItems::setItems(std::vector<Value> values) {
    // Checked before the move, so a rejected call leaves the record's old values in place.
    if (values.size() != fields_.size())
        throw std::invalid_argument(name_ + " has " + std::to_string(fields_.size()) +
                                    " fields but was given " + std::to_string(values.size()) +
                                    " values");
    values_ = std::move(values);
}

int NamedItems::fieldIndex(std::string_view name) const {
    // A linear search that stops at the first match: if a field name is declared twice, the later
    // one can be reached by position only.
    auto it = std::find(fields_.begin(), fields_.end(), name);
    return it == fields_.end() ? -1 : static_cast<int>(it - fields_.begin());
}

bool NamedItems::hasField(std::string_view field) const {
    return fieldIndex(field) >= 0;
}

const Value& NamedItems::operator[](std::string_view name) const {
    if (const int i = fieldIndex(name); i >= 0)
        return values_[i];
    auto it = std::find(outsideNames_.begin(), outsideNames_.end(), name);
    if (it == outsideNames_.end())
        throw std::out_of_range(name_ + " has no field " + std::string(name));
    return outsideValues_[it - outsideNames_.begin()];
}

Value& NamedItems::operator[](std::string_view name) {
    // The cast is sound because this overload runs on a non-const record. An unknown name throws
    // here too; unlike a map, indexing never adds an entry, which is left to set().
    return const_cast<Value&>(std::as_const(*this)[name]);
}

void NamedItems::set(std::string_view name, Value value) {
    if (const int i = fieldIndex(name); i >= 0) {
        values_[i] = std::move(value);
        return;
    }
    auto it = std::find(outsideNames_.begin(), outsideNames_.end(), name);
    if (it != outsideNames_.end()) {
        outsideValues_[it - outsideNames_.begin()] = std::move(value);
        return;
    }
    // Both vectors grow together to keep their indexes paired. Growth may move the stored values,
    // so a reference obtained earlier to an outside value must not be kept across this call.
    outsideNames_.emplace_back(name);
    outsideValues_.push_back(std::move(value));
}

const Value& NamedItems::at(int position) const {
    const int n = static_cast<int>(values_.size());
    // With 4 values, -1 becomes 3 and -4 becomes 0, while -5 becomes -1 and fails the range check
    // below.
    const int i = position < 0 ? position + n : position;
    if (i < 0 || i >= n)
        throw std::out_of_range(name_ + " has no position " + std::to_string(position));
    return values_[i];
}

Value& NamedItems::at(int position) {
    return const_cast<Value&>(std::as_const(*this).at(position));
}

std::vector<Value> NamedItems::slice(int begin, int end) const {
    const int n = static_cast<int>(values_.size());
    // Bounds are clamped, not rejected as in at(). With 5 values, slice(-2, 100) covers positions
    // 3 and 4, and slice(-9, 2) covers 0 and 1.
    auto clamp = [n](int p) { return std::clamp(p < 0 ? p + n : p, 0, n); };
    const int b = clamp(begin), e = clamp(end);
    // A reversed range has to stop here, since building a vector from iterators in the wrong order
    // is undefined.
    if (b >= e)
        return {};
    return {values_.begin() + b, values_.begin() + e};
}

std::string NamedItems::toString() const {
    std::string text = name_ + "(";
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (i)
            text += ", ";
        text += fields_[i] + "=" + values_[i].toString();
    }
    return text + ")";
}

std::int64_t Value::toInt() const {
    if (const auto* n = std::get_if<std::int64_t>(&v_))
        return *n;
    if (const auto* b = std::get_if<BitVector>(&v_))
        return b->IntValue();
    throw std::invalid_argument("Not a number: " + toString());
}

namespace {
template <class T, class V> T& expect(V& v, const char* kind) {
    // T may be const to match a const variant, but the alternatives are stored as non-const types,
    // so const is stripped for the lookup. The constness of the result comes from v.
    if (auto* p = std::get_if<std::remove_const_t<T>>(&v))
        return *p;
    throw std::invalid_argument(std::string("Value is not a ") + kind);
}
} // namespace

const std::string& Value::bytes() const {
    return expect<const std::string>(v_, "byte string");
}
BitVector& Value::bits() {
    return expect<BitVector>(v_, "bit vector");
}
const BitVector& Value::bits() const {
    return expect<const BitVector>(v_, "bit vector");
}
NamedItems& Value::record() {
    return expect<NamedItems>(v_, "record");
}
const NamedItems& Value::record() const {
    return expect<const NamedItems>(v_, "record");
}
Value::List& Value::list() {
    return expect<List>(v_, "list");
}
const Value::List& Value::list() const {
    return expect<const List>(v_, "list");
}

const Value& Value::operator[](int position) const {
    if (isRecord())
        return record().at(position);
    // For a value that is neither record nor list, list() throws std::invalid_argument;
    // std::out_of_range is kept for a bad position.
    const List& l = list();
    const int n = static_cast<int>(l.size());
    const int i = position < 0 ? position + n : position;
    if (i < 0 || i >= n)
        throw std::out_of_range("List has no position " + std::to_string(position));
    return l[i];
}

Value& Value::operator[](int position) {
    return const_cast<Value&>(std::as_const(*this)[position]);
}

namespace {

std::string bytesLiteral(const std::string& bytes) {
    std::string text = "b'";
    // Taken as unsigned so that bytes from 0x80 up are not negative, which would widen to eight
    // hex digits in the escape.
    for (unsigned char c : bytes) {
        if (c == '\\' || c == '\'') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            // Room for the backslash, the x, two digits and the closing zero: byte 10 is written
            // as \x0a.
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            text += esc;
        }
    }
    return text + "'";
}

} // namespace

std::string Value::toString() const {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int64_t>)
                return std::to_string(v);
            else if constexpr (std::is_same_v<T, std::string>)
                return bytesLiteral(v);
            else if constexpr (std::is_same_v<T, BitVector>)
                return std::to_string(v.IntValue());
            else if constexpr (std::is_same_v<T, NamedItems>)
                return v.toString();
            else {
                std::string text = "[";
                for (std::size_t i = 0; i < v.size(); ++i)
                    text += (i ? ", " : "") + v[i].toString();
                return text + "]";
            }
        },
        v_);
}
