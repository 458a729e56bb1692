// The bytes of an answer's head (status line and header fields) as the engine sends it: the
// handler's fields in their order, with the engine's own set by Beast's rules (the Date; the
// Connection field for keep-alive; the body's Content-Length or chunked coding; a sniffed
// Content-Type when the handler named none), then written out as Beast's serializer writes them.
// The field list lives in the request's arena, so a head costs no allocation. Also the framing of
// a streamed body's chunks. Internal to the engine.
//
// Pure functions of their arguments; the arena is the caller's, used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/http/header.h"
#include "base/http/server/request_arena.h"

namespace peldor::base::http::engine {

// The plain texts the engine answers with itself, over either framing: the body a handler's
// failure gets, the refusals of a request over the header or the body limit, and of one whose
// handler no thread could run.
inline constexpr std::string_view kPlainText = "text/plain; charset=utf-8";
inline constexpr std::string_view kFailureBody = "Internal Server Error\n";
inline constexpr std::string_view kHeaderTooLarge = "431 Request Header Fields Too Large";
inline constexpr std::string_view kBodyTooLarge = "413 Request Entity Too Large";
inline constexpr std::string_view kNoThread = "503 Service Unavailable";

// What the engine knows of an answer beside the handler's fields.
struct AnswerShape {
  int status = 200;
  int version = 11;  // 10 or 11
  bool keep_alive = true;
  bool head_request = false;  // HEAD: the head of the answer the body would have had
  std::string_view reason;    // the status line's phrase; empty: the standard one
};

// "Mon, 02 Jan 2006 15:04:05 GMT", as every answer carries it; formatted once a second per
// thread.
const std::string& HttpDate();

// Whether an answer of this status may have a body (not 1xx, 204 or 304).
inline bool BodyAllowed(int status) {
  return !(status / 100 == 1 || status == 204 || status == 304);
}

// The content type of a body whose handler named none: a rough sniff, enough for text, HTML and
// binary data.
std::string_view SniffContentType(std::string_view body);

// Appends the head of a whole answer whose body is `body` (for HEAD: of `written` bytes, not
// kept).
void AppendWholeHead(std::string& out, RequestArena& arena, const Header& fields,
                     const AnswerShape& shape, std::string_view body, std::uint64_t written);

// Appends the whole answer (head and body) the client gets when a handler fails before it sent
// anything. `fields` are the handler's, consulted as for any HEAD answer.
void AppendFailureAnswer(std::string& out, RequestArena& arena, const Header& fields,
                         const AnswerShape& shape, std::uint64_t written);

// Appends the head of a streamed answer: chunked on HTTP/1.1, on HTTP/1.0 a body that runs to the
// connection's end.
void AppendStreamHead(std::string& out, RequestArena& arena, const Header& fields,
                      const AnswerShape& shape);

// Appends the line before a chunk of `size` bytes; a chunk ends with "\r\n", the body with
// kLastChunk.
void AppendChunkSize(std::string& out, std::size_t size);
inline constexpr std::string_view kChunkEnd = "\r\n";
inline constexpr std::string_view kLastChunk = "0\r\n\r\n";

}  // namespace peldor::base::http::engine
