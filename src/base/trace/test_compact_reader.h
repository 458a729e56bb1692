// Test support: reads a Thrift compact-protocol message back into a generic tree, so tests check
// what a datagram holds field by field instead of comparing bytes. Any malformed input makes
// the reader fail; it never reads past the end.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace peldor::base::trace {

struct TValue {
  int type = 0;  // the compact type; bools are 1 (true) or 2 (false)
  int64_t i = 0;
  double d = 0;
  std::string s;
  std::vector<TValue> list;
  std::vector<std::pair<int, TValue>> fields;

  const TValue* Field(int id) const {
    for (const auto& [fid, v] : fields) {
      if (fid == id) return &v;
    }
    return nullptr;
  }
};

struct TMessage {
  std::string name;
  int type = 0;
  int32_t seqid = 0;
  TValue args;
};

class CompactReader {
 public:
  explicit CompactReader(std::string_view in) : in_(in) {}

  // The whole input as one message; nothing when it is malformed or has bytes left over.
  std::optional<TMessage> Message() {
    TMessage m;
    if (Byte() != 0x82) return std::nullopt;
    uint8_t vt = Byte();
    if ((vt & 0x1f) != 1) return std::nullopt;
    m.type = vt >> 5;
    m.seqid = static_cast<int32_t>(Varint());
    m.name = String();
    m.args = Struct(0);
    if (!ok_ || pos_ != in_.size()) return std::nullopt;
    return m;
  }

 private:
  uint8_t Byte() {
    if (pos_ >= in_.size()) {
      ok_ = false;
      return 0;
    }
    return static_cast<uint8_t>(in_[pos_++]);
  }
  uint64_t Varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64 && ok_; shift += 7) {
      uint8_t b = Byte();
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if ((b & 0x80) == 0) return v;
    }
    ok_ = false;
    return 0;
  }
  int64_t ZigZag() {
    uint64_t v = Varint();
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
  }
  std::string String() {
    uint64_t n = Varint();
    if (!ok_ || n > in_.size() - pos_) {
      ok_ = false;
      return {};
    }
    std::string s(in_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  TValue Struct(int depth) {
    TValue v;
    v.type = 12;
    int last = 0;
    while (ok_) {
      uint8_t b = Byte();
      if (b == 0) break;
      int type = b & 0x0f;
      int delta = b >> 4;
      int id = delta != 0 ? last + delta : static_cast<int>(ZigZag());
      last = id;
      v.fields.emplace_back(id, Value(type, depth + 1));
    }
    return v;
  }
  TValue Value(int type, int depth) {
    TValue v;
    v.type = type;
    if (depth > 16) {
      ok_ = false;
      return v;
    }
    switch (type) {
      case 1:
      case 2:
        break;
      case 3:
        v.i = static_cast<int8_t>(Byte());
        break;
      case 4:
      case 5:
      case 6:
        v.i = ZigZag();
        break;
      case 7: {
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits |= static_cast<uint64_t>(Byte()) << (8 * k);
        v.d = std::bit_cast<double>(bits);
        break;
      }
      case 8:
        v.s = String();
        break;
      case 9: {
        uint8_t h = Byte();
        uint64_t n = h >> 4;
        if (n == 15) n = Varint();
        const int elem = h & 0x0f;
        for (uint64_t k = 0; k < n && ok_; ++k) v.list.push_back(Value(elem, depth + 1));
        break;
      }
      case 12:
        return Struct(depth);
      default:
        ok_ = false;
    }
    return v;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace peldor::base::trace
