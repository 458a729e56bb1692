// The SOAP 1.1 envelope of the management server's web services, as the client writes requests
// and reads replies: the envelope, its header entries, the fault a reply may carry, and the
// body records of the API methods, which hold the request, the response and the fault.
//
// Plain values; a body record belongs to the call that uses it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/reflect/handle.h"
#include "base/reflect/hooks.h"
#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "base/reflect/value.h"
#include "torvane/dal25/types/any_type.h"
#include "torvane/dal25/xml/decoder.h"
#include "torvane/dal25/xml/encoder.h"
#include "torvane/dal25/xml/marshal_hooks.h"
#include "torvane/dal25/xml/name.h"
#include "torvane/dal25/xml/unmarshal_hooks.h"

namespace peldor::torvane::dal25::soap {

inline constexpr std::string_view kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

// The detail of a fault: the server's fault record, named by its type attribute.
struct FaultDetail {
  types::AnyType Fault;
};
PELDOR_RECORD(FaultDetail, "soap", PELDOR_FIELD(Fault, R"(xml:",any,typeattr")"))

struct Fault {
  xml::Name XMLName;
  std::string Code;
  std::string String;
  FaultDetail Detail;

  // The server's fault record (such as NotAuthenticated); nil when the detail held none.
  const types::AnyType& DalFault() const { return Detail.Fault; }
};
PELDOR_RECORD(Fault, "soap",
              PELDOR_FIELD(XMLName, R"(xml:"http://schemas.xmlsoap.org/soap/envelope/ Fault")"),
              PELDOR_FIELD(Code, R"(xml:"faultcode")"),
              PELDOR_FIELD(String, R"(xml:"faultstring")"), PELDOR_FIELD(Detail, R"(xml:"detail")"))

struct Envelope;

// Writes a whole request envelope, its security element included (a token signer). Held in a
// header's Security entry (Header::SignWith), it takes over the encoding of the envelope.
class Signer {
 public:
  virtual ~Signer() = default;
  // The complete envelope, without the XML declaration.
  virtual base::Result<std::string> Sign(const Envelope& envelope) = 0;
};
PELDOR_HANDLE(Signer, "soap")

// The header entries of a request, written in this order and only when Cookie, ID or Security
// is set.
struct Header {
  // Never written; when set, the request's SOAPAction.
  std::string Action;
  std::string Cookie;
  std::string ID;
  // Any record, written as an element (its own XMLName, else "Security"); or a Signer.
  base::reflect::Any Security;

  // Makes `signer` the security entry.
  void SignWith(std::shared_ptr<soap::Signer> signer);
  // The security entry when it is a Signer, else null.
  std::shared_ptr<soap::Signer> Signer() const;
};
PELDOR_RECORD(Header, "soap", PELDOR_FIELD(Action, R"(xml:"-")"),
              PELDOR_FIELD(Cookie, R"(xml:"sltSessionCookie,omitempty")"),
              PELDOR_FIELD(ID, R"(xml:"operationID,omitempty")"),
              PELDOR_FIELD(Security, R"(xml:",omitempty")"))

// The Body element of an envelope: the call's body record, written and read in place, so the
// element takes the record's fields (the request, the response, the fault).
struct EnvelopeBody {
  base::reflect::Value Record;

  base::Error MarshalXML(xml::Encoder& e, const xml::StartElement& start) const {
    return e.EncodeElement(Record, start);
  }
  base::Error UnmarshalXML(xml::Decoder& d, const xml::StartElement& start) {
    return d.DecodeElement(Record, &start);
  }
};
PELDOR_RECORD(EnvelopeBody, "soap")
PELDOR_HOOKS(EnvelopeBody, xml::MarshalerHook<EnvelopeBody>(), xml::UnmarshalerHook<EnvelopeBody>())

struct Envelope {
  xml::Name XMLName;
  std::shared_ptr<soap::Header> Header;
  EnvelopeBody Body;
};
PELDOR_RECORD(Envelope, "soap",
              PELDOR_FIELD(XMLName, R"(xml:"http://schemas.xmlsoap.org/soap/envelope/ Envelope")"),
              PELDOR_FIELD(Header,
                           R"(xml:"http://schemas.xmlsoap.org/soap/envelope/ Header,omitempty")"),
              PELDOR_FIELD(Body, ""))

// A body record of an API method: the request element (named after the method, in the API's
// namespace), the response element and the fault, the last two absent in a request.
class HasFault {
 public:
  virtual ~HasFault() = default;
  // The fault the reply carried; null when it carried none.
  virtual const soap::Fault* Fault() const = 0;
  // The record itself, as the XML codec walks it.
  virtual base::reflect::Value Record() = 0;
};

// HasFault for a body record declared with PELDOR_RECORD whose fault member is `Fault_`
// (a std::shared_ptr<soap::Fault> or std::optional<soap::Fault>):
//
//   struct PingBody : soap::BodyRecord<PingBody> {
//     std::shared_ptr<Ping> Req;
//     std::shared_ptr<PingResponse> Res;
//     std::shared_ptr<soap::Fault> Fault_;
//   };
template <class Self>
class BodyRecord : public HasFault {
 public:
  const soap::Fault* Fault() const override {
    const auto& fault = static_cast<const Self&>(*this).Fault_;
    return fault ? &*fault : nullptr;
  }
  base::reflect::Value Record() override {
    return base::reflect::Value::Of(static_cast<Self&>(*this));
  }
};

// The tag of a body record's fault member.
inline constexpr const char* kFaultTag =
    R"(xml:"http://schemas.xmlsoap.org/soap/envelope/ Fault,omitempty")";

}  // namespace peldor::torvane::dal25::soap
