// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/format/RecordMerge.h"

#include "DiskIO/format/DiskSectorLayout.h"

#include <cstdint>
#include <string_view>

namespace {

// The word `onto` with the bits of every field (and of every bit outside the fields) in which
// `after` differs from `before` taken from `after`.
std::int64_t mergeWord(std::int64_t before, std::int64_t after, std::int64_t onto,
                       const BitVector* layout) {
    std::uint64_t changed = static_cast<std::uint64_t>(before ^ after);
    std::uint64_t take = 0;
    if (layout)
        for (const BitFieldDecl& field : layout->Fields()) {
            const BitVector::FieldInfo info = layout->fieldInfo(field.name);
            const std::uint64_t bits = ((std::uint64_t{1} << info.width) - 1) << info.offset;
            if (changed & bits)
                take |= bits;
            changed &= ~bits;
        }
    take |= changed;
    const auto result =
        (static_cast<std::uint64_t>(onto) & ~take) | (static_cast<std::uint64_t>(after) & take);
    return static_cast<std::int64_t>(result);
}

const BitVector* optionWordLayout(std::string_view field) {
    static const BitVector bootOptions = DiskSectorLayout::BootOptionsType().makeInstance();
    static const BitVector bootOptions2 = DiskSectorLayout::BootOptions2Type().makeInstance();
    if (field == "BootOptions")
        return &bootOptions;
    if (field == "BootOptions2")
        return &bootOptions2;
    return nullptr;
}

bool sameShape(const Value& a, const Value& b) {
    return a.isInt() == b.isInt() && a.isBytes() == b.isBytes() && a.isBits() == b.isBits() &&
           a.isRecord() == b.isRecord() && a.isList() == b.isList();
}

void merge(const Value& before, const Value& after, Value& onto, std::string_view field);

void mergeRecord(const NamedItems& before, const NamedItems& after, NamedItems& onto) {
    if (before.Fields() != after.Fields() || onto.Fields() != after.Fields()) {
        onto = after;
        return;
    }
    for (std::size_t i = 0; i < after.size(); ++i) {
        const int at = static_cast<int>(i);
        merge(before.at(at), after.at(at), onto.at(at), after.Fields()[i]);
    }
}

void merge(const Value& before, const Value& after, Value& onto, std::string_view field) {
    if (!sameShape(before, after) || !sameShape(onto, after)) {
        onto = after;
        return;
    }
    if (after.isRecord()) {
        mergeRecord(before.record(), after.record(), onto.record());
    } else if (after.isList()) {
        const Value::List& was = before.list();
        const Value::List& now = after.list();
        Value::List& into = onto.list();
        if (was.size() != now.size() || into.size() != now.size()) {
            onto = after;
            return;
        }
        for (std::size_t i = 0; i < now.size(); ++i)
            merge(was[i], now[i], into[i], field);
    } else if (after.isBits()) {
        BitVector& bits = onto.bits();
        bits.setFromInt(mergeWord(before.toInt(), after.toInt(), bits.IntValue(), &after.bits()));
    } else if (after.isInt()) {
        if (before.toInt() == after.toInt())
            return;
        const BitVector* layout = optionWordLayout(field);
        onto =
            layout ? mergeWord(before.toInt(), after.toInt(), onto.toInt(), layout) : after.toInt();
    } else if (before.bytes() != after.bytes()) {
        onto = after;
    }
}

} // namespace

void applyDifferences(const NamedItems& before, const NamedItems& after, NamedItems& onto) {
    mergeRecord(before, after, onto);
}

bool sameFields(const NamedItems& a, const NamedItems& b) {
    if (a.Fields() != b.Fields())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a.Fields()[i] != "Checksum" &&
            a.at(static_cast<int>(i)).toString() != b.at(static_cast<int>(i)).toString())
            return false;
    return true;
}
