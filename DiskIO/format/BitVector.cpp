// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/format/BitVector.h"

#include <algorithm>

// Packs named fields into one 32-bit word and reads or writes them by name. The constructor gives
// each field its offset from bit 0 upward and refuses a set of fields that passes bit 32. That
// layout is shared read-only between copies, so a copy duplicates just the word and the outside
// values. Both get and set look a name up with find and turn to outside_ when it is not declared.
BitVector::BitVector(std::string name, std::vector<BitFieldDecl> fields,
                     const InitialValues& initial) {
    auto layout = std::make_shared<Layout>();
    layout->name = std::move(name);
    unsigned offset = 0;
    for (const auto& f : fields) {
        if (f.width == 0 || offset + f.width > 32)
            throw std::invalid_argument("Bit vector " + layout->name + ": field " + f.name +
                                        " does not fit in 32 bits");
        const bool duplicate = std::any_of(layout->fields.begin(), layout->fields.end(),
                                           [&](const BitFieldDecl& d) { return d.name == f.name; });
        if (duplicate)
            throw std::invalid_argument("Bit vector " + layout->name + ": field " + f.name +
                                        " is declared twice");
        layout->fields.push_back(f);
        layout->info.push_back({offset, f.width, f.inverted});
        offset += f.width;
    }
    layout_ = std::move(layout);
    // Must follow the assignment of layout_, because set looks names up through it.
    for (const auto& [field, value] : initial)
        set(field, value);
}

const BitVector::FieldInfo* BitVector::find(std::string_view field) const {
    const auto& fields = layout_->fields;
    // fields and info were filled in step, so one index serves both.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name == field)
            return &layout_->info[i];
    return nullptr;
}

bool BitVector::hasField(std::string_view field) const {
    return find(field) != nullptr;
}

BitVector::FieldInfo BitVector::fieldInfo(std::string_view field) const {
    if (const FieldInfo* info = find(field))
        return *info;
    throw std::out_of_range("Bit vector " + Name() + " has no field " + std::string(field));
}

std::int64_t BitVector::get(std::string_view field) const {
    if (const FieldInfo* info = find(field)) {
        // A field may be 32 bits wide, so the shift is done in 64 bits; in 32 bits it would be
        // undefined.
        const std::int64_t mask = (std::int64_t{1} << info->width) - 1;
        const std::int64_t stored = (word_ >> info->offset) & mask;
        // For an inverted field of width 4, stored 3 reads as 12.
        return info->inverted ? mask ^ stored : stored;
    }
    for (const auto& [name, value] : outside_)
        if (name == field)
            return value;
    throw std::out_of_range("Bit vector " + Name() + " has no field " + std::string(field));
}

void BitVector::set(std::string_view field, std::int64_t value) {
    const FieldInfo* info = find(field);
    if (!info) {
        auto it = std::find_if(outside_.begin(), outside_.end(),
                               [&](const auto& p) { return p.first == field; });
        if (it != outside_.end())
            it->second = value;
        else
            outside_.emplace_back(std::string(field), value);
        return;
    }
    const std::int64_t mask = (std::int64_t{1} << info->width) - 1;
    // Both range tests come before the word is touched, so a refused value leaves it as it was.
    if (value > mask)
        throw BitfieldValueError(
            "Attempt to write a value to a bitfield that will not fit in that bitfield");
    if (value < 0)
        throw BitfieldValueError("Attempt to write a negative value to a bitfield");
    const std::int64_t stored = info->inverted ? mask ^ value : value;
    // Clears the field, then fills it: writing 5 at offset 4, width 4, turns 0xFF into 0x5F.
    word_ = (word_ & ~(mask << info->offset)) | (stored << info->offset);
}

BitVector BitVector::parseFromData(ByteView data) const {
    if (data.size() < 4)
        throw std::invalid_argument("Bit vector " + Name() + " needs 4 bytes to decode");
    BitVector decoded = *this;
    // The four bytes say nothing about undeclared names, so the source's values are dropped.
    decoded.outside_.clear();
    decoded.word_ = loadBigEndian32(data.data());
    return decoded;
}

BitVector BitVectorType::makeInstance() const {
    BitVector made = prototype_;
    // Applied per instance, not in the prototype, so an initial value out of range throws here.
    for (const auto& [field, value] : initial_)
        made.set(field, value);
    return made;
}
