// SAML 2.0 assertion records as the token service issues them. They are decoded from the
// assertion text (Unmarshal) and written only by their canonical writers, which reproduce the
// exclusive canonical form of the assertion the service sent, so that a signature over it can
// be made. The writers rename parts of the record; a record belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/xml/name.h"
#include "torvane/sts/internal/signature.h"

namespace peldor::torvane::sts::internal {

struct Issuer {
  Name XMLName;
  std::string Format;
  std::string Value;

  std::string C14N();
};
PELDOR_RECORD(Issuer, "internal", PELDOR_FIELD(XMLName, ""), PELDOR_FIELD(Format, R"(xml:",attr")"),
              PELDOR_FIELD(Value, R"(xml:",innerxml")"))

struct NameID {
  Name XMLName;
  std::string Format;
  std::string ID;
};
PELDOR_RECORD(NameID, "internal", PELDOR_FIELD(XMLName, ""), PELDOR_FIELD(Format, R"(xml:",attr")"),
              PELDOR_FIELD(ID, R"(xml:",innerxml")"))

// The attributes are declared in exclusive canonical order (namespace declaration, attribute
// without namespace, attribute with one), so the encoder writes them as canonicalisation does.
struct SubjectConfirmationData {
  Name XMLName;
  std::string NS;
  std::string NotOnOrAfter;
  std::string Type;
  std::shared_ptr<internal::KeyInfo> KeyInfo;
};
PELDOR_RECORD(SubjectConfirmationData, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(NS, R"(xml:"xmlns:xsi,attr,omitempty")"),
              PELDOR_FIELD(NotOnOrAfter, R"(xml:",attr,omitempty")"),
              PELDOR_FIELD(Type, R"(xml:"xsi:type,attr,omitempty")"),
              PELDOR_FIELD(KeyInfo, R"(xml:",omitempty")"))

struct SubjectConfirmation {
  Name XMLName;
  std::string Method;
  std::shared_ptr<internal::NameID> NameID;
  internal::SubjectConfirmationData SubjectConfirmationData;
};
PELDOR_RECORD(SubjectConfirmation, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(Method, R"(xml:",attr")"), PELDOR_FIELD(NameID, R"(xml:",omitempty")"),
              PELDOR_FIELD(SubjectConfirmationData, ""))

struct Subject {
  Name XMLName;
  internal::NameID NameID;
  internal::SubjectConfirmation SubjectConfirmation;

  std::string C14N();
};
PELDOR_RECORD(Subject, "internal", PELDOR_FIELD(XMLName, ""), PELDOR_FIELD(NameID, ""),
              PELDOR_FIELD(SubjectConfirmation, ""))

// The conditions of an assertion. A condition of a kind this package does not know is a plain
// Condition; BaseCondition holds any of the three kinds (registered by RegisterTypes).
struct Condition {
  std::string Type;
};
PELDOR_RECORD(Condition, "internal", PELDOR_FIELD(Type, R"(xml:"xsi:type,attr,omitempty")"))

struct Delegate {
  Name XMLName;
  std::string NS;
  std::string DelegationInstant;
  internal::NameID NameID;
};
PELDOR_RECORD(Delegate, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(NS, R"(xml:"xmlns:del,attr,omitempty")"),
              PELDOR_FIELD(DelegationInstant, R"(xml:",attr")"), PELDOR_FIELD(NameID, ""))

struct DelegateRestriction {
  Name XMLName;
  std::string NS;
  internal::Condition Condition;
  internal::Delegate Delegate;
};
PELDOR_RECORD(DelegateRestriction, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(NS, R"(xml:"xmlns:xsi,attr,omitempty")"), PELDOR_EMBED(Condition, ""),
              PELDOR_FIELD(Delegate, ""))

struct RenewRestriction {
  Name XMLName;
  std::string NS;
  std::int32_t Count = 0;
  internal::Condition Condition;
};
PELDOR_RECORD(RenewRestriction, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(NS, R"(xml:"xmlns:xsi,attr,omitempty")"),
              PELDOR_FIELD(Count, R"(xml:",attr")"), PELDOR_EMBED(Condition, ""))

struct BaseCondition : base::reflect::Interface {
  // The Condition part of the held kind; null when nothing (or no known kind) is held.
  internal::Condition* GetCondition() const;
};
PELDOR_INTERFACE(BaseCondition, "internal")

struct ProxyRestriction {
  Name XMLName;
  std::int32_t Count = 0;
};
PELDOR_RECORD(ProxyRestriction, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(Count, R"(xml:",attr")"))

struct Conditions {
  Name XMLName;
  std::string NotBefore;
  std::string NotOnOrAfter;
  std::shared_ptr<internal::ProxyRestriction> ProxyRestriction;
  std::vector<BaseCondition> Condition;

  std::string C14N();
};
PELDOR_RECORD(Conditions, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(NotBefore, R"(xml:",attr")"),
              PELDOR_FIELD(NotOnOrAfter, R"(xml:",attr")"),
              PELDOR_FIELD(ProxyRestriction, R"(xml:",omitempty")"),
              PELDOR_FIELD(Condition, R"(xml:",omitempty")"))

struct AuthnContextClassRef {
  Name XMLName;
  std::string Value;
};
PELDOR_RECORD(AuthnContextClassRef, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(Value, R"(xml:",innerxml")"))

struct AuthnContext {
  Name XMLName;
  internal::AuthnContextClassRef AuthnContextClassRef;
};
PELDOR_RECORD(AuthnContext, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(AuthnContextClassRef, ""))

struct AuthnStatement {
  Name XMLName;
  std::string AuthnInstant;
  internal::AuthnContext AuthnContext;

  std::string C14N();
};
PELDOR_RECORD(AuthnStatement, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(AuthnInstant, R"(xml:",attr")"), PELDOR_FIELD(AuthnContext, ""))

struct AttributeValue {
  Name XMLName;
  // The value of the xsi:type attribute, which the decoder hands only to fields that ask for it.
  std::string Type;
  std::string Value;

  std::string C14N() const;
};
PELDOR_RECORD(AttributeValue, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(Type, R"(xml:"type,attr,typeattr")"),
              PELDOR_FIELD(Value, R"(xml:",innerxml")"))

struct Attribute {
  Name XMLName;
  std::string FriendlyName;
  std::string Name_;
  std::string NameFormat;
  std::vector<internal::AttributeValue> AttributeValue;

  std::string C14N() const;
};
PELDOR_RECORD(Attribute, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(FriendlyName, R"(xml:",attr")"),
              PELDOR_FIELD(Name_, R"(xml:"Name,attr")"), PELDOR_FIELD(NameFormat, R"(xml:",attr")"),
              PELDOR_FIELD(AttributeValue, ""))

struct AttributeStatement {
  Name XMLName;
  std::vector<internal::Attribute> Attribute;

  std::string C14N() const;
};
PELDOR_RECORD(AttributeStatement, "internal", PELDOR_FIELD(XMLName, ""),
              PELDOR_FIELD(Attribute, ""))

struct Assertion {
  Name XMLName;
  std::string ID;
  std::string IssueInstant;
  std::string Version;
  internal::Issuer Issuer;
  internal::Signature Signature;
  internal::Subject Subject;
  internal::Conditions Conditions;
  internal::AuthnStatement AuthnStatement;
  internal::AttributeStatement AttributeStatement;

  std::string C14N();
};
PELDOR_RECORD(Assertion, "internal", PELDOR_FIELD(XMLName, ""), PELDOR_FIELD(ID, R"(xml:",attr")"),
              PELDOR_FIELD(IssueInstant, R"(xml:",attr")"), PELDOR_FIELD(Version, R"(xml:",attr")"),
              PELDOR_FIELD(Issuer, ""), PELDOR_FIELD(Signature, ""), PELDOR_FIELD(Subject, ""),
              PELDOR_FIELD(Conditions, ""), PELDOR_FIELD(AuthnStatement, ""),
              PELDOR_FIELD(AttributeStatement, ""))

}  // namespace peldor::torvane::sts::internal
