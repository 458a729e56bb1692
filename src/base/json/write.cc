#include "base/json/write.h"

#include <algorithm>
#include <cstring>

#include "base/json/escape.h"

namespace peldor::base::json {
namespace {

// Writes through a cursor into the string `out` from `at` on, which it sizes ahead of the text and
// cuts to the text's length at the end; the string's own appends would check and update its length
// at every character.
class Writer {
 public:
  Writer(std::string& out, size_t at, const WriteOptions& options)
      : out_(out),
        used_(at),
        escape_html_(options.escape_html),
        escape_mask_(EscapeMask(options.escape_html)) {}

  // The string cut to what was written.
  void Finish() { out_.resize(used_); }

  void Write(const Value& v) {
    switch (v.kind()) {
      case Value::Kind::kNull:
        Put("null");
        return;
      case Value::Kind::kBool:
        Put(v.AsBool() ? std::string_view("true") : std::string_view("false"));
        return;
      case Value::Kind::kNumber:
        Put(v.text());
        return;
      case Value::Kind::kString:
        Quoted(v.text());
        return;
      case Value::Kind::kArray: {
        Put('[');
        bool first = true;
        for (const Value& item : v.items()) {
          if (!first) Put(',');
          first = false;
          Write(item);
        }
        Put(']');
        return;
      }
      case Value::Kind::kObject: {
        Put('{');
        bool first = true;
        for (const auto& [key, member] : v.members()) {
          if (!first) Put(',');
          first = false;
          Key(key);
          Write(member);
        }
        Put('}');
        return;
      }
    }
  }

 private:
  void Room(size_t n) {
    if (out_.size() - used_ < n) [[unlikely]]
      Grow(n);
  }
  // The bytes past what was written are left as they are: they are written before they are read.
  [[gnu::noinline]] void Grow(size_t n) {
    out_.resize_and_overwrite(std::max({out_.size() * 2, used_ + n, kFirstSize}),
                              [](char*, size_t size) { return size; });
  }
  void Put(char c) {
    Room(1);
    out_[used_++] = c;
  }
  void Put(std::string_view text) {
    Room(text.size());
    std::memcpy(out_.data() + used_, text.data(), text.size());
    used_ += text.size();
  }
  // `text` between quotes, then `tail` unless it is 0; false, with nothing kept, when a byte of
  // `text` needs an escape.
  bool PlainQuoted(std::string_view text, char tail) {
    Room(text.size() + 3);
    char* p = out_.data() + used_;
    *p++ = '"';
    for (char c : text) {
      if ((kEscapeClass[static_cast<unsigned char>(c)] & escape_mask_) != 0) return false;
      *p++ = c;
    }
    *p++ = '"';
    if (tail != 0) *p++ = tail;
    used_ = static_cast<size_t>(p - out_.data());
    return true;
  }
  void Quoted(std::string_view text) {
    if (PlainQuoted(text, 0)) return;
    scratch_.clear();
    AppendQuoted(scratch_, text, escape_html_);
    Put(scratch_);
  }
  // A member's key and the colon after it.
  void Key(std::string_view key) {
    if (PlainQuoted(key, ':')) return;
    Quoted(key);
    Put(':');
  }

  static constexpr size_t kFirstSize = 256;

  std::string& out_;
  size_t used_;
  const bool escape_html_;
  const std::uint8_t escape_mask_;
  std::string scratch_;  // the escaped form of a string that needs escapes
};

}  // namespace

void AppendValue(std::string& out, const Value& v, const WriteOptions& options) {
  Writer writer(out, out.size(), options);
  writer.Write(v);
  writer.Finish();
}

std::string Write(const Value& v, const WriteOptions& options) {
  std::string out;
  AppendValue(out, v, options);
  return out;
}

}  // namespace peldor::base::json
