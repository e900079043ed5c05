// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A bit-field value that does not fit its field.
class BitfieldValueError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// A field of a bit-field word. An inverted field holds the complement of its value, for a
// switch whose bit is 1 when the setting is off; its range tests apply to the value.
struct BitFieldDecl {
    std::string name;
    unsigned width;
    bool inverted = false;
};
inline constexpr bool INVERTED = true;

using InitialValues = std::vector<std::pair<std::string, std::int64_t>>;

// One 32-bit word divided into named bit fields, packed from the least significant bit up in
// declaration order. Bits above the last field belong to no field and keep their value.
class BitVector {
  public:
    struct FieldInfo {
        unsigned offset;
        unsigned width;
        bool inverted;
    };

    BitVector(std::string name, std::vector<BitFieldDecl> fields,
              const InitialValues& initial = {});

    const std::string& Name() const { return layout_->name; }
    const std::vector<BitFieldDecl>& Fields() const { return layout_->fields; }
    FieldInfo fieldInfo(std::string_view field) const;
    bool hasField(std::string_view field) const;

    // The whole word. setFromInt replaces it without any test; a word outside 32 bits then
    // fails only when it is encoded.
    std::int64_t IntValue() const { return word_; }
    void setFromInt(std::int64_t word) { word_ = word; }

    // Field access. A name outside the declaration is kept apart from the word; reading a name
    // that is neither a field nor set before is std::out_of_range.
    std::int64_t get(std::string_view field) const;
    void set(std::string_view field, std::int64_t value);

    // As an element of a tree structure: one u32.
    static int getItemCount() { return 1; }
    static std::size_t getDataSize() { return 4; }
    static std::string getStructString() { return "I"; }
    // A new bit vector of this declaration whose word is the 4 bytes, big-endian.
    BitVector parseFromData(ByteView data) const;

  private:
    struct Layout {
        std::string name;
        std::vector<BitFieldDecl> fields;
        std::vector<FieldInfo> info;
    };
    const FieldInfo* find(std::string_view field) const;

    std::shared_ptr<const Layout> layout_;
    std::int64_t word_ = 0;
    std::vector<std::pair<std::string, std::int64_t>> outside_;
};

// The declaration from which fresh bit vectors are made.
class BitVectorType {
  public:
    BitVectorType(std::string name, std::vector<BitFieldDecl> fields, InitialValues initial = {})
        : prototype_(std::move(name), std::move(fields)), initial_(std::move(initial)) {}
    BitVector makeInstance() const;

  private:
    BitVector prototype_;
    InitialValues initial_;
};
