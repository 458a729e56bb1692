#include "base/json/parse.h"

#include <fmt/format.h>

#include <boost/json/basic_parser_impl.hpp>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/json/arena.h"
#include "base/json/node_stack.h"
#include "base/utf8/utf8.h"

namespace peldor::base::json {
namespace {

using boost::json::error_code;
using boost::json::string_view;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsAscii(std::string_view s) {
  // Eight bytes at a time: strings are mostly ASCII, and this test runs on every one.
  const char* p = s.data();
  std::size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if ((word & 0x8080808080808080ull) != 0) return false;
  }
  for (; n > 0; ++p, --n) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape starting at s[i], or -1.
int EscapeUnit(std::string_view s, size_t i) {
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int v = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    int h = HexValue(s[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// Boost.JSON refuses unpaired surrogate escapes, which Go reads as U+FFFD. Rewriting each such
// escape to "\ufffd" (the same length, so offsets in errors still match) and parsing again gives
// Go's reading. Returns false when nothing needed rewriting.
bool RewriteLoneSurrogates(std::string_view text, std::string& out) {
  bool in_string = false;
  bool changed = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!in_string) {
      if (c == '"') in_string = true;
      continue;
    }
    if (c == '"') {
      in_string = false;
      continue;
    }
    if (c != '\\') continue;
    int unit = EscapeUnit(text, i);
    if (unit < 0) {
      ++i;  // skip the escaped character
      continue;
    }
    bool lone = false;
    size_t len = 6;
    if (unit >= 0xD800 && unit < 0xDC00) {
      int next = EscapeUnit(text, i + 6);
      if (next >= 0xDC00 && next < 0xE000) {
        len = 12;  // a proper pair
      } else {
        lone = true;
      }
    } else if (unit >= 0xDC00 && unit < 0xE000) {
      lone = true;
    }
    if (lone) {
      if (!changed) out.assign(text);
      changed = true;
      out.replace(i, 6, "\\ufffd");
    }
    i += len - 1;
  }
  return changed;
}

}  // namespace

// Defined here, beside their only user, so that the parser's callbacks inline them.
Value::Rep Value::InArena(Kind kind, std::size_t size, const void* storage, detail::Arena* arena) {
  Rep rep;
  rep.head = Head(kind, kArena, size);
  rep.s.ref = {storage, arena};
  return rep;
}

Value::Rep Value::Plain(Kind kind, std::uint8_t flags) {
  Rep rep;
  rep.head = Head(kind, flags, 0);
  return rep;
}

// Lays a document out in its arena as Boost.JSON's parser reports it. The input is copied into
// the arena first, and the texts the parser finds whole in it (keys, strings without escapes,
// numbers) are referenced there; the others are copied in as they come. Each container's
// children wait on a stack (trivially copyable nodes, so the stacks grow by plain copies) until
// the container ends; then they are copied once into an array of the exact size in the arena.
class DocumentBuilder {
 public:
  static constexpr size_t max_object_size = std::numeric_limits<size_t>::max();
  static constexpr size_t max_array_size = std::numeric_limits<size_t>::max();
  static constexpr size_t max_key_size = std::numeric_limits<size_t>::max();
  static constexpr size_t max_string_size = std::numeric_limits<size_t>::max();

  // An open array or object; its children wait in items or members from `start` on.
  struct Frame {
    bool object;
    size_t start;
    std::string_view key;  // the key of the object member being read, in the arena
  };
  struct MemberRep {
    std::string_view key;
    Value::Rep value;
  };
  // The stacks, kept by each thread from one document to the next.
  struct Scratch {
    detail::NodeStack<Frame> frames;
    detail::NodeStack<Value::Rep> items;
    detail::NodeStack<MemberRep> members;
    std::string buf;

    // Keeps at most `keep_bytes` of each stack. By default a huge document's stacks are not kept
    // for the thread's life.
    void Clear(size_t keep_bytes = 1 << 20) {
      frames.Clear(keep_bytes);
      items.Clear(keep_bytes);
      members.Clear(keep_bytes);
      buf.clear();
      if (buf.capacity() > keep_bytes) buf = {};
    }
  };

  // `valid_utf8`: the parser refuses invalid UTF-8, so every text it reports is valid already.
  DocumentBuilder(detail::Arena* arena, Scratch& scratch, std::string_view input, bool valid_utf8)
      : arena_(arena), s_(scratch), input_(input), valid_utf8_(valid_utf8) {
    char* copy = arena_->AllocateArray<char>(input.size());
    if (!input.empty()) std::memcpy(copy, input.data(), input.size());
    copy_ = copy;
  }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }

  bool on_array_begin(error_code&) {
    s_.frames.Push(Frame{false, s_.items.Size(), {}});
    return true;
  }
  bool on_array_end(size_t, error_code&) {
    const size_t start = s_.frames.Back().start;
    s_.frames.Pop();
    const size_t n = s_.items.Size() - start;
    if (n == 0) return Add(Value::Kind::kArray, 0);
    Value* items = arena_->AllocateArray<Value>(n);
    for (size_t i = 0; i < n; ++i) new (&items[i]) Value(Value::Raw{}, s_.items.Data()[start + i]);
    s_.items.Cut(start);
    return AddInArena(Value::Kind::kArray, n, items);
  }
  bool on_object_begin(error_code&) {
    s_.frames.Push(Frame{true, s_.members.Size(), {}});
    return true;
  }
  bool on_object_end(size_t, error_code&) {
    const size_t start = s_.frames.Back().start;
    s_.frames.Pop();
    const size_t n = s_.members.Size() - start;
    if (n == 0) return Add(Value::Kind::kObject, 0);
    const MemberRep* first = s_.members.Data() + start;
    Value::Member* members = arena_->AllocateArray<Value::Member>(n);
    const size_t kept =
        HasRepeatedKey(first, n) ? Deduplicate(first, n, members) : Place(first, n, members);
    s_.members.Cut(start);
    return AddInArena(Value::Kind::kObject, kept, members);
  }

  bool on_string_part(string_view s, size_t, error_code&) {
    s_.buf.append(s.data(), s.size());
    return true;
  }
  bool on_string(string_view s, size_t, error_code&) {
    const std::string_view text = Store(s);
    return AddText(Value::Kind::kString, text);
  }
  bool on_key_part(string_view s, size_t, error_code&) {
    s_.buf.append(s.data(), s.size());
    return true;
  }
  bool on_key(string_view s, size_t, error_code&) {
    s_.frames.Back().key = Store(s);
    return true;
  }

  bool on_number_part(string_view s, error_code&) {
    s_.buf.append(s.data(), s.size());
    return true;
  }
  bool on_int64(int64_t, string_view s, error_code&) { return Number(s); }
  bool on_uint64(uint64_t, string_view s, error_code&) { return Number(s); }
  bool on_double(double, string_view s, error_code&) { return Number(s); }

  bool on_bool(bool b, error_code&) { return Add(Value::Kind::kBool, b ? Value::kTrue : 0); }
  bool on_null(error_code&) { return Add(Value::Kind::kNull, 0); }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

  // The document's top value, which takes the arena's reference when it has anything in it.
  Value TakeResult() {
    Value root(Value::Raw{}, root_);
    if ((root.flags() & Value::kArena) != 0) {
      root.head_ |= std::uint64_t{Value::kCounted} << 8;
    } else {
      arena_->Release();
    }
    arena_ = nullptr;
    return root;
  }

 private:
  static constexpr size_t kLinearUpTo = 16;

  bool AddText(Value::Kind kind, std::string_view text) {
    if (text.empty()) return Add(kind, 0);
    return AddInArena(kind, text.size(), text.data());
  }

  // The text (with the parts before it) in the arena; invalid UTF-8 reads as U+FFFD.
  std::string_view Store(string_view last) {
    std::string_view text(last.data(), last.size());
    if (s_.buf.empty()) {
      if (valid_utf8_ || IsAscii(text) || utf8::Valid(text)) return InCopy(text);
    } else {
      s_.buf.append(last.data(), last.size());
      text = s_.buf;
    }
    std::string sanitized;
    if (!valid_utf8_ && !IsAscii(text) && !utf8::Valid(text)) {
      sanitized = SanitizeUtf8(text);
      text = sanitized;
    }
    const std::string_view stored = Copy(text);
    s_.buf.clear();
    return stored;
  }

  bool Number(string_view last) {
    std::string_view text(last.data(), last.size());
    if (s_.buf.empty()) {
      text = InCopy(text);
    } else {
      s_.buf.append(last.data(), last.size());
      text = Copy(s_.buf);
      s_.buf.clear();
    }
    return AddInArena(Value::Kind::kNumber, text.size(), text.data());
  }

  // The same bytes in the arena's copy of the input when `text` lies in the input, else a copy.
  std::string_view InCopy(std::string_view text) {
    const auto offset = static_cast<std::size_t>(text.data() - input_.data());
    if (text.data() >= input_.data() && offset + text.size() <= input_.size()) {
      return {copy_ + offset, text.size()};
    }
    return Copy(text);
  }

  std::string_view Copy(std::string_view text) {
    char* copy = arena_->AllocateArray<char>(text.size());
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
  }

  // Adds a node to the open array or object, or as the top value: one that needs no storage, or
  // one whose storage (`size` bytes or children) is in the arena. Inlined into each of the parser's
  // callbacks, as the node makers are: it runs once per value of the document, and the node is
  // written where it waits rather than built and copied there, which would read it back whole
  // right after its parts were written (a stall).
  [[gnu::always_inline]] bool Add(Value::Kind kind, std::uint8_t flags) {
    *Slot() = Value::Plain(kind, flags);
    return true;
  }
  [[gnu::always_inline]] bool AddInArena(Value::Kind kind, size_t size, const void* storage) {
    *Slot() = Value::InArena(kind, size, storage, arena_);
    return true;
  }
  [[gnu::always_inline]] Value::Rep* Slot() {
    if (s_.frames.Empty()) return &root_;
    if (s_.frames.Back().object) {
      MemberRep& member = s_.members.Extend();
      member.key = s_.frames.Back().key;
      return &member.value;
    }
    return &s_.items.Extend();
  }

  static size_t Place(const MemberRep* first, size_t n, Value::Member* out) {
    for (size_t i = 0; i < n; ++i) {
      new (&out[i]) Value::Member(Key(Key::Borrowed{}, first[i].key), Value::Raw{}, first[i].value);
    }
    return n;
  }

  // Repeated keys are rare: testing for them leaves the members where they are, so only an object
  // that has one is built through Deduplicate.
  static bool HasRepeatedKey(const MemberRep* first, size_t n) {
    if (n <= kLinearUpTo) {
      for (size_t a = 1; a < n; ++a) {
        for (size_t b = 0; b < a; ++b) {
          if (first[a].key == first[b].key) return true;
        }
      }
      return false;
    }
    std::unordered_set<std::string_view> seen;
    seen.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      if (!seen.insert(first[i].key).second) return true;
    }
    return false;
  }

  // The members in order into `out`, where a repeated key keeps its first position and its last
  // value; answers how many were kept.
  static size_t Deduplicate(const MemberRep* first, size_t n, Value::Member* out) {
    std::vector<MemberRep> kept;
    kept.reserve(n);
    std::unordered_map<std::string_view, size_t> index;
    for (size_t i = 0; i < n; ++i) {
      auto [at, fresh] = index.emplace(first[i].key, kept.size());
      if (fresh) {
        kept.push_back(first[i]);
      } else {
        kept[at->second].value = first[i].value;
      }
    }
    return Place(kept.data(), kept.size(), out);
  }

  detail::Arena* arena_;
  Scratch& s_;
  const std::string_view input_;
  const char* copy_;  // the input's copy in the arena
  const bool valid_utf8_;
  Value::Rep root_;
};

namespace {

Error ParseError(std::string_view message, size_t offset) {
  return Error::New(fmt::format("json: {} at offset {}", message, offset));
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct ReleaseArena {
  void operator()(detail::Arena* arena) const { arena->Release(); }
};

}  // namespace

std::string SanitizeUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const utf8::DecodedRune d = utf8::DecodeRune(text.substr(i));
    const size_t n = d.Invalid() ? 0 : d.width;
    if (n == 0) {
      out.append(kReplacement);
      ++i;
    } else {
      out.append(text, i, n);
      i += n;
    }
  }
  return out;
}

namespace {

// One pass of Boost's parser over `input`: the document, or the error and where it stopped.
struct Pass {
  Value root;
  error_code ec;
  size_t n = 0;
};

thread_local DocumentBuilder::Scratch threadScratch;

Pass ParseOnce(std::string_view input, const ParseOptions& options, bool strict_utf8) {
  boost::json::parse_options po;
  po.max_depth = options.max_depth;
  po.allow_invalid_utf8 = !strict_utf8;
  DocumentBuilder::Scratch& scratch = threadScratch;
  scratch.Clear();
  // The input's copy and the nodes, which take a few times the room of the syntax around them;
  // the arena grows past its first block when that was not enough. Until the document's top
  // value takes it, nothing else refers to the arena.
  std::unique_ptr<detail::Arena, ReleaseArena> arena(detail::Arena::New(input.size() * 4 + 512));
  boost::json::basic_parser<DocumentBuilder> parser(po, arena.get(), scratch, input, strict_utf8);
  Pass pass;
  pass.n = parser.write_some(false, input.data(), input.size(), pass.ec);
  scratch.Clear();
  if (!pass.ec) {
    std::ignore = arena.release();  // the builder hands it to the top value
    pass.root = parser.handler().TakeResult();
  }
  return pass;
}

}  // namespace

void ReleaseThreadScratch() { threadScratch.Clear(0); }

Result<Value> Parse(std::string_view text, const ParseOptions& options, size_t* consumed) {
  if (options.max_size != 0 && text.size() > options.max_size) {
    return {{},
            Error::New(fmt::format("json: input of {} bytes is larger than the limit of {}",
                                   text.size(), options.max_size))};
  }
  // Documents are nearly always valid UTF-8 without lone surrogate escapes: the first pass lets
  // the parser check UTF-8 as it scans each text, so no text needs checking again. A document it
  // refuses that may still be one Go reads is read again the lenient way, lone surrogate escapes
  // rewritten and invalid bytes read as U+FFFD; a real error shows at the same offset either way.
  Pass pass = ParseOnce(text, options, true);
  if (pass.ec) {
    std::string rewritten;
    std::string_view input = text;
    const bool rewrote =
        input.find("\\u") != std::string_view::npos && RewriteLoneSurrogates(input, rewritten);
    if (rewrote) input = rewritten;
    if (rewrote || !IsAscii(input)) pass = ParseOnce(input, options, false);
  }
  if (pass.ec) {
    std::string message = pass.ec.message();
    if (pass.ec == boost::json::error::too_deep) message = "exceeded max depth";
    return {{}, ParseError(message, pass.n)};
  }
  // A rewritten input has the length and the white space of the text.
  size_t n = pass.n;
  while (n < text.size() && IsSpace(text[n])) ++n;
  if (!options.first_value && n < text.size()) {
    return {{}, ParseError("invalid character after top-level value", n)};
  }
  if (consumed != nullptr) *consumed = n;
  return {std::move(pass.root), {}};
}

}  // namespace peldor::base::json
