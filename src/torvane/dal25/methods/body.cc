/*
 * Gives every method body its XML form and runs one SOAP exchange under a time limit. A typed body
 * fills a BodySlots and hands out BodyRecordOf's value; the hooks lead the codec from that value
 * to MarshalXML for a request and UnmarshalXML for a reply. Exchange passes both bodies to the
 * round-tripper and adds nothing but a deadline.
 */
#include "torvane/dal25/methods/body.h"

#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/xml/decoder.h"
#include "torvane/dal25/xml/encoder.h"
#include "torvane/dal25/xml/marshal_hooks.h"
#include "torvane/dal25/xml/unmarshal_hooks.h"

namespace peldor::torvane::dal25::methods {

PELDOR_RECORD(BodySlots, "methods")
PELDOR_HOOKS(BodySlots, xml::MarshalerHook<BodySlots>(), xml::UnmarshalerHook<BodySlots>())

base::Error BodySlots::MarshalXML(xml::Encoder& e, const xml::StartElement& start) const {
  if (base::Error err = e.EncodeToken(start)) return err;
  // Without a request the Body element is written empty.
  if (req) {
    xml::StartElement element_start{{std::string(space), std::string(element)}, {}};
    if (base::Error err = e.EncodeElement(req, element_start)) return err;
  }
  return e.EncodeToken(start.End());
}

base::Error BodySlots::UnmarshalXML(xml::Decoder& d, const xml::StartElement&) {
  std::string response = std::string(element) + "Response";
  for (;;) {
    auto [token, err] = d.Token();
    if (err) return err;
    // DecodeElement and Skip consume a child together with its end tag, so the first end element
    // seen here closes the Body itself.
    if (std::holds_alternative<xml::EndElement>(token)) return {};
    const auto* start = std::get_if<xml::StartElement>(&token);
    if (start == nullptr) continue;
    base::Error field_err;
    if (start->Name.Local == response) {
      field_err = d.DecodeElement(res, start);
    } else if (start->Name.Local == "Fault" && start->Name.Space == soap::kEnvelopeNamespace) {
      field_err = d.DecodeElement(fault, start);
    } else {
      field_err = d.Skip();
    }
    if (field_err) return field_err;
  }
}

base::reflect::Value BodyRecordOf(BodySlots& slots) {
  return base::reflect::Value(base::reflect::TypeOf<BodySlots>(), &slots);
}

const BodySlots* SlotsOf(const base::reflect::Value& record) {
  // The type comparison is what makes the cast of the untyped pointer valid.
  if (record.type() != base::reflect::TypeOf<BodySlots>()) return nullptr;
  return static_cast<const BodySlots*>(record.ptr());
}

base::Error Exchange(const base::Context& ctx, soap::RoundTripper& rt, soap::HasFault& req,
                     soap::HasFault& res) {
  if (ctx.Deadline()) return rt.RoundTrip(ctx, req, res);
  // A request that is not a BodyBase has no element to compare and gets kCallTimeout.
  const auto* body = dynamic_cast<const BodyBase*>(&req);
  const std::chrono::seconds limit =
      body != nullptr && body->Element() == "WaitForUpdatesEx" ? kLongPollTimeout : kCallTimeout;
  auto [bounded, cancel] = base::WithTimeout(ctx, limit);
  base::Error err = rt.RoundTrip(bounded, req, res);
  cancel();
  return err;
}

}  // namespace peldor::torvane::dal25::methods
