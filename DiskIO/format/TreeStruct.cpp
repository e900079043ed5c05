// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/format/TreeStruct.h"

#include "DiskIO/format/LooperFormatConstants.h"

#include <stdexcept>

namespace {

// Compiles declared fields into a byte layout and converts between bytes and records with it. The
// constructor visits each field once and appends its items to a flat list, copying in the finished
// list of a nested structure. Decoding walks the fields themselves and recurses, so the record
// keeps the nesting; encoding flattens the values depth first and packs them along the flat list.
// The two agree because fields and flat items are appended in the same order.
template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

void flatten(const Value& v, std::vector<Value>& out) {
    if (v.isRecord()) {
        // Iterating a record yields its declared fields only, so names set outside the declaration
        // never reach the encoded bytes. An empty list contributes nothing.
        for (const Value& item : v.record())
            flatten(item, out);
    } else if (v.isList()) {
        for (const Value& item : v.list())
            flatten(item, out);
    } else if (v.isBits()) {
        out.emplace_back(v.toInt());
    } else {
        out.push_back(v);
    }
}

} // namespace

TreeStruct::TreeStruct(std::string name, std::vector<TreeField> fields, bool checksum)
    : name_(std::move(name)), fields_(std::move(fields)) {
    // Added as an ordinary last field, so an explicit closing checksum and this option take the
    // same path below. Asking for both is rejected by the loop's check.
    if (checksum)
        fields_.push_back({"Checksum", ClosingChecksum{}});
    for (const auto& field : fields_) {
        // The flag is set while visiting a checksum field, so it is true here just when another
        // field follows one.
        if (checksum_)
            throw std::invalid_argument(name_ + ": the checksum word must be the last field");
        fieldNames_.push_back(field.name);
        // A placeholder for each field keeps this vector's indexes equal to those of fields_,
        // which decoding depends on; a layout code then overwrites it.
        plainItems_.push_back({StructLayout::Item::Pad, 0});
        std::visit(Overloaded{[&](const std::string& code) {
                                  auto items = StructLayout::parse(code);
                                  // Rejects "2I" (two items), "0I" (none) and "4x" (one item
                                  // without a value), since a field name must match one value.
                                  if (items.size() != 1 || StructLayout::itemCount(items) != 1)
                                      throw std::invalid_argument("Field " + field.name + " of " +
                                                                  name_ + " must hold one item");
                                  itemCount_ += 1;
                                  plainItems_.back() = items.front();
                                  structString_ += code;
                                  flat_.insert(flat_.end(), items.begin(), items.end());
                              },
                              [&](const std::shared_ptr<const TreeStruct>& nested) {
                                  // A nested checksum word is left out of this count but is part
                                  // of the copied flat list, so encoding can need more values than
                                  // getItemCount() reports.
                                  itemCount_ += nested->getItemCount();
                                  structString_ += nested->structString_;
                                  flat_.insert(flat_.end(), nested->flat_.begin(),
                                               nested->flat_.end());
                              },
                              [&](const BitVector&) {
                                  itemCount_ += 1;
                                  structString_ += BitVector::getStructString();
                                  flat_.push_back({StructLayout::Item::U32, 4});
                              },
                              [&](ClosingChecksum) { makeFormatWithChecksum(); }},
                   field.type);
    }
}

// The one place that lays out a checksum-closed block: zero bytes after the fields up to the
// checksum word, then the word.
void TreeStruct::makeFormatWithChecksum() {
    const std::size_t declared = StructLayout::dataSize(flat_);
    // This must come before the subtraction, which is unsigned and would wrap. With 100 bytes of
    // fields the padding is 408 and the word ends the block at byte 512; with exactly 508 there is
    // no padding.
    if (declared > CHECKSUM_OFFSET)
        throw std::invalid_argument(name_ + ": " + std::to_string(declared) +
                                    " bytes of fields leave no room for a checksum");
    checksum_ = true;
    checksumPadding_ = CHECKSUM_OFFSET - declared;
    if (checksumPadding_) {
        structString_ += std::to_string(checksumPadding_) + "x";
        flat_.push_back({StructLayout::Item::Pad, checksumPadding_});
    }
    structString_ += "I";
    flat_.push_back({StructLayout::Item::U32, 4});
}

NamedItems TreeStruct::parseFromData(ByteView data) const {
    // Checks the whole layout up front, so the steps below can cut subviews and read words without
    // testing the length again.
    if (data.size() < getDataSize())
        throw std::invalid_argument(name_ + " needs " + std::to_string(getDataSize()) +
                                    " bytes to decode, got " + std::to_string(data.size()));
    std::vector<Value> values;
    values.reserve(fields_.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        std::visit(
            Overloaded{[&](const std::string&) {
                           const StructLayout::Item& item = plainItems_[i];
                           values.push_back(StructLayout::unpackItem(item, data.subspan(at)));
                           at += item.size;
                       },
                       [&](const std::shared_ptr<const TreeStruct>& nested) {
                           values.emplace_back(nested->parseFromData(data.subspan(at)));
                           at += nested->getDataSize();
                       },
                       [&](const BitVector& bits) {
                           values.emplace_back(bits.parseFromData(data.subspan(at)));
                           at += BitVector::getDataSize();
                       },
                       [&](ClosingChecksum) {
                           // The zero bytes before the word are skipped, not tested.
                           values.emplace_back(StructLayout::readU32(data, at + checksumPadding_));
                           at += checksumPadding_ + 4;
                       }},
            fields_[i].type);
    }
    return makeFromItems(std::move(values));
}

NamedItems TreeStruct::makeFromItems(std::vector<Value> values) const {
    return NamedItems(name_, fieldNames_, std::move(values));
}

Bytes TreeStruct::convertToData(const Value& values) const {
    std::vector<Value> flat;
    // Names and nesting are not compared with the declaration; just the order, count and kinds of
    // the flat values matter. A u32 followed by a nested pair decodes to two values but flattens
    // to three. A checksum word has its own item in the layout, so its value must be present as
    // well.
    flatten(values, flat);
    return StructLayout::pack(flat_, flat);
}
