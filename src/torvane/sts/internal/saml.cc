/*
 * Writes a decoded assertion back as canonical text, part by part. The assertion's writer joins
 * the texts of its parts in a fixed order. Issuer, subject, conditions and authentication
 * statement are renamed in place and go through the shared encoder, while attributes and the outer
 * element are put together by hand.
 */
#include "torvane/sts/internal/saml.h"

#include "base/reflect/type_of.h"
#include "base/reflect/value.h"
#include "torvane/sts/internal/identifiers.h"
#include "torvane/sts/internal/mkns.h"

namespace peldor::torvane::sts::internal {
namespace {

namespace reflect = base::reflect;

template <class T>
reflect::Value Of(T& record) {
  return reflect::Value::Of(record);
}

// The held type must match exactly before the cast is made; otherwise the result is null.
template <class T>
T* Held(const BaseCondition& c) {
  return c.type() == reflect::TypeOf<T>() ? static_cast<T*>(c.value()) : nullptr;
}

}  // namespace

Condition* BaseCondition::GetCondition() const {
  if (auto* c = Held<Condition>(*this)) return c;
  if (auto* d = Held<DelegateRestriction>(*this)) return &d->Condition;
  if (auto* r = Held<RenewRestriction>(*this)) return &r->Condition;
  return nullptr;
}

std::string Issuer::C14N() { return mkns("saml2", Of(*this), {&XMLName}); }

std::string Subject::C14N() {
  SubjectConfirmationData& data = SubjectConfirmation.SubjectConfirmationData;
  if (data.KeyInfo) {
    data.NS = XSINamespace;
    data.Type = "saml2:KeyInfoConfirmationDataType";
    // These names get their ds prefix here and stay out of the list below, because mkns would put
    // saml2 in front of them.
    data.KeyInfo->XMLName = {"", "ds:KeyInfo"};
    data.KeyInfo->NS = DSIGNamespace;
    if (data.KeyInfo->X509Data) data.KeyInfo->X509Data->XMLName = {"", "ds:X509Data"};
  }
  return mkns("saml2", Of(*this),
              {&XMLName, &NameID.XMLName, &SubjectConfirmation.XMLName, &data.XMLName,
               SubjectConfirmation.NameID ? &SubjectConfirmation.NameID->XMLName : nullptr});
}

std::string Conditions::C14N() {
  std::vector<Name*> names{&XMLName};
  if (ProxyRestriction) names.push_back(&ProxyRestriction->XMLName);
  for (const BaseCondition& c : Condition) {
    if (auto* d = Held<DelegateRestriction>(c)) {
      names.push_back(&d->XMLName);
      names.push_back(&d->Delegate.NameID.XMLName);
      d->NS = XSINamespace;
      d->Condition.Type = "del:DelegationRestrictionType";
      // The namespace has to be copied into the xmlns:del attribute before the next line
      // overwrites the name that holds it.
      d->Delegate.NS = d->Delegate.XMLName.Space;
      d->Delegate.XMLName = {"", "del:Delegate"};
    } else if (auto* r = Held<RenewRestriction>(c)) {
      names.push_back(&r->XMLName);
      r->NS = XSINamespace;
      r->Condition.Type = "rsa:RenewRestrictionType";
    }
  }
  return mkns("saml2", Of(*this), names);
}

std::string AuthnStatement::C14N() {
  return mkns("saml2", Of(*this),
              {&XMLName, &AuthnContext.XMLName, &AuthnContext.AuthnContextClassRef.XMLName});
}

std::string AttributeValue::C14N() const {
  // No enclosing element written here declares xsi, so each value declares it. Value is the
  // element's inner XML and goes in as it stands.
  return "<saml2:AttributeValue xmlns:xsi=\"" + std::string(XSINamespace) + "\" xsi:type=\"" +
         Type + "\">" + Value + "</saml2:AttributeValue>";
}

std::string Attribute::C14N() const {
  std::string out = "<saml2:Attribute FriendlyName=\"" + FriendlyName + "\" Name=\"" + Name_ +
                    "\" NameFormat=\"" + NameFormat + "\">";
  for (const internal::AttributeValue& v : AttributeValue) out += v.C14N();
  out += "</saml2:Attribute>";
  return out;
}

std::string AttributeStatement::C14N() const {
  std::string out = "<saml2:AttributeStatement>";
  for (const internal::Attribute& a : Attribute) out += a.C14N();
  out += "</saml2:AttributeStatement>";
  return out;
}

std::string Assertion::C14N() {
  // The children use the saml2 prefix without declaring it and depend on this declaration. The
  // attributes follow it in name order: ID, IssueInstant, Version.
  std::string out = "<saml2:Assertion xmlns:saml2=\"" + XMLName.Space + "\" ID=\"" + ID +
                    "\" IssueInstant=\"" + IssueInstant + "\" Version=\"" + Version + "\">";
  out += Issuer.C14N();
  out += Signature.C14N();
  out += Subject.C14N();
  out += Conditions.C14N();
  out += AuthnStatement.C14N();
  out += AttributeStatement.C14N();
  out += "</saml2:Assertion>";
  return out;
}

}  // namespace peldor::torvane::sts::internal
