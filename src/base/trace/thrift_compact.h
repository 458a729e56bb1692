// A writer of the Thrift compact protocol, enough for the Jaeger agent's emitBatch message:
// varints, zigzag integers, little-endian doubles, length-prefixed strings, field headers with
// delta-encoded ids, lists and nested structs. Appends to a caller's buffer; one writer per
// message, not shared between threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace peldor::base::trace {

enum class CompactType : uint8_t {
  kBoolTrue = 1,
  kBoolFalse = 2,
  kByte = 3,
  kI16 = 4,
  kI32 = 5,
  kI64 = 6,
  kDouble = 7,
  kBinary = 8,
  kList = 9,
  kSet = 10,
  kMap = 11,
  kStruct = 12,
};

inline constexpr uint8_t kMessageCall = 1;
inline constexpr uint8_t kMessageOneway = 4;

class CompactWriter {
 public:
  explicit CompactWriter(std::string& out) : out_(out) {}

  void MessageBegin(std::string_view name, uint8_t type, int32_t seqid);

  // Fields of the innermost struct; ids must grow within one struct.
  void FieldI32(int16_t id, int32_t v);
  void FieldI64(int16_t id, int64_t v);
  void FieldDouble(int16_t id, double v);
  void FieldBool(int16_t id, bool v);
  void FieldString(int16_t id, std::string_view v);
  // Begins a struct-valued field; end it with StructEnd.
  void FieldStructBegin(int16_t id);
  // Begins a list-valued field of `size` elements of `elem`; write the elements next.
  void FieldListBegin(int16_t id, CompactType elem, uint32_t size);

  // A struct-valued field whose value is already encoded (its stop byte included).
  void FieldEncodedStruct(int16_t id, std::string_view encoded);

  // A struct as a list element (or the top-level arguments struct).
  void StructBegin();
  void StructEnd();
  // Bytes that are already a complete encoded struct (a list element).
  void Raw(std::string_view encoded) { out_.append(encoded); }

  void Varint(uint64_t v);

 private:
  void FieldHeader(int16_t id, CompactType type);
  void ListHeader(CompactType elem, uint32_t size);
  void String(std::string_view v);

  std::string& out_;
  std::vector<int16_t> last_ids_;
  int16_t last_id_ = 0;
};

}  // namespace peldor::base::trace
