// WS-Security header records, written by the shared encoder under their fixed element names
// (the names carry their prefixes; the header declares the namespaces).
#pragma once

#include <memory>
#include <string>

#include "base/reflect/type_of.h"
#include "torvane/dal25/xml/name.h"

namespace peldor::torvane::sts::internal {

// Validity window of a message. It has its own canonical writer because a signature digest can be
// taken over its text.
struct Timestamp {
  dal25::xml::Name XMLName;
  // Written as xmlns:wsu without omitempty, so the element itself declares the prefix that its
  // name, Id and children use.
  std::string NS;
  // Written as wsu:Id. A signature Reference points here with "#" followed by this value, so the
  // two must match.
  std::string ID;
  std::string Created;
  std::string Expires;

  // The encoder's text, which is already in canonical form.
  std::string C14N();
};
PELDOR_RECORD(Timestamp, "internal", PELDOR_FIELD(XMLName, R"(xml:"wsu:Timestamp")"),
              PELDOR_FIELD(NS, R"(xml:"xmlns:wsu,attr")"), PELDOR_FIELD(ID, R"(xml:"wsu:Id,attr")"),
              PELDOR_FIELD(Created, R"(xml:"wsu:Created")"),
              PELDOR_FIELD(Expires, R"(xml:"wsu:Expires")"))

struct BinarySecurityToken {
  dal25::xml::Name XMLName;
  std::string EncodingType;
  std::string ValueType;
  std::string ID;
  // The token text, written as the element's character data; the other fields become attributes.
  std::string Value;
};
PELDOR_RECORD(BinarySecurityToken, "internal",
              PELDOR_FIELD(XMLName, R"(xml:"wsse:BinarySecurityToken")"),
              PELDOR_FIELD(EncodingType, R"(xml:",attr")"),
              PELDOR_FIELD(ValueType, R"(xml:",attr")"), PELDOR_FIELD(ID, R"(xml:"wsu:Id,attr")"),
              PELDOR_FIELD(Value, R"(xml:",chardata")"))

struct UsernameToken {
  // The wsse prefix is part of the fixed names here and is not declared by this record, so an
  // enclosing element has to declare it.
  dal25::xml::Name XMLName;
  std::string Username;
  std::string Password;
};
PELDOR_RECORD(UsernameToken, "internal", PELDOR_FIELD(XMLName, R"(xml:"wsse:UsernameToken")"),
              PELDOR_FIELD(Username, R"(xml:"wsse:Username")"),
              PELDOR_FIELD(Password, R"(xml:"wsse:Password")"))

struct SecurityReference {
  // Written as wsse:Reference. The C++ name differs because signature.h, which includes this
  // header, defines another Reference in the same namespace.
  dal25::xml::Name XMLName;
  std::string URI;
  std::string ValueType;
};
PELDOR_RECORD(SecurityReference, "internal", PELDOR_FIELD(XMLName, R"(xml:"wsse:Reference")"),
              PELDOR_FIELD(URI, R"(xml:",attr")"), PELDOR_FIELD(ValueType, R"(xml:",attr")"))

struct KeyIdentifier {
  dal25::xml::Name XMLName;
  // Despite its name this is the element's content, not an attribute. It is written as raw inner
  // XML, so it must already be valid markup or text.
  std::string ID;
  std::string ValueType;
};
PELDOR_RECORD(KeyIdentifier, "internal", PELDOR_FIELD(XMLName, R"(xml:"wsse:KeyIdentifier")"),
              PELDOR_FIELD(ID, R"(xml:",innerxml")"), PELDOR_FIELD(ValueType, R"(xml:",attr")"))

struct SecurityTokenReference {
  dal25::xml::Name XMLName;
  // Declares the wsse11 prefix that TokenType's attribute name uses. Set it whenever TokenType is
  // set, unless an enclosing element declares the prefix; when both are empty, both attributes are
  // left out.
  std::string WSSE11;
  std::string TokenType;
  // A null pointer leaves the element out. The record does not stop both this and KeyIdentifier
  // from being set, so the code that fills it decides which form is sent.
  std::shared_ptr<SecurityReference> Reference;
  // The member has the same name as its type, so the type is qualified with the namespace to keep
  // the two apart inside the class.
  std::shared_ptr<internal::KeyIdentifier> KeyIdentifier;
};
PELDOR_RECORD(SecurityTokenReference, "internal",
              PELDOR_FIELD(XMLName, R"(xml:"wsse:SecurityTokenReference")"),
              PELDOR_FIELD(WSSE11, R"(xml:"xmlns:wsse11,attr,omitempty")"),
              PELDOR_FIELD(TokenType, R"(xml:"wsse11:TokenType,attr,omitempty")"),
              PELDOR_FIELD(Reference, R"(xml:",omitempty")"),
              PELDOR_FIELD(KeyIdentifier, R"(xml:",omitempty")"))

}  // namespace peldor::torvane::sts::internal
