#include "DiskIO/format/TreeStruct.h"

#include "DiskIO/format/LooperFormatConstants.h"

#include <stdexcept>

namespace {

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

void flatten(const Value& v, std::vector<Value>& out) {
    if (v.isRecord()) {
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
    : name_(std::move(name)), fields_(std::move(fields)), checksum_(checksum) {
    for (const auto& field : fields_) {
        fieldNames_.push_back(field.name);
        std::visit(Overloaded{[&](const std::string& code) {
                                  auto items = StructLayout::parse(code);
                                  if (StructLayout::itemCount(items) != 1)
                                      throw std::invalid_argument("Field " + field.name + " of " +
                                                                  name_ + " must hold one item");
                                  itemCount_ += 1;
                                  structString_ += code;
                                  flat_.insert(flat_.end(), items.begin(), items.end());
                              },
                              [&](const std::shared_ptr<const TreeStruct>& nested) {
                                  itemCount_ += nested->getItemCount();
                                  structString_ += nested->structString_;
                                  flat_.insert(flat_.end(), nested->flat_.begin(),
                                               nested->flat_.end());
                              },
                              [&](const BitVector&) {
                                  itemCount_ += 1;
                                  structString_ += BitVector::getStructString();
                                  flat_.push_back({StructLayout::Item::U32, 4});
                              }},
                   field.type);
    }
    if (checksum_) {
        const std::size_t declared = StructLayout::dataSize(flat_);
        if (declared > CHECKSUM_OFFSET)
            throw std::invalid_argument(name_ + ": " + std::to_string(declared) +
                                        " bytes of fields leave no room for a checksum");
        checksumPadding_ = CHECKSUM_OFFSET - declared;
        fieldNames_.push_back("Checksum");
        if (checksumPadding_)
            structString_ += std::to_string(checksumPadding_) + "x";
        structString_ += "I";
        if (checksumPadding_)
            flat_.push_back({StructLayout::Item::Pad, checksumPadding_});
        flat_.push_back({StructLayout::Item::U32, 4});
    }
}

NamedItems TreeStruct::parseFromData(ByteView data) const {
    if (data.size() < getDataSize())
        throw std::invalid_argument(name_ + " needs " + std::to_string(getDataSize()) +
                                    " bytes to decode, got " + std::to_string(data.size()));
    std::vector<Value> values;
    std::size_t at = 0;
    for (const auto& field : fields_) {
        std::visit(Overloaded{[&](const std::string& code) {
                                  auto items = StructLayout::parse(code);
                                  values.push_back(
                                      StructLayout::unpack(items, data.subspan(at))[0]);
                                  at += StructLayout::dataSize(items);
                              },
                              [&](const std::shared_ptr<const TreeStruct>& nested) {
                                  values.emplace_back(nested->parseFromData(data.subspan(at)));
                                  at += nested->getDataSize();
                              },
                              [&](const BitVector& bits) {
                                  values.emplace_back(bits.parseFromData(data.subspan(at)));
                                  at += BitVector::getDataSize();
                              }},
                   field.type);
    }
    if (checksum_)
        values.emplace_back(StructLayout::readU32(data, at + checksumPadding_));
    return makeFromItems(std::move(values));
}

NamedItems TreeStruct::makeFromItems(std::vector<Value> values) const {
    return NamedItems(name_, fieldNames_, std::move(values));
}

Bytes TreeStruct::convertToData(const Value& values) const {
    std::vector<Value> flat;
    flatten(values, flat);
    return StructLayout::pack(flat_, flat);
}
