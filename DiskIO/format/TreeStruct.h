// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/BitVector.h"
#include "DiskIO/format/NamedItems.h"
#include "DiskIO/format/StructLayout.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

class TreeStruct;

// The word that closes a block: zero bytes from the end of the other fields up to byte 508, then
// one u32 at bytes 508 to 511, so that the layout fills exactly one sector. Only the last field
// may be one. Its u32 is decoded and encoded as given: the block's owner computes it.
struct ClosingChecksum {};

// A field's type: a layout code of one item, a nested structure, a bit vector (an instance that
// serves only as the type; its own word plays no part), or the closing checksum word.
using TreeElement =
    std::variant<std::string, std::shared_ptr<const TreeStruct>, BitVector, ClosingChecksum>;

struct TreeField {
    std::string name;
    TreeElement type;
};

// A declared, nested, big-endian byte layout. The checksum option appends a field "Checksum" of
// the closing checksum word to the declared fields.
class TreeStruct {
  public:
    TreeStruct(std::string name, std::vector<TreeField> fields, bool checksum = false);

    const std::string& name() const { return name_; }
    const std::vector<std::string>& fieldNames() const { return fieldNames_; }
    // Closed by a checksum word: the layout is one sector.
    bool hasChecksum() const { return checksum_; }

    // Values in the fields, the closing checksum word not counted.
    int getItemCount() const { return itemCount_; }
    // Bytes of the whole layout, closing checksum word included.
    std::size_t getDataSize() const { return StructLayout::dataSize(flat_); }
    std::string getStructString() const { return structString_; }

    // Decodes the first getDataSize() bytes into a record; the checksum is not verified.
    NamedItems parseFromData(ByteView data) const;
    NamedItems makeFromItems(std::vector<Value> values) const;
    // Encodes a record of this structure, or any nesting of sequences of values, along the
    // flattened layout. The checksum value is encoded as given.
    Bytes convertToData(const Value& values) const;

  private:
    void makeFormatWithChecksum();

    std::string name_;
    std::vector<TreeField> fields_;
    std::vector<std::string> fieldNames_;
    // For each field of a layout code, its item, parsed once (padding for the other fields).
    std::vector<StructLayout::Item> plainItems_;
    bool checksum_ = false;
    int itemCount_ = 0;
    std::size_t checksumPadding_ = 0;
    std::string structString_;
    std::vector<StructLayout::Item> flat_;
};

class TreeStructType {
  public:
    TreeStructType(std::string name, std::vector<TreeField> fields, bool checksum = false)
        : name_(std::move(name)), fields_(std::move(fields)), checksum_(checksum) {}
    TreeStruct makeInstance() const { return TreeStruct(name_, fields_, checksum_); }
    std::shared_ptr<const TreeStruct> makeShared() const {
        return std::make_shared<const TreeStruct>(makeInstance());
    }

  private:
    std::string name_;
    std::vector<TreeField> fields_;
    bool checksum_;
};
