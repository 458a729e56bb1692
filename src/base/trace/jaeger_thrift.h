// The Jaeger agent's UDP message: a one-way Thrift call "emitBatch" in the compact protocol,
// whose one argument is a Batch {1: Process process, 2: list<Span> spans, 3: i64 seqNo}.
//   Process {1: string serviceName, 2: list<Tag> tags}
//   Span {1: i64 traceIdLow, 2: i64 traceIdHigh, 3: i64 spanId, 4: i64 parentSpanId,
//         5: string operationName, 7: i32 flags, 8: i64 startTime, 9: i64 duration,
//         10: list<Tag> tags, 11: list<Log> logs}   (times in microseconds since the Unix epoch)
//   Log {1: i64 timestamp, 2: list<Tag> fields}
//   Tag {1: string key, 2: i32 vType (0 string, 1 double, 2 bool, 3 long), 3: string vStr,
//        4: double vDouble, 5: bool vBool, 6: i64 vLong}
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/trace/span.h"
#include "base/trace/tag.h"

namespace peldor::base::trace {

struct Process {
  std::string service_name;
  std::vector<Tag> tags;
};

// One encoded struct each.
std::string EncodeProcess(const Process& process);
std::string EncodeSpan(const SpanData& span);

// The whole message around already encoded parts.
std::string EncodeEmitBatch(std::string_view process, const std::vector<std::string>& spans,
                            int64_t seq_no);

// What a message adds to its encoded process and spans, at most.
inline constexpr std::size_t kEmitBatchOverhead = 70;

}  // namespace peldor::base::trace
