#include "base/json/parse.h"

#include <fmt/format.h>

#include <boost/json/basic_parser_impl.hpp>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/utf8/utf8.h"

namespace peldor::base::json {
namespace {

using boost::json::error_code;
using boost::json::string_view;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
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
// escape to "\ufffd" (the same length, so offsets in errors still match) before parsing gives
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

class Handler {
 public:
  static constexpr size_t max_object_size = std::numeric_limits<size_t>::max();
  static constexpr size_t max_array_size = std::numeric_limits<size_t>::max();
  static constexpr size_t max_key_size = std::numeric_limits<size_t>::max();
  static constexpr size_t max_string_size = std::numeric_limits<size_t>::max();

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }

  bool on_array_begin(error_code&) {
    frames_.push_back(Frame{false, items_.size(), {}});
    return true;
  }
  bool on_array_end(size_t, error_code&) {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    auto first = items_.begin() + static_cast<std::ptrdiff_t>(frame.start);
    Value array = Value::Array(
        std::vector<Value>(std::make_move_iterator(first), std::make_move_iterator(items_.end())));
    items_.erase(first, items_.end());
    Add(std::move(array));
    return true;
  }
  bool on_object_begin(error_code&) {
    frames_.push_back(Frame{true, members_.size(), {}});
    return true;
  }
  bool on_object_end(size_t, error_code&) {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    auto first = members_.begin() + static_cast<std::ptrdiff_t>(frame.start);
    Value object =
        Value::Object(HasRepeatedKey(first, members_.end())
                          ? Deduplicate(first, members_.end())
                          : std::vector<Value::Member>(std::make_move_iterator(first),
                                                       std::make_move_iterator(members_.end())));
    members_.erase(first, members_.end());
    Add(std::move(object));
    return true;
  }

  bool on_string_part(string_view s, size_t, error_code&) {
    buf_.append(s.data(), s.size());
    return true;
  }
  bool on_string(string_view s, size_t, error_code&) {
    Add(Value::String(Take(s)));
    return true;
  }
  bool on_key_part(string_view s, size_t, error_code&) {
    buf_.append(s.data(), s.size());
    return true;
  }
  bool on_key(string_view s, size_t, error_code&) {
    frames_.back().key = Take(s);
    return true;
  }

  bool on_number_part(string_view s, error_code&) {
    buf_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(int64_t, string_view s, error_code&) { return Number(s); }
  bool on_uint64(uint64_t, string_view s, error_code&) { return Number(s); }
  bool on_double(double, string_view s, error_code&) { return Number(s); }

  bool on_bool(bool b, error_code&) {
    Add(Value::Bool(b));
    return true;
  }
  bool on_null(error_code&) {
    Add(Value());
    return true;
  }
  bool on_comment_part(string_view, error_code&) { return true; }
  bool on_comment(string_view, error_code&) { return true; }

  Value TakeResult() { return std::move(result_); }

 private:
  // An open array or object; its children wait in items_ or members_ from `start` on, so each
  // container is built once at its exact size.
  struct Frame {
    bool object;
    size_t start;
    std::string key;  // the key of the object member being read
  };
  static constexpr size_t kLinearUpTo = 16;

  // Repeated keys are rare: testing for them leaves the members where they are, so only an object
  // that has one is built through Deduplicate.
  static bool HasRepeatedKey(std::vector<Value::Member>::iterator first,
                             std::vector<Value::Member>::iterator last) {
    size_t n = static_cast<size_t>(last - first);
    if (n <= kLinearUpTo) {
      for (auto a = first; a != last; ++a) {
        for (auto b = first; b != a; ++b) {
          if (a->first == b->first) return true;
        }
      }
      return false;
    }
    std::unordered_set<std::string_view> seen;
    seen.reserve(n);
    for (auto it = first; it != last; ++it) {
      if (!seen.insert(it->first).second) return true;
    }
    return false;
  }

  // The members in order, where a repeated key keeps its first position and its last value.
  static std::vector<Value::Member> Deduplicate(std::vector<Value::Member>::iterator first,
                                                std::vector<Value::Member>::iterator last) {
    std::vector<Value::Member> out;
    out.reserve(static_cast<size_t>(last - first));
    // Keys of `out` are viewed in place: its storage is reserved, so they never move.
    std::unordered_map<std::string_view, size_t> index;
    bool large = static_cast<size_t>(last - first) > kLinearUpTo;
    for (auto it = first; it != last; ++it) {
      if (large) {
        auto found = index.find(it->first);
        if (found != index.end()) {
          out[found->second].second = std::move(it->second);
          continue;
        }
        out.push_back(std::move(*it));
        index.emplace(out.back().first, out.size() - 1);
      } else {
        Value::Member* existing = nullptr;
        for (Value::Member& m : out) {
          if (m.first == it->first) existing = &m;
        }
        if (existing != nullptr) {
          existing->second = std::move(it->second);
        } else {
          out.push_back(std::move(*it));
        }
      }
    }
    return out;
  }

  std::string Take(string_view last) {
    std::string text;
    if (buf_.empty()) {
      std::string_view sv(last.data(), last.size());
      text = IsAscii(sv) ? std::string(sv) : SanitizeUtf8(sv);
    } else {
      buf_.append(last.data(), last.size());
      text = IsAscii(buf_) ? std::move(buf_) : SanitizeUtf8(buf_);
      buf_.clear();
    }
    return text;
  }

  bool Number(string_view last) {
    std::string text;
    if (buf_.empty()) {
      text.assign(last.data(), last.size());
    } else {
      buf_.append(last.data(), last.size());
      text = std::move(buf_);
      buf_.clear();
    }
    Add(Value::Number(std::move(text)));
    return true;
  }

  void Add(Value v) {
    if (frames_.empty()) {
      result_ = std::move(v);
    } else if (frames_.back().object) {
      members_.emplace_back(std::move(frames_.back().key), std::move(v));
    } else {
      items_.push_back(std::move(v));
    }
  }

  std::vector<Frame> frames_;
  std::vector<Value> items_;
  std::vector<Value::Member> members_;
  std::string buf_;
  Value result_;
};

Error ParseError(std::string_view message, size_t offset) {
  return Error::New(fmt::format("json: {} at offset {}", message, offset));
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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

Result<Value> Parse(std::string_view text, const ParseOptions& options, size_t* consumed) {
  if (options.max_size != 0 && text.size() > options.max_size) {
    return {{},
            Error::New(fmt::format("json: input of {} bytes is larger than the limit of {}",
                                   text.size(), options.max_size))};
  }
  std::string rewritten;
  std::string_view input = text;
  if (input.find("\\u") != std::string_view::npos && RewriteLoneSurrogates(input, rewritten)) {
    input = rewritten;
  }
  boost::json::parse_options po;
  po.max_depth = options.max_depth;
  po.allow_invalid_utf8 = true;
  boost::json::basic_parser<Handler> parser(po);
  error_code ec;
  size_t n = parser.write_some(false, input.data(), input.size(), ec);
  if (ec) {
    std::string message = ec.message();
    if (ec == boost::json::error::too_deep) message = "exceeded max depth";
    return {{}, ParseError(message, n)};
  }
  while (n < input.size() && IsSpace(input[n])) ++n;
  if (!options.first_value && n < input.size()) {
    return {{}, ParseError("invalid character after top-level value", n)};
  }
  if (consumed != nullptr) *consumed = n;
  return {parser.handler().TakeResult(), {}};
}

}  // namespace peldor::base::json
