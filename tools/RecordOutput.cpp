// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/RecordOutput.h"

#include "model/OutsideText.h"

#include <QString>
#include <cstdio>

// Turns a card record into indented text lines or into JSON that keeps the field order. Both
// printRecord and toJson walk the record by index, recurse into nested records and pick a form by
// the value's type. Title fields are told apart by name alone and decoded as UTF-8, while other
// byte strings are escaped in text and mapped byte by byte in JSON. Trailing zero bytes are
// dropped from titles and from printed bytes, but JSON keeps them for other byte strings.
std::string readableBytes(const std::string& bytes) {
    std::string text = Value(bytes.substr(0, bytes.find_last_not_of('\0') + 1)).toString();
    return text.substr(2, text.size() - 3); // without the b'...' quotes
}

namespace {

// The preset and looper names are UTF-8 text padded with zero bytes.
bool isTitle(const std::string& field) {
    return field == "SlotName" || field == "LooperName";
}

std::string titleText(const std::string& bytes) {
    // For an empty or all-zero field find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // title is empty. Zero bytes before the last nonzero one stay.
    const std::string text = bytes.substr(0, bytes.find_last_not_of('\0') + 1);
    // Decoding through QString replaces malformed sequences, so the result is valid UTF-8, which
    // nlohmann needs when it dumps a string.
    return QString::fromUtf8(text.data(), static_cast<int>(text.size())).toStdString();
}

} // namespace

std::string describeFlags(const BitVector& bits) {
    char word[16];
    std::snprintf(word, sizeof word, "0x%08llX", static_cast<unsigned long long>(bits.IntValue()));
    std::string text = word;
    std::string set;
    for (const auto& field : bits.Fields()) {
        // Fields that are zero are left out; if no field is set, the hex word stands alone without
        // parentheses.
        if (const std::int64_t v = bits.get(field.name))
            set += (set.empty() ? "" : ", ") + field.name + "=" + std::to_string(v);
    }
    return set.empty() ? text : text + " (" + set + ")";
}

void printRecord(std::ostream& out, const NamedItems& record, int indent) {
    const std::string pad(indent, ' ');
    for (std::size_t i = 0; i < record.size(); ++i) {
        const std::string& name = record.Fields()[i];
        const Value& v = record.at(static_cast<int>(i));
        if (v.isRecord()) {
            out << pad << name << ":\n";
            printRecord(out, v.record(), indent + 2);
        } else if (v.isBits()) {
            out << pad << name << ": " << describeFlags(v.bits()) << "\n";
        } else if (v.isBytes() && isTitle(name)) {
            out << pad << name << ": " << escapedText(titleText(v.bytes())) << "\n";
        } else if (v.isBytes()) {
            out << pad << name << ": " << readableBytes(v.bytes()) << "\n";
        } else {
            out << pad << name << ": " << v.toString() << "\n";
        }
    }
}

// Byte strings become text with one character per byte (U+0000 to U+00FF), so they survive
// exactly whatever they hold.
static std::string latin1ToUtf8(const std::string& bytes) {
    std::string text;
    // The loop variable must be unsigned: as a signed char, bytes from 0x80 up would be negative
    // and pass the ASCII test.
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else {
            // Two bytes suffice up to U+00FF: 0xE9 becomes 0xC3 0xA9.
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

nlohmann::ordered_json toJson(const Value& value) {
    if (value.isRecord()) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        const NamedItems& record = value.record();
        for (std::size_t i = 0; i < record.size(); ++i) {
            const std::string& name = record.Fields()[i];
            const Value& v = record.at(static_cast<int>(i));
            // The title choice is made here because the recursive call sees only the value, not
            // its field name.
            object[name] = v.isBytes() && isTitle(name)
                               ? nlohmann::ordered_json(titleText(v.bytes()))
                               : toJson(v);
        }
        return object;
    }
    if (value.isBits()) {
        const BitVector& bits = value.bits();
        // The whole word goes in first, under "word"; unlike describeFlags, the fields that follow
        // include those that are zero.
        nlohmann::ordered_json object = {{"word", bits.IntValue()}};
        for (const auto& field : bits.Fields())
            object[field.name] = bits.get(field.name);
        return object;
    }
    if (value.isList()) {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const Value& item : value.list())
            array.push_back(toJson(item));
        return array;
    }
    if (value.isBytes())
        return latin1ToUtf8(value.bytes());
    // Whatever is not a record, bits, list or bytes is taken as an integer.
    return value.toInt();
}
