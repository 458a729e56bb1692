// The XML reader of the management web-services client: a tokenizer over a byte stream that
// resolves namespace prefixes and checks that elements nest.
//
// It follows XML 1.0 and Namespaces in XML 1.0 with these decisions: a document type declaration
// is an opaque Directive that declares nothing (no DTD is read, no entity is declared, no file or
// network is opened); only the five predefined entities, character references and the names in
// Entity are replaced; input is UTF-8 unless CharsetReader converts it; attribute names are not
// checked for uniqueness and attribute values are not normalised; a prefix that was never
// declared stays as the namespace. Strict by default; non-strict mode accepts common HTML-style
// faults (see Strict).
//
// Errors are SyntaxError payloads with their line, except the three XML-declaration failures,
// which are plain. The first error is sticky: every later call returns it. The end of the input
// outside any element is base::io::Eof(), not an error.
//
// A Decoder belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/io/io.h"
#include "base/reflect/type.h"
#include "base/reflect/value.h"
#include "torvane/dal25/xml/entity.h"
#include "torvane/dal25/xml/token.h"

namespace peldor::torvane::dal25::xml {

struct typeInfo;
struct UnmarshalerOps;

// Given a charset name and the rest of the input, a reader that yields that input as UTF-8.
using CharsetReaderFunc = std::function<base::Result<std::unique_ptr<base::io::Reader>>(
    std::string_view charset, std::unique_ptr<base::io::Reader> input)>;

// The type registered under a type attribute's name, or nullptr when there is none.
using TypeFunc = std::function<const base::reflect::Type*(std::string_view name)>;

class Decoder {
 public:
  // Reads `document`, which must outlive the decoder.
  explicit Decoder(std::string_view document);
  // Reads `input` through a buffer of its own; `input` must outlive the decoder.
  explicit Decoder(base::io::Reader& input);
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder();

  // Strict parsing. When false: elements named in AutoClose close themselves, an end tag with
  // another name closes the open element, an attribute without "=" takes its own name as value,
  // attribute values may be unquoted, and an unresolved entity reference stays as written.
  bool Strict = true;
  std::vector<std::string> AutoClose;
  // Further entities by name; must outlive the decoder.
  const EntityMap* Entity = nullptr;
  CharsetReaderFunc CharsetReader;
  // The namespace of unprefixed element names when no default namespace is declared.
  std::string DefaultSpace;
  // The type lookup for type attributes (decoding of records).
  xml::TypeFunc TypeFunc;

  // The next token with namespaces translated and nesting enforced.
  base::Result<xml::Token> Token();
  // The next token as written: no translation, nesting check or auto-closing. Refused while a
  // decoding hook runs.
  base::Result<xml::Token> RawToken();
  // Bytes consumed so far.
  std::int64_t InputOffset() const { return offset_; }

  // How deeply elements may nest inside the one being decoded before decoding fails.
  int MaxDepth = 1000;

  // Decodes the next element into `target`, the object to fill (Value::Of(record)); an empty
  // Value fails with "non-pointer passed to Unmarshal" before any token is read. Tokens before
  // the element (text, comments, ...) are skipped; the end of input before it is io::Eof().
  base::Error Decode(base::reflect::Value target) { return DecodeElement(target, nullptr); }
  // As Decode, for a caller that has read the element's start itself (`start`, or none).
  base::Error DecodeElement(base::reflect::Value target, const StartElement* start);
  template <class T>
  base::Error Decode(T* target) {
    return target ? Decode(base::reflect::Value::Of(*target)) : Decode(base::reflect::Value());
  }
  // Reads up to the end element matching the most recent start element, nested ones included.
  base::Error Skip();

 private:
  enum class StackKind { kStart, kNs, kEof };
  struct StackEntry {
    StackKind kind;
    Name name;
    bool ok = false;
  };

  // Bytes.
  bool getc(unsigned char& b);
  bool mustgetc(unsigned char& b);
  void ungetc(unsigned char b);
  bool Refill();
  void switchToReader(std::unique_ptr<base::io::Reader> reader);
  std::unique_ptr<base::io::Reader> RestOfInput();
  void space();
  base::Error syntaxError(std::string msg) const;

  // Tokens as written.
  base::Result<xml::Token> rawToken();
  base::Result<xml::Token> procInstToken();
  base::Result<xml::Token> commentToken();
  base::Result<xml::Token> directiveToken(unsigned char first);
  base::Result<xml::Token> startElementToken();
  bool text(int quote, bool cdata);
  std::size_t PlainRun(int quote, bool cdata);
  bool entityRef();
  bool attrval(std::string& value);
  bool readName();
  bool name(std::string& s);
  bool nsname(Name& n);
  bool checkText();

  // Decoding into records (read.cc).
  // Where the parts of an element being decoded go: its character data, its comments, its raw
  // inner XML and the children no field names; and the record whose fields take its children.
  struct elementTargets {
    base::reflect::Value data;
    base::reflect::Value comment;
    base::reflect::Value xml;
    base::reflect::Value any;
    base::reflect::Value record;
    const typeInfo* tinfo = nullptr;
    // Where the element's inner XML starts in the recording, and whether this element started it.
    std::size_t xml_index = 0;
    bool recording_here = false;
  };
  base::Error unmarshal(base::reflect::Value val, const StartElement& start);
  base::Result<bool> unmarshalIntoEmptyHolder(base::reflect::Value val, const StartElement& start);
  base::Error structTargets(base::reflect::Value val, const StartElement& start,
                            elementTargets& targets);
  base::Error unmarshalAttrs(const typeInfo& tinfo, base::reflect::Value sv,
                             const StartElement& start);
  base::Error readElement(elementTargets& targets);
  base::Error unmarshalChild(elementTargets& targets, const StartElement& child);
  base::Result<bool> unmarshalPath(const typeInfo& tinfo, base::reflect::Value sv,
                                   std::vector<std::string> parents, const StartElement& start);
  base::Error unmarshalAttr(base::reflect::Value val, const Attr& attr);
  base::Error unmarshalInterface(const UnmarshalerOps& hook, base::reflect::Value val,
                                 const StartElement& start);
  base::Error unmarshalTextInterface(base::reflect::Value val);
  const base::reflect::Type* typeForElement(base::reflect::Value val,
                                            const StartElement& start) const;
  base::Error Descend();
  std::size_t savedOffset() const { return saved_.size() - (next_byte_ >= 0 ? 1 : 0); }
  void pushEOF();
  bool popEOF();

  // Namespaces and nesting.
  void translate(Name& n, bool is_element_name) const;
  void pushElement(const Name& n);
  void pushNs(const std::string& local, const std::string* url);
  bool popElement(EndElement& t);
  bool autoClose(const xml::Token& t, EndElement& close) const;

  // Input.
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  base::io::Reader* input_ = nullptr;
  std::unique_ptr<base::io::Reader> owned_input_;
  std::unique_ptr<char[]> chunk_;
  int next_byte_ = -1;
  int line_ = 1;
  std::int64_t offset_ = 0;
  base::Error err_;

  // The reused token buffer; byte tokens point into it.
  std::string buf_;
  // The raw-input recorder (inner XML): every byte read is appended while `saving_`.
  bool saving_ = false;
  std::string saved_;

  // The element stack, innermost last; its storage is reused from token to token.
  std::vector<StackEntry> stk_;
  std::map<std::string, std::string, std::less<>> ns_;
  bool need_close_ = false;
  Name to_close_;
  xml::Token next_token_;
  int unmarshal_depth_ = 0;
  // Elements entered below the one being decoded.
  int nesting_ = 0;
};

// Decodes the first element of `data` into `target` with a fresh decoder and no type lookup.
base::Error Unmarshal(std::string_view data, base::reflect::Value target);
template <class T>
base::Error Unmarshal(std::string_view data, T* target) {
  return Unmarshal(data, target ? base::reflect::Value::Of(*target) : base::reflect::Value());
}

// A record's element does not have the name or namespace the record requires.
struct UnmarshalError {
  std::string text;
};

// Converts `text` into `dst` as the decoder stores character data and attribute values.
base::Error copyValue(base::reflect::Value dst, std::string_view text);
// Replaces the bytes of a byte-sequence field.
void setBytes(base::reflect::Value dst, std::string_view bytes);
// Appends a zero element to a sequence and returns it; shrinkSlice takes it off again.
base::reflect::Value growSlice(base::reflect::Value seq);
void shrinkSlice(base::reflect::Value seq);

}  // namespace peldor::torvane::dal25::xml
