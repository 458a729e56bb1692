// The XML writer of the management web-services client: turns records into XML by the field
// mapping of typeinfo.h, adding a type attribute (XMLSchema-instance:type) to every element whose
// field carries the typeattr option, and writes single tokens after checking them.
//
// Output goes through a 4096-byte buffer to the destination on Flush or when the buffer fills; a
// write error of the destination is remembered and returned at the end of the value or token.
// Marshal writes into memory and returns no bytes on any error. An Encoder belongs to one caller
// at a time; concurrent Marshal calls share only the cached field descriptors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors/error.h"
#include "base/io/io.h"
#include "base/reflect/value.h"
#include "torvane/dal25/xml/name.h"
#include "torvane/dal25/xml/token.h"

namespace peldor::torvane::dal25::xml {

struct fieldInfo;
struct typeInfo;
struct MarshalerOps;

// A value of a type the encoder cannot write.
struct UnsupportedTypeError {
  const base::reflect::Type* Type;
  std::string Error() const;  // "xml: unsupported type: " and the type
};

class Encoder {
 public:
  // Writes to `w`, which must outlive the encoder.
  explicit Encoder(base::io::Writer& w) : dest_(&w) {}
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Each element on its own line, starting with `prefix` and one `indent` per level.
  void Indent(std::string prefix, std::string indent);

  // Writes `v` (the object a Value refers to) as one element and flushes.
  base::Error Encode(base::reflect::Value v);
  template <class T>
  base::Error Encode(const T& v) {
    return Encode(base::reflect::Value::Of(const_cast<T&>(v)));
  }
  // As Encode, with `start` giving the element's name and first attributes.
  base::Error EncodeElement(base::reflect::Value v, const StartElement& start);
  // Writes one token after checking it; does not flush.
  base::Error EncodeToken(const Token& t);
  base::Error Flush();

 private:
  struct PrefixDecl {
    std::string prefix;
    std::string url;
  };

  friend base::Result<std::string> Marshal(base::reflect::Value v);
  Encoder() = default;

  // Output.
  void Write(std::string_view s);
  void WriteByte(char c) { out_.push_back(c); }
  void EscapeString(std::string_view s);
  base::Error cachedWriteError();
  void MaybeFlush();

  // Values.
  base::Error marshalValue(base::reflect::Value val, const fieldInfo* finfo,
                           const StartElement* start_template);
  base::Error marshalAttr(StartElement& start, const Name& name, base::reflect::Value val);
  base::Error marshalStruct(const typeInfo& tinfo, base::reflect::Value val);
  base::Error marshalInterface(const MarshalerOps& hook, base::reflect::Value val,
                               const StartElement& start);
  base::Error marshalTextInterface(base::reflect::Value val, const StartElement& start);
  base::Result<StartElement> defaultStart(const base::reflect::Type* t, const fieldInfo* finfo,
                                          const StartElement* start_template) const;
  base::Error marshalSimple(base::reflect::Value val, std::string& text) const;

  // Tags.
  base::Error writeStart(const StartElement& start);
  base::Error writeEnd(const Name& name);
  std::string_view createAttrPrefix(std::string_view url);
  const PrefixDecl* findPrefix(std::string_view prefix) const;
  void popPrefix();
  void pushTag(const Name& name);
  void writeIndent(int depth_delta);

  base::io::Writer* dest_ = nullptr;  // none: Marshal's in-memory output
  std::string out_;
  base::Error write_err_;

  int seq_ = 0;
  std::string indent_;
  std::string prefix_;
  int depth_ = 0;
  bool indented_in_ = false;
  bool put_newline_ = false;
  // The attribute-namespace prefixes declared on the open elements, innermost last; looked up
  // by prefix or by namespace. Entries from `declared_` on are spares whose strings are reused,
  // so that a prefix declared on every element (the type attribute's) allocates nothing.
  std::vector<PrefixDecl> attrNS_;
  std::size_t declared_ = 0;
  // For each open start tag, how many prefixes had been declared before it.
  std::vector<std::size_t> prefixes_;
  // The prefix made from the last namespace that needed a new one.
  std::string last_url_;
  std::string last_candidate_;
  // Names of the open elements (an empty one marks a hook's start), innermost at
  // `open_tags_ - 1`; entries past it are spares.
  std::vector<Name> tags_;
  std::size_t open_tags_ = 0;
};

// The XML of `v`, or the first error (and no bytes). No XML declaration is written.
base::Result<std::string> Marshal(base::reflect::Value v);
template <class T>
base::Result<std::string> Marshal(const T& v) {
  return Marshal(base::reflect::Value::Of(const_cast<T&>(v)));
}

}  // namespace peldor::torvane::dal25::xml
