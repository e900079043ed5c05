// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/format/DiskSectorFields.h"

// Reads and writes one named bit field inside a word of a record, by unpacking the word, changing
// it and putting it back in the form the record held it.
unsigned BitsField::width() const {
    return declaration_().makeInstance().fieldInfo(name_).width;
}

BitVector BitsField::wordOf(const NamedItems& record) const {
    const Value& word = record[word_.name()];
    if (word.isBits())
        return word.bits();
    BitVector bits = declaration_().makeInstance();
    bits.setFromInt(word.toInt());
    return bits;
}

void BitsField::putWord(NamedItems& record, const BitVector& word) const {
    Value& stored = record[word_.name()];
    if (stored.isBits())
        stored.bits() = word;
    else
        stored = word.IntValue();
}

std::int64_t BitsField::get(const NamedItems& record) const {
    return wordOf(record).get(name_);
}

void BitsField::set(NamedItems& record, std::int64_t value) const {
    // The change is made on a copy, so a throw from word.set leaves the record untouched.
    BitVector word = wordOf(record);
    word.set(name_, value);
    putWord(record, word);
}

void BitsField::putLowBits(NamedItems& record, std::int64_t value) const {
    // A 4-bit field has the mask 15, so 18 is stored as 2.
    const std::int64_t lowBits = (std::int64_t{1} << width()) - 1;
    set(record, value & lowBits);
}
