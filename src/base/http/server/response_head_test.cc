/*
 * Checks the engine's heads byte for byte against answers that Beast builds and serializes itself,
 * then against fixed texts. Each Case goes through both Ours and BeastWhole, and Dated blanks the
 * date in the two results before they are compared. The sniffed type is read from the engine's own
 * head and handed to the Beast side, so that comparison cannot catch a wrong sniff; a separate
 * test pins the types. The last test drives the arena past its block and through a reset.
 */
#include "base/http/server/response_head.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/asio/beast_http.h"

namespace peldor::base::http::engine {
namespace {

namespace bhttp = boost::beast::http;

// One answer to build both ways. The body is what the handler wrote, for HEAD too, where only its
// size reaches the head; the name tells which case failed.
struct Case {
  const char* name;
  AnswerShape shape;
  std::vector<Header::Field> fields;
  std::string body;
};

// The head with its date's value left out: the clock may tick between two heads.
std::string Dated(std::string head) {
  // The searched text is 8 bytes long, so the value starts at at + 8; looking for its end from at
  // + 2 skips the line break that opens the match. Only the first Date is replaced, so a second
  // one would still show as a difference.
  const auto at = head.find("\r\nDate: ");
  if (at != std::string::npos) head.replace(at + 8, head.find("\r\n", at + 2) - at - 8, "<date>");
  return head;
}

Header Fields(const std::vector<Header::Field>& fields) {
  Header h;
  for (const auto& [name, value] : fields) h.Add(name, value);
  return h;
}

// The same answer made the way Beast's own message and serializer make it: the handler's fields,
// a sniffed type, the date, keep-alive and the payload's length.
std::string BeastWhole(const Case& c, const std::string& content_type) {
  bhttp::response<bhttp::string_body> res;
  res.result(static_cast<unsigned>(c.shape.status));
  if (!c.shape.reason.empty()) res.reason(c.shape.reason);
  for (const auto& [name, value] : c.fields) res.insert(name, value);
  if (!content_type.empty()) res.set(bhttp::field::content_type, content_type);
  res.version(static_cast<unsigned>(c.shape.version));
  res.set(bhttp::field::date, HttpDate());
  res.keep_alive(c.shape.keep_alive);
  std::ostringstream out;
  if (c.shape.head_request) {
    if (!Fields(c.fields).Has("Content-Length") && !c.body.empty()) {
      res.content_length(c.body.size());
    }
    // base() is the header part alone, so no body is written after it.
    out << res.base();
    return out.str();
  }
  res.body() = c.body;
  // prepare_payload measures the body, so it comes after the assignment. It is skipped for 204 and
  // 304, to which it would add a "Content-Length: 0" that the engine does not send.
  if (BodyAllowed(c.shape.status)) res.prepare_payload();
  out << res;
  return out.str();
}

std::string Ours(const Case& c) {
  RequestArena arena;
  std::string out;
  // A HEAD body is passed as empty but with its real size, since AppendWholeHead expects it not to
  // be kept. The conditional makes a temporary string, which lives until the call has returned.
  AppendWholeHead(out, arena, Fields(c.fields), c.shape, c.shape.head_request ? "" : c.body,
                  c.body.size());
  if (!c.shape.head_request) out += c.body;
  return out;
}

TEST(ResponseHead, WholeAnswersReadAsBeastWritesThem) {
  // The shape's values are status, version, keep_alive, head_request and reason. In the case with
  // its own length, 99 becomes 3 for "abc"; for HEAD, "ten bytes!" gives 10, but a length of 3
  // named by the handler stays.
  const Case cases[] = {
      {"json", {200, 11, true, false, ""}, {{"Content-Type", "application/json"}}, "{}"},
      {"sniffed text", {200, 11, true, false, ""}, {}, "plain words"},
      {"sniffed html", {201, 11, true, false, ""}, {{"X-Id", "7"}}, "  <p>hi</p>"},
      {"close", {404, 11, false, false, ""}, {{"Content-Type", "text/plain"}}, "gone"},
      {"http/1.0 kept", {200, 10, true, false, ""}, {{"Content-Type", "text/plain"}}, "old"},
      {"http/1.0 closed", {200, 10, false, false, ""}, {}, "old"},
      {"own date and length replaced",
       {200, 11, true, false, ""},
       {{"Date", "yesterday"}, {"Content-Length", "99"}, {"X-A", "1"}},
       "abc"},
      {"own connection tokens", {200, 11, false, false, ""}, {{"Connection", "upgrade"}}, "x"},
      {"no content", {204, 11, true, false, ""}, {{"X-A", "1"}}, ""},
      {"not modified", {304, 11, true, false, ""}, {{"ETag", "\"e\""}}, ""},
      {"empty", {200, 11, true, false, ""}, {}, ""},
      {"head", {200, 11, true, true, ""}, {{"Content-Type", "text/plain"}}, "ten bytes!"},
      {"head with own length", {200, 11, true, true, ""}, {{"Content-Length", "3"}}, "ten bytes!"},
      {"repeated fields",
       {200, 11, true, false, ""},
       {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}},
       "x"},
      {"unknown status", {599, 11, true, false, ""}, {}, "x"},
      {"own reason", {500, 11, true, false, "Kaputt"}, {}, "x"},
  };
  for (const Case& c : cases) {
    std::string sniffed;
    const Header fields = Fields(c.fields);
    // Must match the condition under which AppendWholeHead sniffs, or the assertion below finds no
    // Content-Type and ends the test.
    if (BodyAllowed(c.shape.status) && !fields.Has("Content-Type") && !c.body.empty()) {
      // What the engine sniffs, checked apart below.
      RequestArena arena;
      std::string head;
      AppendWholeHead(head, arena, fields, c.shape, c.shape.head_request ? "" : c.body,
                      c.body.size());
      const auto at = head.find("Content-Type: ");
      ASSERT_NE(at, std::string::npos) << c.name;
      // "Content-Type: " is 14 bytes, so the value starts at at + 14 and ends before the line
      // break.
      sniffed = head.substr(at + 14, head.find("\r\n", at) - at - 14);
    }
    EXPECT_EQ(Dated(Ours(c)), Dated(BeastWhole(c, sniffed))) << c.name;
  }
}

TEST(ResponseHead, SniffsTheTypeOfUntypedBodies) {
  // The binary body is built with an explicit length, because a plain literal would end at its
  // zero byte.
  struct Sniff {
    std::string body;
    std::string type;
  } sniffs[] = {
      {"hello", "text/plain; charset=utf-8"},
      {"\n <html>", "text/html; charset=utf-8"},
      {std::string("a\0b", 3), "application/octet-stream"},
  };
  for (const Sniff& s : sniffs) {
    RequestArena arena;
    std::string head;
    AppendWholeHead(head, arena, Header(), {200, 11, true, false, ""}, s.body, s.body.size());
    EXPECT_NE(head.find("Content-Type: " + s.type + "\r\n"), std::string::npos) << head;
  }
}

TEST(ResponseHead, FailureAnswerAndStreamHeads) {
  RequestArena arena;
  std::string failure;
  AppendFailureAnswer(failure, arena, Header(), {200, 11, false, false, ""}, 0);
  // The length 22 is the 21 characters of the text and its newline.
  EXPECT_EQ(Dated(failure),
            "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain; charset=utf-8\r\n"
            "Date: <date>\r\nConnection: close\r\nContent-Length: 22\r\n\r\n"
            "Internal Server Error\n");

  std::string chunked;
  AppendStreamHead(chunked, arena, Fields({{"Content-Type", "text/event-stream"}}),
                   {200, 11, true, false, ""});
  EXPECT_EQ(Dated(chunked),
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nDate: <date>\r\n"
            "Transfer-Encoding: chunked\r\n\r\n");
  std::string http10;
  AppendStreamHead(http10, arena, Header(), {200, 10, true, false, ""});
  // Keep-alive was asked for, yet no Connection field appears: a streamed HTTP/1.0 answer is never
  // kept, and it is not chunked either.
  EXPECT_EQ(Dated(http10), "HTTP/1.0 200 OK\r\nDate: <date>\r\n\r\n");
  std::string reasoned;
  AppendStreamHead(reasoned, arena, Header(), {500, 11, true, false, "Kaputt"});
  EXPECT_EQ(Dated(reasoned),
            "HTTP/1.1 500 Kaputt\r\nDate: <date>\r\nTransfer-Encoding: chunked\r\n\r\n");

  std::string sizes;
  AppendChunkSize(sizes, 0x1a2b);
  AppendChunkSize(sizes, 7);
  EXPECT_EQ(sizes, "1a2b\r\n7\r\n");
}

TEST(ResponseHead, FieldsBeyondTheArenaBlockStillArrive) {
  RequestArena arena;
  Header fields;
  // 6000 bytes cannot fit the arena's 4096-byte block, so this field gets a block of its own from
  // Overflow.
  const std::string big(6000, 'v');
  fields.Add("X-Big", big);
  for (int i = 0; i < 50; ++i) fields.Add("X-" + std::to_string(i), std::to_string(i));
  std::string head;
  AppendWholeHead(head, arena, fields, {200, 11, true, false, ""}, "x", 1);
  EXPECT_NE(head.find("X-Big: " + big + "\r\n"), std::string::npos);
  EXPECT_NE(head.find("X-49: 49\r\n"), std::string::npos);
  // Allowed here because the response that used the arena ended with AppendWholeHead. Clearing the
  // string as well keeps the last check from finding the first head's field.
  arena.Reset();
  head.clear();
  AppendWholeHead(head, arena, fields, {200, 11, true, false, ""}, "x", 1);
  EXPECT_NE(head.find("X-49: 49\r\n"), std::string::npos);
}

}  // namespace
}  // namespace peldor::base::http::engine
