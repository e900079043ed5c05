#pragma once

#include "DiskIO/format/BitVector.h"
#include "DiskIO/format/NamedItems.h"
#include "DiskIO/format/StructLayout.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

class TreeStruct;

// A field's type: a layout code of one item, a nested structure, or a bit vector (an instance
// that serves only as the type; its own word plays no part).
using TreeElement = std::variant<std::string, std::shared_ptr<const TreeStruct>, BitVector>;

struct TreeField {
    std::string name;
    TreeElement type;
};

// A declared, nested, big-endian byte layout. With the checksum option the layout is closed by
// a field "Checksum": zero bytes up to byte 508, then one u32, so that it fills one sector.
class TreeStruct {
  public:
    TreeStruct(std::string name, std::vector<TreeField> fields, bool checksum = false);

    const std::string& name() const { return name_; }
    const std::vector<std::string>& fieldNames() const { return fieldNames_; }
    bool hasChecksum() const { return checksum_; }

    // Values in the declared fields (the Checksum field is not counted).
    int getItemCount() const { return itemCount_; }
    // Bytes of the whole layout, Checksum field included.
    std::size_t getDataSize() const { return StructLayout::dataSize(flat_); }
    std::string getStructString() const { return structString_; }

    // Decodes the first getDataSize() bytes into a record; the checksum is not verified.
    NamedItems parseFromData(ByteView data) const;
    NamedItems makeFromItems(std::vector<Value> values) const;
    // Encodes a record of this structure, or any nesting of sequences of values, along the
    // flattened layout. The Checksum value is encoded as given.
    Bytes convertToData(const Value& values) const;

  private:
    std::string name_;
    std::vector<TreeField> fields_;
    std::vector<std::string> fieldNames_;
    bool checksum_;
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
