/*
 * Appends answer heads to the caller's string in three steps: a Beast response is built over the
 * arena, its fields are set, and AppendBytes writes it out. Where the handler's fields are copied
 * they go in first, so that what the engine sets afterwards replaces them. Each response dies with
 * the function that built it and the string holds copies, so the arena may be reset once the call
 * returns.
 */
#include "base/http/server/response_head.h"

#include <ctime>

#include "base/asio/beast_http.h"

namespace peldor::base::http::engine {
namespace {

namespace bhttp = boost::beast::http;
using Fields = bhttp::basic_fields<ArenaAllocator<char>>;
using Response = bhttp::response<bhttp::empty_body, Fields>;

Response NewResponse(RequestArena& arena, int status, int version, std::string_view reason = {}) {
  Response res(std::piecewise_construct, std::make_tuple(),
               std::make_tuple(ArenaAllocator<char>(arena)));
  res.result(static_cast<unsigned>(status));
  if (!reason.empty()) res.reason(reason);
  res.version(static_cast<unsigned>(version));
  return res;
}

// insert, unlike set, keeps fields that repeat a name: two Set-Cookie fields stay two lines.
void CopyFields(Response& res, const Header& fields) {
  for (const auto& [name, value] : fields.Fields()) res.insert(name, value);
}

}  // namespace

std::string_view SniffContentType(std::string_view body) {
  auto first = body.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && body[first] == '<') return "text/html; charset=utf-8";
  // The bytes must be unsigned: as signed chars, those from 0x80 up in UTF-8 text would be
  // negative, fall below 0x20 and make the body binary.
  for (unsigned char c : body.substr(0, 512)) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1b) {
      return "application/octet-stream";
    }
  }
  return kPlainText;
}

namespace {

// The head's bytes as Beast's serializer writes them: the status line, each field as it is
// kept ("Name: value"), and the empty line.
void AppendBytes(std::string& out, const Response& res) {
  const unsigned version = res.version();
  const unsigned code = res.result_int();
  // Version 11 gives "1.1", status 404 the digits 4, 0, 4. The array has no terminating zero, so
  // sizeof is exactly the 13 bytes to append.
  const char line[] = {'H',
                       'T',
                       'T',
                       'P',
                       '/',
                       static_cast<char>('0' + version / 10),
                       '.',
                       static_cast<char>('0' + version % 10),
                       ' ',
                       static_cast<char>('0' + code / 100 % 10),
                       static_cast<char>('0' + code / 10 % 10),
                       static_cast<char>('0' + code % 10),
                       ' '};
  out.append(line, sizeof line);
  const auto reason = res.reason();
  out.append(reason.data(), reason.size());
  out.append("\r\n");
  for (const auto& field : res) {
    const auto name = field.name_string();
    const auto value = field.value();
    out.append(name.data(), name.size());
    out.append(": ");
    out.append(value.data(), value.size());
    out.append("\r\n");
  }
  out.append("\r\n");
}

// A HEAD answer gives the length its body would have had when the handler named none.
void HeadLength(Response& res, const Header& fields, std::uint64_t written) {
  if (!fields.Has("Content-Length") && written > 0) res.content_length(written);
}

}  // namespace

// The reference is to the calling thread's own text, which a later call on that thread may
// overwrite.
const std::string& HttpDate() {
  thread_local std::time_t last = 0;
  thread_local std::string text;
  std::time_t now = std::time(nullptr);
  if (now != last) {
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    text = buf;
    last = now;
  }
  return text;
}

void AppendWholeHead(std::string& out, RequestArena& arena, const Header& fields,
                     const AnswerShape& shape, std::string_view body, std::uint64_t written) {
  Response res = NewResponse(arena, shape.status, shape.version, shape.reason);
  CopyFields(res, fields);
  if (BodyAllowed(shape.status) && !fields.Has("Content-Type") && written > 0) {
    res.set(bhttp::field::content_type, SniffContentType(shape.head_request ? "" : body));
  }
  res.set(bhttp::field::date, HttpDate());
  // Depends on the version, which NewResponse has set: closing adds "close" on 1.1, keeping adds
  // "keep-alive" on 1.0. Other Connection tokens of the handler stay.
  res.keep_alive(shape.keep_alive);
  if (shape.head_request) {
    HeadLength(res, fields, written);
  } else if (BodyAllowed(shape.status)) {
    res.content_length(body.size());
  }
  AppendBytes(out, res);
}

// Copies none of the handler's fields, so a cookie meant for the answer that failed does not go
// out with the 500.
void AppendFailureAnswer(std::string& out, RequestArena& arena, const Header& fields,
                         const AnswerShape& shape, std::uint64_t written) {
  Response res = NewResponse(arena, 500, shape.version);
  res.set(bhttp::field::content_type, kPlainText);
  res.set(bhttp::field::date, HttpDate());
  res.keep_alive(shape.keep_alive);
  if (shape.head_request) {
    HeadLength(res, fields, written);
    AppendBytes(out, res);
    return;
  }
  res.content_length(kFailureBody.size());
  AppendBytes(out, res);
  out.append(kFailureBody);
}

void AppendStreamHead(std::string& out, RequestArena& arena, const Header& fields,
                      const AnswerShape& shape) {
  const bool http10 = shape.version == 10;
  Response res = NewResponse(arena, shape.status, shape.version, shape.reason);
  CopyFields(res, fields);
  res.set(bhttp::field::date, HttpDate());
  res.keep_alive(shape.keep_alive && !http10);
  // Beast's chunked(true) also removes a Content-Length the handler named, which must not stand
  // beside the chunked coding.
  if (!http10 && !shape.head_request && BodyAllowed(shape.status)) res.chunked(true);
  AppendBytes(out, res);
}

// Fills the digits from the right: 0x1a2b gives b, 2, a, 1 and reads "1a2b". Size 0 still yields
// "0", which in chunked coding opens the body's end, so a chunk of data must not be empty.
void AppendChunkSize(std::string& out, std::size_t size) {
  char digits[2 * sizeof(std::size_t)];
  char* end = digits + sizeof digits;
  char* p = end;
  do {
    *--p = "0123456789abcdef"[size & 0xf];
    size >>= 4;
  } while (size != 0);
  out.append(p, static_cast<std::size_t>(end - p));
  out.append("\r\n");
}

}  // namespace peldor::base::http::engine
