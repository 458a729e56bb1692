// A method's body records for the client's tests: Ping, with a target reference and a count,
// answered by PingResponse; a client of the stand-in endpoint and one Ping through it.
#pragma once

#include <boost/url/url.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "base/reflect/type_of.h"
#include "base/sync/context.h"
#include "testing/soap_endpoint.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/soap/envelope.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::dal25::soap {

struct Ping {
  types::ManagedObjectReference This;
  std::int32_t Count = 0;
};
PELDOR_RECORD(Ping, "soaptest", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Count, R"(xml:"count")"))

struct PingResponse {
  std::string Returnval;
};
PELDOR_RECORD(PingResponse, "soaptest", PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct PingBody : BodyRecord<PingBody> {
  std::shared_ptr<Ping> Req;
  std::shared_ptr<PingResponse> Res;
  std::shared_ptr<soap::Fault> Fault_;
};
PELDOR_RECORD(PingBody, "soaptest", PELDOR_FIELD(Req, R"(xml:"urn:dal25 Ping,omitempty")"),
              PELDOR_FIELD(Res, R"(xml:"PingResponse,omitempty")"), PELDOR_FIELD(Fault_, kFaultTag))

// A request body for Ping {"ServiceInstance", "ServiceInstance"} with `count`.
inline PingBody PingRequest(std::int32_t count = 3) {
  PingBody body;
  body.Req = std::make_shared<Ping>(Ping{{"ServiceInstance", "ServiceInstance"}, count});
  return body;
}

// A client of the stand-in endpoint speaking namespace "urn:dal25", version "7.0".
inline std::shared_ptr<Client> ClientFor(const testing::SoapEndpoint& endpoint,
                                         ClientOptions options = {}) {
  auto client = NewClient(boost::urls::url(endpoint.Url()), false, std::move(options));
  client->Namespace = "urn:dal25";
  client->Version = "7.0";
  return client;
}

// One Ping through `client`, the answer dropped.
inline base::Error Call(Client& client) {
  PingBody req = PingRequest();
  PingBody res;
  return client.RoundTrip(base::Context::Background(), req, res);
}

}  // namespace peldor::torvane::dal25::soap
