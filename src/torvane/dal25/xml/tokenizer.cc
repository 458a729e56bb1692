/*
 * Turns input bytes into XML tokens in three layers. getc delivers bytes from a document or a
 * reader, counts lines and offsets and records inner XML; rawToken builds one token from them as
 * written; Token adds name spaces, nesting checks and the repairs of non-strict mode. Text is
 * gathered in the shared buf_, so a byte token must be used or copied before the next one is read.
 * The first failure stays in err_ and stops further reading. Only one byte can be pushed back,
 * which limits how far the parsers look ahead.
 */
#include <algorithm>
#include <cstring>

#include "base/gofmt/quote.h"
#include "base/strings/strings.h"
#include "torvane/dal25/xml/chars.h"
#include "torvane/dal25/xml/decoder.h"
#include "torvane/dal25/xml/syntax_error.h"

namespace peldor::torvane::dal25::xml {
namespace {

namespace io = base::io;
using base::Error;
using base::Result;

constexpr std::size_t kChunkSize = 4096;
constexpr std::string_view kXmlURL = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsPrefix = "xmlns";
constexpr std::string_view kXmlPrefix = "xml";
// A reader that keeps returning nothing, and no error, is treated as broken after this many tries.
constexpr int kMaxEmptyReads = 100;

// Covers ASCII only. readName lets bytes from 0x80 up through, and isName judges the finished
// name.
bool isNameByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':' || c == '.' || c == '-';
}

bool isSpace(unsigned char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// The value of the pseudo-attribute `param` in the content of a processing instruction: the
// text between the quotes right after `param=`, or empty.
std::string procInst(std::string_view param, std::string_view s) {
  std::string key = std::string(param) + "=";
  std::size_t idx = s.find(key);
  if (idx == std::string_view::npos) return "";
  std::string_view v = s.substr(idx + key.size());
  if (v.empty() || (v[0] != '\'' && v[0] != '"')) return "";
  // For version="1.0" v begins at the opening quote, the same quote is found again at index 4, and
  // the three characters from index 1 give 1.0. A quote of the other kind does not end the value.
  std::size_t close = v.find(v[0], 1);
  if (close == std::string_view::npos) return "";
  return std::string(v.substr(1, close - 1));
}

// What is left of the input when a charset converter takes over: the bytes already buffered,
// then the reader they came from.
class RestReader final : public io::Reader {
 public:
  // tail is what gets read; owned_tail only keeps it alive and is null when the reader belongs to
  // the caller. Both are null when the input was a document in memory, and the input then ends
  // with head.
  RestReader(std::string head, io::Reader* tail, std::unique_ptr<io::Reader> owned_tail)
      : head_(std::move(head)), tail_(tail), owned_tail_(std::move(owned_tail)) {}

  Result<std::size_t> Read(std::span<char> buf) override {
    if (used_ < head_.size()) {
      // A read that starts in head returns bytes of head alone, even if buf has room for more; the
      // tail is first touched by a later call.
      std::size_t n = std::min(buf.size(), head_.size() - used_);
      std::memcpy(buf.data(), head_.data() + used_, n);
      used_ += n;
      return {n, {}};
    }
    if (tail_ == nullptr) return {0, io::Eof()};
    return tail_->Read(buf);
  }

 private:
  std::string head_;
  std::size_t used_ = 0;
  io::Reader* tail_;
  std::unique_ptr<io::Reader> owned_tail_;
};

const Error& errRawToken() {
  static const Error err = Error::New("xml: cannot use RawToken from UnmarshalXML method");
  return err;
}

}  // namespace

// Keeps pointers into document, not a copy, so its bytes must stay alive and unchanged while the
// decoder reads.
Decoder::Decoder(std::string_view document)
    : pos_(document.data()), end_(document.data() + document.size()) {}

// The reader is borrowed and must outlive its use here; its bytes arrive in chunks of kChunkSize.
Decoder::Decoder(io::Reader& input) : input_(&input), chunk_(new char[kChunkSize]) {}

Decoder::~Decoder() = default;

// ---- Bytes ----

bool Decoder::Refill() {
  if (input_ == nullptr) {
    err_ = io::Eof();
    return false;
  }
  for (int i = 0; i < kMaxEmptyReads; ++i) {
    auto [n, err] = input_->Read(std::span<char>(chunk_.get(), kChunkSize));
    if (n > 0) {
      // A failure that came with data is met again by the next read.
      pos_ = chunk_.get();
      end_ = pos_ + n;
      return true;
    }
    if (err) {
      err_ = err;
      return false;
    }
  }
  err_ = Error::New("multiple Read calls return no data or error");
  return false;
}

// Delivers the next byte, or false once err_ is set. A pushed-back byte comes first and is not
// recorded again, because saved_ got it on its first reading. Its line and offset are counted
// again, as ungetc took them back.
bool Decoder::getc(unsigned char& b) {
  if (err_) return false;
  if (next_byte_ >= 0) {
    b = static_cast<unsigned char>(next_byte_);
    next_byte_ = -1;
  } else {
    if (pos_ == end_ && !Refill()) return false;
    b = static_cast<unsigned char>(*pos_++);
    if (saving_) saved_.push_back(static_cast<char>(b));
  }
  if (b == '\n') ++line_;
  ++offset_;
  return true;
}

// For places where the input may not end, such as inside a tag. The plain end of input becomes a
// syntax error, while a reader's own failure is passed on unchanged.
bool Decoder::mustgetc(unsigned char& b) {
  if (getc(b)) return true;
  if (err_.Is(io::Eof())) err_ = syntaxError("unexpected EOF");
  return false;
}

// There is a single slot, so a second call before the next getc would lose a byte. saved_ still
// holds the byte that was pushed back.
void Decoder::ungetc(unsigned char b) {
  if (b == '\n') --line_;
  next_byte_ = b;
  --offset_;
}

// The end of input is no error here: it stays in err_ as plain Eof, and the caller's next mustgetc
// turns it into a syntax error.
void Decoder::space() {
  unsigned char b;
  while (getc(b)) {
    if (!isSpace(b)) {
      ungetc(b);
      return;
    }
  }
}

std::unique_ptr<io::Reader> Decoder::RestOfInput() {
  // Copied because these bytes may lie in chunk_, which the decoder fills anew once it reads from
  // the converter. A pushed-back byte would not be included; procInstToken calls this right after
  // reading "?>", when there is none.
  std::string head(pos_, static_cast<std::size_t>(end_ - pos_));
  pos_ = end_;
  return std::make_unique<RestReader>(std::move(head), input_, std::move(owned_input_));
}

void Decoder::switchToReader(std::unique_ptr<io::Reader> reader) {
  owned_input_ = std::move(reader);
  input_ = owned_input_.get();
  // A decoder made from a document in memory has no chunk yet.
  if (!chunk_) chunk_.reset(new char[kChunkSize]);
  // An empty range makes the next getc refill from the new reader.
  pos_ = end_ = nullptr;
}

Error Decoder::syntaxError(std::string msg) const { return NewSyntaxError(std::move(msg), line_); }

// ---- Tokens as written ----

Result<Token> Decoder::RawToken() {
  // Raw tokens do not pass through stk_, so a hook reading them could run past the end of its
  // element.
  if (unmarshal_depth_ > 0) return {{}, errRawToken()};
  return rawToken();
}

Result<Token> Decoder::rawToken() {
  if (err_) return {{}, err_};
  if (need_close_) {
    // The last element read closed itself; its end element comes before any further input.
    need_close_ = false;
    return {EndElement{to_close_}, {}};
  }
  unsigned char b;
  // Between tokens the end of input is legitimate and is returned as plain Eof; Token decides
  // whether an element was still open.
  if (!getc(b)) return {{}, err_};
  if (b != '<') {
    // The byte belongs to the text, so it goes back for text() to check and normalise along with
    // the rest.
    ungetc(b);
    if (!text(-1, false)) return {{}, err_};
    return {CharData{Bytes(buf_)}, {}};
  }
  if (!mustgetc(b)) return {{}, err_};
  switch (b) {
    case '/': {
      Name n;
      if (!nsname(n)) {
        // A missing name leaves err_ unset, while a failed read or an invalid name has already set
        // it; the more exact error is kept.
        if (!err_) err_ = syntaxError("expected element name after </");
        return {{}, err_};
      }
      space();
      if (!mustgetc(b)) return {{}, err_};
      if (b != '>') {
        err_ = syntaxError("invalid characters between </" + n.Local + " and >");
        return {{}, err_};
      }
      return {EndElement{std::move(n)}, {}};
    }
    case '?':
      return procInstToken();
    case '!':
      if (!mustgetc(b)) return {{}, err_};
      if (b == '-') return commentToken();
      if (b == '[') {
        for (char want : std::string_view("CDATA[")) {
          if (!mustgetc(b)) return {{}, err_};
          if (b != static_cast<unsigned char>(want)) {
            err_ = syntaxError("invalid <![ sequence");
            return {{}, err_};
          }
        }
        if (!text(-1, true)) return {{}, err_};
        return {CharData{Bytes(buf_)}, {}};
      }
      // The byte after "<!" is already consumed and cannot be found again in the input, so it is
      // passed along.
      return directiveToken(b);
    default:
      ungetc(b);
      return startElementToken();
  }
}

Result<Token> Decoder::procInstToken() {
  std::string target;
  if (!name(target)) {
    if (!err_) err_ = syntaxError("expected target name after <?");
    return {{}, err_};
  }
  space();
  // Safe to reuse only because name() has copied the target out of buf_.
  buf_.clear();
  unsigned char b0 = 0;
  unsigned char b;
  for (;;) {
    if (!mustgetc(b)) return {{}, err_};
    buf_.push_back(static_cast<char>(b));
    if (b0 == '?' && b == '>') break;
    b0 = b;
  }
  // Drops the closing "?>". Since b0 starts at zero, the loop cannot end before both bytes are in
  // buf_.
  buf_.resize(buf_.size() - 2);

  if (target == "xml") {
    std::string ver = procInst("version", buf_);
    if (!ver.empty() && ver != "1.0") {
      err_ = Error::New("xml: unsupported version " + base::gofmt::Quote(ver) +
                        "; only version 1.0 is supported");
      return {{}, err_};
    }
    std::string enc = procInst("encoding", buf_);
    // UTF-8, in either letter case, is read as it is. Any other declared encoding needs a
    // converter.
    if (!enc.empty() && !base::strings::EqualFold(enc, "utf-8")) {
      if (!CharsetReader) {
        err_ = Error::New("xml: encoding " + base::gofmt::Quote(enc) +
                          " declared but Decoder.CharsetReader is nil");
        return {{}, err_};
      }
      // The converter receives just the bytes after the declaration, with those already buffered
      // placed in front. A converter that returns neither reader nor error is turned into a
      // failure, since there would be nothing to read from.
      auto [reader, err] = CharsetReader(enc, RestOfInput());
      if (!err && !reader) err = Error::New("the converter gave no input");
      if (err) {
        err_ = Error::New("xml: opening charset " + base::gofmt::Quote(enc) + ": " + err.Text());
        return {{}, err_};
      }
      switchToReader(std::move(reader));
    }
  }
  return {ProcInst{std::move(target), Bytes(buf_)}, {}};
}

Result<Token> Decoder::commentToken() {
  unsigned char b;
  if (!mustgetc(b)) return {{}, err_};
  if (b != '-') {
    err_ = syntaxError("invalid sequence <!- not part of <!--");
    return {{}, err_};
  }
  buf_.clear();
  unsigned char b0 = 0;
  unsigned char b1 = 0;
  for (;;) {
    if (!mustgetc(b)) return {{}, err_};
    buf_.push_back(static_cast<char>(b));
    // b0 and b1 are the two bytes before b. "<!---->" gives an empty comment, as buf_ holds "-->"
    // and loses all three bytes below. "--->" fails, because a third "-" follows the pair where
    // ">" is required.
    if (b0 == '-' && b1 == '-') {
      if (b != '>') {
        err_ = syntaxError(R"(invalid sequence "--" not allowed in comments)");
        return {{}, err_};
      }
      break;
    }
    b0 = b1;
    b1 = b;
  }
  buf_.resize(buf_.size() - 3);
  return {Comment{Bytes(buf_)}, {}};
}

// "<!" and then anything but a comment or CDATA: a directive such as a document type
// declaration, kept as bytes. Quoted parts hide brackets; a comment inside is dropped.
Result<Token> Decoder::directiveToken(unsigned char first) {
  buf_.assign(1, static_cast<char>(first));
  unsigned char in_quote = 0;
  int depth = 0;
  unsigned char b;
  for (;;) {
    if (!mustgetc(b)) return {{}, err_};
    // In <!DOCTYPE a [<!ENTITY b "c>">]> the inner "<" raises depth to 1, the ">" in quotes is
    // ignored, the next one brings depth back to 0, and the last ends the directive without being
    // stored.
    if (in_quote == 0 && b == '>' && depth == 0) break;
    // A "<" that does not begin a comment makes the byte after it be handled afresh.
    bool handle = true;
    while (handle) {
      handle = false;
      buf_.push_back(static_cast<char>(b));
      if (b == in_quote) {
        in_quote = 0;
      } else if (in_quote != 0) {
        // Nothing is special inside quotes.
      } else if (b == '\'' || b == '"') {
        in_quote = b;
      } else if (b == '>') {
        --depth;
      } else if (b == '<') {
        static constexpr std::string_view kOpen = "!--";
        std::size_t matched = 0;
        for (; matched < kOpen.size(); ++matched) {
          if (!mustgetc(b)) return {{}, err_};
          if (b != static_cast<unsigned char>(kOpen[matched])) break;
        }
        if (matched < kOpen.size()) {
          // The bytes that matched before the mismatch were consumed without being stored, so they
          // are put back in order. The one that differed is in b and goes round the inner loop,
          // where it may itself be a quote or a bracket.
          buf_.append(kOpen.substr(0, matched));
          ++depth;
          handle = true;
          continue;
        }
        // Takes back the "<" stored above, as it turned out to open a comment.
        buf_.pop_back();
        unsigned char b0 = 0;
        unsigned char b1 = 0;
        for (;;) {
          if (!mustgetc(b)) return {{}, err_};
          if (b0 == '-' && b1 == '-' && b == '>') break;
          b0 = b1;
          b1 = b;
        }
      }
    }
  }
  return {Directive{Bytes(buf_)}, {}};
}

Result<Token> Decoder::startElementToken() {
  Name element;
  if (!nsname(element)) {
    if (!err_) err_ = syntaxError("expected element name after <");
    return {{}, err_};
  }
  std::vector<Attr> attrs;
  bool empty = false;
  unsigned char b;
  for (;;) {
    space();
    if (!mustgetc(b)) return {{}, err_};
    if (b == '/') {
      empty = true;
      if (!mustgetc(b)) return {{}, err_};
      if (b != '>') {
        err_ = syntaxError("expected /> in element");
        return {{}, err_};
      }
      break;
    }
    if (b == '>') break;
    ungetc(b);

    Attr a;
    if (!nsname(a.Name)) {
      if (!err_) err_ = syntaxError("expected attribute name in element");
      return {{}, err_};
    }
    space();
    if (!mustgetc(b)) return {{}, err_};
    if (b != '=') {
      if (Strict) {
        err_ = syntaxError("attribute name without = in element");
        return {{}, err_};
      }
      // In non-strict mode an attribute without "=" gets its own name as value: "<a checked>"
      // yields checked with the value checked. The byte that was not "=" belongs to whatever
      // follows.
      ungetc(b);
      a.Value = a.Name.Local;
    } else {
      space();
      if (!attrval(a.Value)) return {{}, err_};
    }
    attrs.push_back(std::move(a));
  }
  if (empty) {
    // "<a/>" yields two tokens: this start element now and, on the next call, an end element made
    // from to_close_. The name is copied here, before element is moved into the result.
    need_close_ = true;
    to_close_ = element;
  }
  return {StartElement{std::move(element), std::move(attrs)}, {}};
}

bool Decoder::attrval(std::string& value) {
  unsigned char b;
  if (!mustgetc(b)) return false;
  if (b == '"' || b == '\'') {
    if (!text(b, false)) return false;
    value.assign(buf_);
    return true;
  }
  if (Strict) {
    err_ = syntaxError("unquoted or missing attribute value in element");
    return false;
  }
  // A non-strict unquoted value runs to the first byte outside letters, digits, "_", ":" and "-".
  // In "<a b=c>" the ">" ends it and is pushed back for the tag loop.
  ungetc(b);
  buf_.clear();
  for (;;) {
    if (!mustgetc(b)) return false;
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
        b == ':' || b == '-') {
      buf_.push_back(static_cast<char>(b));
    } else {
      ungetc(b);
      break;
    }
  }
  value.assign(buf_);
  return true;
}

// Reads text into buf_: character data up to "<" or the end of input (quote < 0, !cdata), a
// quoted attribute value up to its closing quote, or a CDATA section up to "]]>".
bool Decoder::text(int quote, bool cdata) {
  // The two bytes before the current one, used to spot "]]>" and CR LF across iterations; zero
  // means that nothing before matters.
  unsigned char b0 = 0;
  unsigned char b1 = 0;
  std::size_t trunc = 0;
  buf_.clear();
  for (;;) {
    if (b1 != ']' && b1 != '\r') {
      // Most text is plain bytes: take a run of them at once. A run holds no "]", so no "]]>"
      // can end inside or right after it, and no CR, so no line end needs rewriting.
      std::size_t run = PlainRun(quote, cdata);
      if (run > 0) {
        b0 = b1 = 0;
        continue;
      }
    }
    unsigned char b;
    if (!getc(b)) {
      if (cdata) {
        if (err_.Is(io::Eof())) err_ = syntaxError("unexpected EOF in CDATA section");
        return false;
      }
      // Text may end with the input: what was gathered is returned as a token and err_ surfaces on
      // the next read. A quoted value cut short also gets here, and the tag loop's next mustgetc
      // reports it.
      break;
    }
    if (b0 == ']' && b1 == ']' && b == '>') {
      if (cdata) {
        // Both "]" are already in buf_ by the time ">" arrives, so they are cut off after the
        // loop.
        trunc = 2;
        break;
      }
      err_ = syntaxError("unescaped ]]> not in CDATA section");
      return false;
    }
    if (b == '<' && !cdata) {
      if (quote >= 0) {
        err_ = syntaxError("unescaped < inside quoted string");
        return false;
      }
      ungetc('<');
      break;
    }
    // The closing quote is consumed but not stored; the other kind of quote is ordinary text.
    if (quote >= 0 && b == quote) break;
    if (b == '&' && !cdata) {
      if (!entityRef()) return false;
      // Replacement text must not combine with its neighbours, so "]]&gt;" is not taken for "]]>".
      b0 = b1 = 0;
      continue;
    }
    // Line ends are normalised: CR LF and a lone CR both become LF.
    if (b == '\r') {
      buf_.push_back('\n');
    } else if (!(b1 == '\r' && b == '\n')) {
      buf_.push_back(static_cast<char>(b));
    }
    b0 = b1;
    b1 = b;
  }
  buf_.resize(buf_.size() - trunc);
  return checkText();
}

// Appends to buf_ the bytes from the current position on that need no attention in text (no
// "<", "&", "]", CR or closing quote) and consumes them; returns how many.
std::size_t Decoder::PlainRun(int quote, bool cdata) {
  // The scan works directly on the buffered bytes, so a pushed-back byte has to go through getc
  // first or it would be passed over.
  if (next_byte_ >= 0 || err_) return 0;
  const char* start = pos_;
  const char* p = pos_;
  for (; p != end_; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == ']' || c == '\r' || (quote >= 0 && c == quote) || (!cdata && (c == '<' || c == '&'))) {
      break;
    }
  }
  std::size_t n = static_cast<std::size_t>(p - start);
  if (n == 0) return 0;
  buf_.append(start, n);
  // From here on the bookkeeping of getc is repeated for the whole run: recording, lines, offset
  // and position. A change to one must be made in the other.
  if (saving_) saved_.append(start, n);
  line_ += static_cast<int>(std::count(start, p, '\n'));
  offset_ += static_cast<std::int64_t>(n);
  pos_ = p;
  return n;
}

// After "&": replaces a character or entity reference in buf_ by its text. An unresolved one
// stays as written in non-strict mode and fails in strict mode.
bool Decoder::entityRef() {
  // Marks where the "&" goes. The reference is gathered in buf_ as written, so it can be cut back
  // to here, left in place, or quoted in the error.
  std::size_t before = buf_.size();
  buf_.push_back('&');
  std::string replacement;
  bool resolved = false;
  unsigned char b;
  if (!mustgetc(b)) return false;
  if (b == '#') {
    buf_.push_back('#');
    if (!mustgetc(b)) return false;
    int base = 10;
    if (b == 'x') {
      base = 16;
      buf_.push_back('x');
      if (!mustgetc(b)) return false;
    }
    std::size_t start = buf_.size();
    while ((b >= '0' && b <= '9') ||
           (base == 16 && ((b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F')))) {
      buf_.push_back(static_cast<char>(b));
      if (!mustgetc(b)) return false;
    }
    if (b != ';') {
      ungetc(b);
    } else {
      // This view points into buf_, so the digits are evaluated before the ";" is appended, which
      // could move the storage.
      std::string_view digits = std::string_view(buf_).substr(start);
      char32_t code = 0;
      bool in_range = !digits.empty();
      for (char d : digits) {
        int v = d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10;
        // For "&#x41;" code goes from 0 to 4 to 4 * 16 + 1 = 65, the letter A. Stopping as soon as
        // code passes 0x10FFFF also keeps the next multiplication from overflowing, however many
        // digits follow.
        code = code * static_cast<char32_t>(base) + static_cast<char32_t>(v);
        if (code > 0x10FFFF) {
          in_range = false;
          break;
        }
      }
      if (in_range) {
        base::gofmt::AppendRune(replacement, code);
        resolved = true;
      }
      buf_.push_back(';');
    }
  } else {
    ungetc(b);
    // False without an error means that no name starts here, as in "&;"; the reference then stays
    // unresolved.
    if (!readName() && err_) return false;
    if (!mustgetc(b)) return false;
    if (b != ';') {
      ungetc(b);
    } else {
      std::string_view ref = std::string_view(buf_).substr(before + 1);
      if (isName(ref)) {
        const auto& predefined = entity();
        // Predefined entities are looked up first, so an entry in Entity cannot redefine one of
        // them.
        if (auto it = predefined.find(ref); it != predefined.end()) {
          base::gofmt::AppendRune(replacement, it->second);
          resolved = true;
        } else if (Entity != nullptr) {
          if (auto e = Entity->find(ref); e != Entity->end()) {
            replacement = e->second;
            resolved = true;
          }
        }
      }
      buf_.push_back(';');
    }
  }
  if (resolved) {
    buf_.resize(before);
    // The replacement is not scanned again: a "<" or "&" that it contains is plain text and starts
    // no markup.
    buf_.append(replacement);
    return true;
  }
  if (!Strict) return true;
  std::string ref = buf_.substr(before);
  // The "&" is in buf_, so ref is not empty. "&foo" followed by a space is reported as "&foo (no
  // semicolon)".
  if (ref.back() != ';') ref += " (no semicolon)";
  err_ = syntaxError("invalid character entity " + ref);
  return false;
}

// Every character of buf_ must be valid UTF-8 and inside the XML character range.
bool Decoder::checkText() {
  std::string_view rest = buf_;
  while (!rest.empty()) {
    unsigned char c = static_cast<unsigned char>(rest.front());
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        err_ = syntaxError("illegal character code " + base::gofmt::FormatU(c));
        return false;
      }
      rest.remove_prefix(1);
      continue;
    }
    auto [r, width] = base::gofmt::DecodeRune(rest);
    // The width tells a decoding failure from U+FFFD written out in the document, which takes
    // three bytes and is accepted.
    if (r == 0xFFFD && width == 1) {
      err_ = syntaxError("invalid UTF-8");
      return false;
    }
    if (!isInCharacterRange(r)) {
      err_ = syntaxError("illegal character code " + base::gofmt::FormatU(r));
      return false;
    }
    rest.remove_prefix(static_cast<std::size_t>(width));
  }
  return true;
}

// Appends a run of name bytes to buf_; false (with the byte pushed back) when none starts here.
bool Decoder::readName() {
  unsigned char b;
  if (!mustgetc(b)) return false;
  // A byte from 0x80 up may be part of a multi-byte character, so it is collected here and left
  // for isName to judge.
  if (b < 0x80 && !isNameByte(b)) {
    ungetc(b);
    return false;
  }
  buf_.push_back(static_cast<char>(b));
  for (;;) {
    if (!mustgetc(b)) return false;
    if (b < 0x80 && !isNameByte(b)) {
      ungetc(b);
      return true;
    }
    buf_.push_back(static_cast<char>(b));
  }
}

// Overwrites buf_, so a caller must have copied out what it still needs. False with err_ unset
// means that no name begins here, and the caller then supplies the message that fits.
bool Decoder::name(std::string& s) {
  buf_.clear();
  if (!readName()) return false;
  if (!isName(buf_)) {
    err_ = syntaxError("invalid XML name: " + buf_);
    return false;
  }
  s.assign(buf_);
  return true;
}

// Splits at the first colon: "x:item" gives Space "x" and Local "item". Space holds the prefix as
// written until Token has translate replace it by the bound URL.
bool Decoder::nsname(Name& n) {
  std::string s;
  if (!name(s)) return false;
  std::size_t colon = s.find(':');
  if (colon == std::string::npos) {
    n.Local = std::move(s);
  } else {
    n.Space = s.substr(0, colon);
    n.Local = s.substr(colon + 1);
  }
  return true;
}

// ---- Namespaces and nesting ----

Result<Token> Decoder::Token() {
  // The marker set by pushEOF has surfaced, so the hook's element is over. err_ is left unset, and
  // reading goes on once popEOF removes the marker.
  if (!stk_.empty() && stk_.back().kind == StackKind::kEof) return {{}, io::Eof()};
  xml::Token t;
  if (!std::holds_alternative<std::monostate>(next_token_)) {
    t = std::move(next_token_);
    next_token_ = std::monostate{};
  } else {
    auto [raw, err] = rawToken();
    if (err) {
      // Plain Eof passes through when no element is open, as the document is then complete.
      if (err.Is(io::Eof()) && !stk_.empty() && stk_.back().kind != StackKind::kEof) {
        // The input ended inside an element: that is what every later call reports too.
        err_ = syntaxError("unexpected EOF");
        err = err_;
      }
      return {{}, err};
    }
    t = std::move(raw);
  }
  if (!Strict) {
    EndElement close;
    if (autoClose(t, close)) {
      // If "br" is in AutoClose, "<br>x" gives the start, a made-up end and then the text. The
      // text token waits here unprocessed and is checked again on the next call, so it can close
      // several elements in turn. Its bytes in buf_ survive because that call reads no new token
      // first.
      next_token_ = std::move(t);
      t = std::move(close);
    }
  }
  if (auto* start = std::get_if<StartElement>(&t)) {
    for (const Attr& a : start->Attr) {
      if (a.Name.Space == kXmlnsPrefix) {
        // The old binding is copied to stk_ before the new one overwrites it. All declarations of
        // the tag are entered before any name is translated, because a prefix may be used ahead of
        // its declaration in the same tag.
        auto it = ns_.find(a.Name.Local);
        pushNs(a.Name.Local, it == ns_.end() ? nullptr : &it->second);
        ns_[a.Name.Local] = a.Value;
      }
      if (a.Name.Space.empty() && a.Name.Local == kXmlnsPrefix) {
        auto it = ns_.find("");
        pushNs("", it == ns_.end() ? nullptr : &it->second);
        ns_[""] = a.Value;
      }
    }
    translate(start->Name, true);
    for (Attr& a : start->Attr) translate(a.Name, false);
    // Pushed after the bindings and with its name translated: pushEOF and popElement rely on the
    // bindings lying below, and popElement compares translated names.
    pushElement(start->Name);
  } else if (auto* end = std::get_if<EndElement>(&t)) {
    // Must come before popElement, which drops the bindings that the element's own prefix may
    // depend on.
    translate(end->Name, true);
    if (!popElement(*end)) return {{}, err_};
  }
  return {std::move(t), {}};
}

// An attribute without a prefix has no name space, whereas an element without one takes the
// default binding or, failing that, DefaultSpace. A prefix with no binding is left as written.
void Decoder::translate(Name& n, bool is_element_name) const {
  if (n.Space == kXmlnsPrefix) return;
  if (n.Space.empty() && !is_element_name) return;
  if (n.Space == kXmlPrefix) {
    n.Space = kXmlURL;
  } else if (n.Space.empty() && n.Local == kXmlnsPrefix) {
    return;
  }
  if (auto it = ns_.find(n.Space); it != ns_.end()) {
    n.Space = it->second;
  } else if (n.Space.empty()) {
    n.Space = DefaultSpace;
  }
}

void Decoder::pushElement(const Name& n) { stk_.push_back({StackKind::kStart, n, false}); }

// Saves the binding `local` had (`url`, or none) so that closing the element restores it.
void Decoder::pushNs(const std::string& local, const std::string* url) {
  // The entry's name is used as storage: Space keeps the old URL and Local the prefix. The flag
  // tells a binding to an empty URL from no binding at all.
  stk_.push_back({StackKind::kNs, Name{url ? *url : std::string(), local}, url != nullptr});
}

bool Decoder::popElement(EndElement& t) {
  if (stk_.empty() || stk_.back().kind != StackKind::kStart) {
    err_ = syntaxError("unexpected end element </" + t.Name.Local + ">");
    return false;
  }
  Name open = std::move(stk_.back().name);
  stk_.pop_back();
  bool recovered = false;
  if (open.Local != t.Name.Local) {
    // Without Strict, "<a><b></a>" yields the end of b here and the end of a from to_close_ on the
    // next call. An end tag that matches no open element closes them one by one and then fails on
    // the empty stack.
    if (Strict) {
      err_ = syntaxError("element <" + open.Local + "> closed by </" + t.Name.Local + ">");
      return false;
    }
    // The end tag closes the open element, and is read again for the element around it.
    need_close_ = true;
    to_close_ = t.Name;
    t.Name = open;
    recovered = true;
  }
  // A recovered end tag has just taken the open element's name, so there is nothing left to
  // compare.
  if (!recovered && open.Space != t.Name.Space) {
    err_ = syntaxError("element <" + open.Local + "> in space " + open.Space + " closed by </" +
                       t.Name.Local + "> in space " + t.Name.Space);
    return false;
  }
  // Undo the namespace bindings the element made.
  while (!stk_.empty() && stk_.back().kind == StackKind::kNs) {
    // Undone last first, so a prefix bound twice in one tag gets back the value it had before the
    // tag.
    StackEntry& e = stk_.back();
    if (e.ok) {
      ns_[e.name.Local] = std::move(e.name.Space);
    } else {
      ns_.erase(e.name.Local);
    }
    stk_.pop_back();
  }
  return true;
}

bool Decoder::autoClose(const xml::Token& t, EndElement& close) const {
  // Only the innermost open element is considered; one further out gets its turn after this one is
  // closed.
  if (stk_.empty() || stk_.back().kind != StackKind::kStart) return false;
  std::string open = base::strings::ToLowerAscii(stk_.back().name.Local);
  for (const std::string& s : AutoClose) {
    if (base::strings::ToLowerAscii(s) != open) continue;
    const auto* end = std::get_if<EndElement>(&t);
    if (end != nullptr && end->Name.Local == open) return false;
    close = EndElement{stk_.back().name};
    return true;
  }
  return false;
}

}  // namespace peldor::torvane::dal25::xml
