/*
 * Turns calls into compact-protocol bytes appended to the caller's buffer. Field methods write a
 * header, then the value; the header depends on the previous field id of the same struct, which
 * StructBegin saves on a stack and StructEnd restores. Nothing checks that calls are balanced or
 * that a list gets the number of elements it announced.
 */
#include "base/trace/thrift_compact.h"

#include <bit>
#include <cstring>

namespace peldor::base::trace {
namespace {

constexpr uint8_t kProtocolID = 0x82;
constexpr uint8_t kVersion = 1;

// Maps small magnitudes of either sign to small numbers so that varints stay short: 0, -1, 1, -2
// become 0, 1, 2, 3.
uint64_t ZigZag64(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
uint32_t ZigZag32(int32_t v) {
  return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31);
}

}  // namespace

// Seven bits per byte, lowest first, with the top bit set on all but the last: 300 becomes 0xac
// 0x02.
void CompactWriter::Varint(uint64_t v) {
  while (v >= 0x80) {
    out_.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out_.push_back(static_cast<char>(v));
}

void CompactWriter::String(std::string_view v) {
  Varint(v.size());
  out_.append(v);
}

void CompactWriter::MessageBegin(std::string_view name, uint8_t type, int32_t seqid) {
  out_.push_back(static_cast<char>(kProtocolID));
  out_.push_back(static_cast<char>(kVersion | (type << 5)));
  // Goes through uint32_t so that a negative seqid takes at most five bytes instead of being
  // sign-extended to ten.
  Varint(static_cast<uint32_t>(seqid));
  String(name);
}

void CompactWriter::FieldHeader(int16_t id, CompactType type) {
  const int delta = id - last_id_;
  // The step must fit four bits and not be 0, which marks the long form. From id 1 to 3 an i32
  // header is 0x25; from 1 to 21 it is 0x05, then zigzag 0x2a.
  if (delta > 0 && delta <= 15) {
    out_.push_back(static_cast<char>((delta << 4) | static_cast<uint8_t>(type)));
  } else {
    out_.push_back(static_cast<char>(type));
    Varint(ZigZag32(id));
  }
  last_id_ = id;
}

void CompactWriter::ListHeader(CompactType elem, uint32_t size) {
  // A size nibble of 15 announces a separate varint, so 14 is the largest size that fits the short
  // form.
  if (size < 15) {
    out_.push_back(static_cast<char>((size << 4) | static_cast<uint8_t>(elem)));
  } else {
    out_.push_back(static_cast<char>(0xf0 | static_cast<uint8_t>(elem)));
    Varint(size);
  }
}

void CompactWriter::FieldI32(int16_t id, int32_t v) {
  FieldHeader(id, CompactType::kI32);
  Varint(ZigZag32(v));
}

void CompactWriter::FieldI64(int16_t id, int64_t v) {
  FieldHeader(id, CompactType::kI64);
  Varint(ZigZag64(v));
}

void CompactWriter::FieldDouble(int16_t id, double v) {
  FieldHeader(id, CompactType::kDouble);
  uint64_t bits = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

void CompactWriter::FieldBool(int16_t id, bool v) {
  // The value lives in the header's type, so no byte follows.
  FieldHeader(id, v ? CompactType::kBoolTrue : CompactType::kBoolFalse);
}

void CompactWriter::FieldString(int16_t id, std::string_view v) {
  FieldHeader(id, CompactType::kBinary);
  String(v);
}

void CompactWriter::FieldStructBegin(int16_t id) {
  FieldHeader(id, CompactType::kStruct);
  StructBegin();
}

void CompactWriter::FieldEncodedStruct(int16_t id, std::string_view encoded) {
  FieldHeader(id, CompactType::kStruct);
  // The bytes bypass FieldHeader, so last_id_ stays at this field's id and the next delta is
  // right.
  out_.append(encoded);
}

void CompactWriter::FieldListBegin(int16_t id, CompactType elem, uint32_t size) {
  FieldHeader(id, CompactType::kList);
  ListHeader(elem, size);
}

void CompactWriter::StructBegin() {
  last_ids_.push_back(last_id_);
  // Ids in a nested struct are counted from 0 again.
  last_id_ = 0;
}

void CompactWriter::StructEnd() {
  out_.push_back(0);  // field stop
  last_id_ = last_ids_.empty() ? 0 : last_ids_.back();
  if (!last_ids_.empty()) last_ids_.pop_back();
}

}  // namespace peldor::base::trace
