// The body records of the API methods and the one exchange every stub makes. A body record
// travels in the SOAP envelope's body both ways: Req (written as the element named after the
// method, in the body's namespace: "urn:dal25" whatever namespace the client is set to, unless
// the body belongs to another service's API), Res (the response element,
// matched by its local name in any namespace) and Fault_ (the SOAP 1.1 fault). A request body
// sets only Req; the reply is decoded into a second body, which gets Res or Fault_. Every body
// shares one XML form (body.cc), so a method costs only its request and response records.
//
// Included by the files that define stubs and by callers that build a body of their own.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "base/errors/error.h"
#include "base/reflect/type_of.h"
#include "base/reflect/value.h"
#include "base/sync/context.h"
#include "torvane/dal25/soap/envelope.h"
#include "torvane/dal25/types/extern.h"

namespace peldor::torvane::dal25::soap {
class RoundTripper;
}  // namespace peldor::torvane::dal25::soap

namespace peldor::torvane::dal25::xml {
class Encoder;
class Decoder;
struct StartElement;
}  // namespace peldor::torvane::dal25::xml

namespace peldor::torvane::dal25::methods {

inline constexpr std::string_view kDal25Namespace = "urn:dal25";

// What a body record's XML form reads and writes: the request element's name and namespace, the
// request (or nothing), and the slots of the response and the fault (references, filled when
// decoded). Its XML form is shared by every body record.
struct BodySlots {
  std::string_view element;
  std::string_view space = kDal25Namespace;
  base::reflect::Value req;
  base::reflect::Value res;
  base::reflect::Value fault;

  // The Body element holding the request element in `space`.
  base::Error MarshalXML(xml::Encoder& e, const xml::StartElement& start) const;
  // The response element (by local name, any namespace) and the envelope's Fault; any other
  // element is skipped.
  base::Error UnmarshalXML(xml::Decoder& d, const xml::StartElement& start);
};

// The value the XML codec walks for a body with these slots; `slots` must outlive its use.
base::reflect::Value BodyRecordOf(BodySlots& slots);
// The slots behind a value BodyRecordOf made; null for any other value.
const BodySlots* SlotsOf(const base::reflect::Value& record);

// What every body record tells about its method, whatever its records: the request element,
// which names the method ("Login", "setCustomValue"), and the namespace it is written in.
class BodyBase : public soap::HasFault {
 public:
  explicit BodyBase(std::string_view element, std::string_view space = kDal25Namespace)
      : element_(element), space_(space) {}
  std::string_view Element() const { return element_; }
  std::string_view Namespace() const { return space_; }
  // Forgets the fault a reply left in this body, so the body can take the reply of the same
  // request sent once more.
  virtual void ClearFault() = 0;

 protected:
  std::string_view element_;
  std::string_view space_;
};

// The body record of a method whose request is Request and response Response.
template <class Request, class Response>
class Body : public BodyBase {
 public:
  explicit Body(std::string_view element, std::string_view space = kDal25Namespace)
      : BodyBase(element, space) {}

  std::shared_ptr<Request> Req;
  std::shared_ptr<Response> Res;
  std::shared_ptr<soap::Fault> Fault_;

  const soap::Fault* Fault() const override { return Fault_.get(); }
  void ClearFault() override { Fault_.reset(); }
  base::reflect::Value Record() override {
    slots_.element = element_;
    slots_.space = space_;
    slots_.req = Req ? base::reflect::Value(base::reflect::TypeOf<Request>(), Req.get())
                     : base::reflect::Value();
    slots_.res = base::reflect::Value::Of(Res);
    slots_.fault = base::reflect::Value::Of(Fault_);
    return BodyRecordOf(slots_);
  }

 private:
  BodySlots slots_;
};

// The longest a call waits for the server when its context sets no deadline: the long poll
// WaitForUpdatesEx kLongPollTimeout, every other method kCallTimeout. A server that accepts a
// request and never answers then holds no caller for ever.
inline constexpr std::chrono::seconds kCallTimeout{30};
inline constexpr std::chrono::seconds kLongPollTimeout{1200};

// One RoundTrip of `req` and `res` on `rt`, within the context's deadline or, when it has none,
// within the method's default (above).
base::Error Exchange(const base::Context& ctx, soap::RoundTripper& rt, soap::HasFault& req,
                     soap::HasFault& res);

// One exchange: a request body holding `req` (borrowed for the call, never copied), a fresh
// reply body; the reply's response, or an absent one and the error.
template <class B, class Request>
auto Call(const base::Context& ctx, soap::RoundTripper& rt, const Request& req)
    -> base::Result<decltype(B::Res)> {
  B request;
  request.Req = std::shared_ptr<Request>(std::shared_ptr<Request>(), const_cast<Request*>(&req));
  B reply;
  if (base::Error err = Exchange(ctx, rt, request, reply)) return {nullptr, err};
  return {std::move(reply.Res), {}};
}

// A new body of the method whose request is a new, empty request record.
template <class B>
std::unique_ptr<soap::HasFault> NewRequestBody() {
  using Request = typename decltype(B::Req)::element_type;
  auto body = std::make_unique<B>();
  // Made by the record's descriptor, which the stubs' files build anyway.
  body->Req = std::static_pointer_cast<Request>(base::reflect::TypeOf<Request>()->New());
  return body;
}

}  // namespace peldor::torvane::dal25::methods

// The body record MBody of method M (in namespace methods), whose request element is `element`.
#define PELDOR_DAL25_BODY(M, element)                                                           \
  struct M##Body                                                                                \
      : ::peldor::torvane::dal25::methods::Body<::peldor::torvane::dal25::types::M,             \
                                                ::peldor::torvane::dal25::types::M##Response> { \
    M##Body() : Body(element) {}                                                                \
  };

// The stub of method M, whose body record is MBody.
#define PELDOR_DAL25_STUB(M, element)                                          \
  base::Result<std::shared_ptr<types::M##Response>> M(                         \
      const base::Context& ctx, soap::RoundTripper& rt, const types::M& req) { \
    return Call<M##Body>(ctx, rt, req);                                        \
  }

// The table row of method M.
#define PELDOR_DAL25_ROW(M, element) Method{#M, element, true, &NewRequestBody<M##Body>},

// Builds the descriptors of method M's request and response records (at namespace scope, in the
// file that defines M's stub).
#define PELDOR_DAL25_INSTANTIATE_METHOD(M, element)            \
  PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::types::M) \
  PELDOR_DAL25_INSTANTIATE(::peldor::torvane::dal25::types::M##Response)
