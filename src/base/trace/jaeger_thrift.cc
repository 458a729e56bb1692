/*
 * Encodes spans for the Jaeger agent in Thrift's compact protocol. A process and each span are
 * encoded separately into complete structs, and EncodeEmitBatch later splices those bytes into one
 * message without encoding them again. A sender can therefore add up sizes before it builds a
 * message. Field numbers and types must match the layout in the header, because the receiver
 * identifies fields by them.
 */
#include "base/trace/jaeger_thrift.h"

#include <chrono>
#include <type_traits>

#include "base/trace/thrift_compact.h"

namespace peldor::base::trace {
namespace {

// These numbers go on the wire as vType and cannot be renumbered.
enum TagType : int32_t { kString = 0, kDouble = 1, kBool = 2, kLong = 3 };

// An optional list is left out when empty; a required one is written all the same.
void WriteTags(CompactWriter& w, int16_t field, const std::vector<Tag>& tags,
               bool required = false) {
  if (tags.empty() && !required) return;
  // The list header carries the element count, so exactly that many structs must follow.
  w.FieldListBegin(field, CompactType::kStruct, static_cast<uint32_t>(tags.size()));
  for (const Tag& t : tags) {
    w.StructBegin();
    w.FieldString(1, t.key);
    // Field 2 tells the reader which of the fields 3 to 6 holds the value, and just that one is
    // written. The last branch takes whatever is not a string, double or bool as an integer.
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::string>) {
            w.FieldI32(2, kString);
            w.FieldString(3, v);
          } else if constexpr (std::is_same_v<V, double>) {
            w.FieldI32(2, kDouble);
            w.FieldDouble(4, v);
          } else if constexpr (std::is_same_v<V, bool>) {
            w.FieldI32(2, kBool);
            w.FieldBool(5, v);
          } else {
            w.FieldI32(2, kLong);
            w.FieldI64(6, v);
          }
        },
        t.value);
    w.StructEnd();
  }
}

int64_t Micros(Duration d) {
  // duration_cast truncates toward zero, so 1.9 microseconds becomes 1.
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

}  // namespace

std::string EncodeProcess(const Process& process) {
  std::string out;
  CompactWriter w(out);
  w.StructBegin();
  w.FieldString(1, process.service_name);
  WriteTags(w, 2, process.tags);
  w.StructEnd();
  return out;
}

std::string EncodeSpan(const SpanData& span) {
  std::string out;
  CompactWriter w(out);
  w.StructBegin();
  // Thrift integers are signed; the cast keeps the bits, so an id of 0xffffffffffffffff travels as
  // -1.
  w.FieldI64(1, static_cast<int64_t>(span.context.trace_id.low));
  w.FieldI64(2, static_cast<int64_t>(span.context.trace_id.high));
  w.FieldI64(3, static_cast<int64_t>(span.context.span_id));
  w.FieldI64(4, static_cast<int64_t>(span.context.parent_id));
  w.FieldString(5, span.operation_name);
  w.FieldI32(7, span.context.flags);
  w.FieldI64(8, Micros(span.start_time.time_since_epoch()));
  w.FieldI64(9, Micros(span.duration));
  WriteTags(w, 10, span.tags);
  if (!span.logs.empty()) {
    w.FieldListBegin(11, CompactType::kStruct, static_cast<uint32_t>(span.logs.size()));
    for (const LogRecord& log : span.logs) {
      w.StructBegin();
      w.FieldI64(1, Micros(log.timestamp.time_since_epoch()));
      // A log's field list is written even when empty, unlike the tags of a span or process.
      WriteTags(w, 2, log.fields, /*required=*/true);
      w.StructEnd();
    }
  }
  w.StructEnd();
  return out;
}

std::string EncodeEmitBatch(std::string_view process, const std::vector<std::string>& spans,
                            int64_t seq_no) {
  // An upper bound for the message, so that the string need not grow while it is written.
  std::size_t size = kEmitBatchOverhead + process.size();
  for (const std::string& s : spans) size += s.size();
  std::string out;
  out.reserve(size);
  CompactWriter w(out);
  w.MessageBegin("emitBatch", kMessageOneway, 0);
  w.StructBegin();        // emitBatch_args
  w.FieldStructBegin(1);  // Batch
  w.FieldEncodedStruct(1, process);
  w.FieldListBegin(2, CompactType::kStruct, static_cast<uint32_t>(spans.size()));
  // Each string must be one whole struct from EncodeSpan, since the list header above has already
  // promised spans.size() of them.
  for (const std::string& s : spans) w.Raw(s);
  w.FieldI64(3, seq_no);
  w.StructEnd();  // Batch
  w.StructEnd();  // emitBatch_args
  return out;
}

}  // namespace peldor::base::trace
