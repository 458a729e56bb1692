// The Encoder's output side: buffering, start and end tags with their namespace prefixes,
// indentation, and single tokens.
#include <tuple>

#include "base/gofmt/quote.h"
#include "torvane/dal25/xml/chars.h"
#include "torvane/dal25/xml/encoder.h"
#include "torvane/dal25/xml/escape.h"

namespace peldor::torvane::dal25::xml {
namespace {

using base::Error;

// The size at which the buffer is sent on. It is no upper limit, as one long string may carry the
// buffer well past it before the check.
constexpr std::size_t kBufferSize = 4096;
constexpr std::string_view kXmlURL = "http://www.w3.org/XML/1998/namespace";

// Whether angle brackets in a directive's text match, ignoring quoted parts and comments.
bool isValidDirective(std::string_view dir) {
  int depth = 0;
  char in_quote = 0;
  bool in_comment = false;
  for (std::size_t i = 0; i < dir.size(); ++i) {
    char c = dir[i];
    if (in_comment) {
      if (c == '>' && i >= 2 && dir.substr(i - 2, 3) == "-->") in_comment = false;
    } else if (in_quote != 0) {
      if (c == in_quote) in_quote = 0;
    } else if (c == '\'' || c == '"') {
      in_quote = c;
    } else if (c == '<') {
      if (i + 4 < dir.size() && dir.substr(i, 4) == "<!--") {
        in_comment = true;
      } else {
        ++depth;
      }
    } else if (c == '>') {
      // A ">" with no open "<" would end the directive early, so "a>b" is refused while "a <b> c"
      // passes.
      if (depth == 0) return false;
      --depth;
    }
  }
  // An unfinished quote or comment is refused as well, because it would swallow the ">" that
  // EncodeToken adds.
  return depth == 0 && in_quote == 0 && !in_comment;
}

}  // namespace

std::string UnsupportedTypeError::Error() const {
  return "xml: unsupported type: " + Type->String();
}

void Encoder::Indent(std::string prefix, std::string indent) {
  prefix_ = std::move(prefix);
  indent_ = std::move(indent);
}

void Encoder::Write(std::string_view s) {
  out_.append(s);
  MaybeFlush();
}

void Encoder::EscapeString(std::string_view s) {
  escapeText(out_, s, true);
  MaybeFlush();
}

// A failed write stays in write_err_, which the next Flush and every later write report.
void Encoder::MaybeFlush() {
  if (dest_ != nullptr && out_.size() >= kBufferSize) std::ignore = Flush();
}

// The first write error is kept for good: every later call returns it and sends nothing more. The
// buffer is cleared even when the write fails. Without a destination the text simply stays in
// out_.
Error Encoder::Flush() {
  if (write_err_) return write_err_;
  if (dest_ == nullptr || out_.empty()) return {};
  write_err_ = dest_->Write(out_);
  out_.clear();
  return write_err_;
}

Error Encoder::cachedWriteError() { return write_err_; }

Error Encoder::writeStart(const StartElement& start) {
  if (start.Name.Local.empty()) return Error::New("xml: start tag with no name");
  pushTag(start.Name);
  // Saves the number of live prefixes before any attribute can declare one, so that popPrefix on
  // the matching end tag drops exactly those this element added.
  prefixes_.push_back(declared_);
  writeIndent(1);
  WriteByte('<');
  out_.append(start.Name.Local);
  // Elements carry their namespace as a default declaration and never a prefix: name b in "urn:a"
  // becomes <b xmlns="urn:a">. It is repeated on nested elements, even when the parent has the
  // same one.
  if (!start.Name.Space.empty()) {
    out_.append(R"( xmlns=")");
    escapeText(out_, start.Name.Space, true);
    WriteByte('"');
  }
  for (const Attr& attr : start.Attr) {
    if (attr.Name.Local.empty()) continue;
    WriteByte(' ');
    if (!attr.Name.Space.empty()) {
      // The call may itself append a declaration to out_ before it returns the prefix. For
      // attribute k in a new namespace "w/ns" the tag receives xmlns:ns="w/ns" and then ns:k.
      out_.append(createAttrPrefix(attr.Name.Space));
      WriteByte(':');
    }
    out_.append(attr.Name.Local);
    out_.append(R"(=")");
    escapeText(out_, attr.Value, true);
    WriteByte('"');
  }
  WriteByte('>');
  MaybeFlush();
  return {};
}

Error Encoder::writeEnd(const Name& name) {
  if (name.Local.empty()) return Error::New("xml: end tag with no name");
  // An empty local name is the marker set by marshalInterface, so a hook cannot close an element
  // opened outside it.
  if (open_tags_ == 0 || tags_[open_tags_ - 1].Local.empty()) {
    return Error::New("xml: end tag </" + name.Local + "> without start tag");
  }
  const Name& top = tags_[open_tags_ - 1];
  if (top != name) {
    if (top.Local != name.Local) {
      return Error::New("xml: end tag </" + name.Local + "> does not match start tag <" +
                        top.Local + ">");
    }
    return Error::New("xml: end tag </" + name.Local + "> in namespace " + name.Space +
                      " does not match start tag <" + top.Local + "> in namespace " + top.Space);
  }
  // Only the count drops. The slot and its strings remain in tags_ for pushTag to fill again, so
  // open_tags_ gives the nesting depth and tags_.size() does not.
  --open_tags_;
  writeIndent(-1);
  out_.append("</");
  out_.append(name.Local);
  WriteByte('>');
  popPrefix();
  MaybeFlush();
  return {};
}

void Encoder::pushTag(const Name& name) {
  if (open_tags_ == tags_.size()) tags_.emplace_back();
  Name& slot = tags_[open_tags_++];
  slot.Space.assign(name.Space);
  slot.Local.assign(name.Local);
}

// Looks only at the first declared_ entries; those beyond are left over from closed elements.
const Encoder::PrefixDecl* Encoder::findPrefix(std::string_view prefix) const {
  for (std::size_t i = 0; i < declared_; ++i) {
    if (attrNS_[i].prefix == prefix) return &attrNS_[i];
  }
  return nullptr;
}

// The prefix for attributes in namespace `url`: the one already declared on an open element, or
// a new one made from the URL's last segment, declared right here in the start tag.
std::string_view Encoder::createAttrPrefix(std::string_view url) {
  for (std::size_t i = declared_; i > 0; --i) {
    if (attrNS_[i - 1].url == url) return attrNS_[i - 1].prefix;
  }
  if (url == kXmlURL) return "xml";

  // The candidate for the last URL is kept, which spares the work when the same namespace comes up
  // on one element after another.
  if (url != last_url_) {
    std::string_view candidate = url;
    while (!candidate.empty() && candidate.back() == '/') candidate.remove_suffix(1);
    if (std::size_t slash = candidate.rfind('/'); slash != std::string_view::npos) {
      candidate.remove_prefix(slash + 1);
    }
    // A URL without a usable last segment falls back to "_": "urn:p" has no slash and contains a
    // colon, which a prefix may not.
    if (candidate.empty() || !isName(candidate) || candidate.find(':') != std::string_view::npos) {
      candidate = "_";
    }
    // The XML standard reserves names that begin with "xml", so "xmlfoo" becomes "_xmlfoo".
    last_candidate_.assign(candidate.starts_with("xml") ? "_" : "");
    last_candidate_.append(candidate);
    last_url_.assign(url);
  }
  if (declared_ == attrNS_.size()) attrNS_.emplace_back();
  PrefixDecl& decl = attrNS_[declared_];
  decl.prefix.assign(last_candidate_);
  // The new slot lies at declared_, outside the range findPrefix searches, so the prefix cannot
  // clash with itself. If "ns" is taken, "ns_" and a number from seq_ are tried until one is free.
  if (findPrefix(decl.prefix) != nullptr) {
    for (++seq_;; ++seq_) {
      decl.prefix.assign(last_candidate_).append("_").append(std::to_string(seq_));
      if (findPrefix(decl.prefix) == nullptr) break;
    }
  }
  decl.url.assign(url);
  ++declared_;
  out_.append("xmlns:");
  out_.append(decl.prefix);
  out_.append(R"(=")");
  escapeText(out_, url, true);
  // The space after the quote separates the declaration from the attribute that writeStart adds
  // next.
  out_.append(R"(" )");
  return decl.prefix;
}

// Releases the prefixes declared on the element being closed.
void Encoder::popPrefix() {
  if (prefixes_.empty()) return;
  declared_ = prefixes_.back();
  prefixes_.pop_back();
}

// Starts a new line for a start tag (1), an end tag (-1) or a comment (0), and does nothing unless
// Indent set a prefix or an indent. With two spaces of indent, b inside a gives "<a>", then "
// <b></b>", then "</a>", each on its own line.
void Encoder::writeIndent(int depth_delta) {
  if (prefix_.empty() && indent_.empty()) return;
  if (depth_delta < 0) {
    --depth_;
    if (indented_in_) {
      // Nothing was written on lines of its own: the end tag follows its start tag.
      indented_in_ = false;
      return;
    }
    indented_in_ = false;
  }
  // The first call only sets the flag, so the output does not begin with a blank line.
  if (put_newline_) {
    WriteByte('\n');
  } else {
    put_newline_ = true;
  }
  out_.append(prefix_);
  for (int i = 0; i < depth_; ++i) out_.append(indent_);
  if (depth_delta > 0) {
    ++depth_;
    // Remembers that a start tag came last; if an end tag is next, it stays on the same line.
    indented_in_ = true;
  }
}

// Writes one token. Each branch tests its token before adding any of it, so a refused one leaves
// the output as it was. Text is sent on only when the buffer fills, so a caller with a destination
// must call Flush at the end.
Error Encoder::EncodeToken(const Token& token) {
  if (const auto* start = std::get_if<StartElement>(&token)) {
    if (Error err = writeStart(*start)) return err;
  } else if (const auto* end = std::get_if<EndElement>(&token)) {
    if (Error err = writeEnd(end->Name)) return err;
  } else if (const auto* text = std::get_if<CharData>(&token)) {
    escapeText(out_, text->Data.view(), false);
    MaybeFlush();
  } else if (const auto* comment = std::get_if<Comment>(&token)) {
    if (comment->Data.view().find("-->") != std::string_view::npos) {
      return Error::New("xml: EncodeToken of Comment containing --> marker");
    }
    out_.append("<!--");
    out_.append(comment->Data.view());
    Write("-->");
  } else if (const auto* pi = std::get_if<ProcInst>(&token)) {
    // Only the first token may be the XML declaration.
    if (pi->Target == "xml" && !out_.empty()) {
      return Error::New(
          "xml: EncodeToken of ProcInst xml target only valid for xml declaration, first token "
          "encoded");
    }
    if (!isNameString(pi->Target))
      return Error::New("xml: EncodeToken of ProcInst with invalid Target");
    // A "?>" inside the text would end the instruction there and turn the rest into document
    // content.
    if (pi->Inst.view().find("?>") != std::string_view::npos) {
      return Error::New("xml: EncodeToken of ProcInst containing ?> marker");
    }
    out_.append("<?");
    out_.append(pi->Target);
    if (!pi->Inst.view().empty()) {
      WriteByte(' ');
      out_.append(pi->Inst.view());
    }
    Write("?>");
  } else if (const auto* dir = std::get_if<Directive>(&token)) {
    if (!isValidDirective(dir->Data.view())) {
      return Error::New("xml: EncodeToken of Directive containing wrong < or > markers");
    }
    out_.append("<!");
    out_.append(dir->Data.view());
    Write(">");
  } else {
    return Error::New("xml: EncodeToken of invalid token type");
  }
  return cachedWriteError();
}

}  // namespace peldor::torvane::dal25::xml
