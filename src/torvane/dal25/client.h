// The handle through which the service talks to the management server's dal25 API: the SOAP
// client (address, TLS trust, cookies, API namespace and version), the server's service content
// (the references of its manager objects, read once when the client is made) and the
// round-tripper every call goes through (at first the one given to NewClient; owners may wrap
// it, for instance in a re-login or keep-alive layer). The client is itself a round-tripper, so
// it is handed to the method stubs.
//
// Threads: NewClient, UseServiceVersion and the replacement of RoundTripper happen while the
// client is still owned by the task that makes it; after that, any number of calls may run at
// once (the round-tripper must be safe for that). The JSON form holds the session cookie: never
// log it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/sync/context.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/service_content.h"
#include "torvane/dal25/xml/date_time.h"

namespace peldor::torvane::dal25 {

// The object on which RetrieveServiceContent and CurrentTime are invoked.
inline const types::ManagedObjectReference ServiceInstance{"ServiceInstance", "ServiceInstance"};

class Client final : public soap::RoundTripper {
 public:
  // The SOAP client; absent when the client was made on another round-tripper.
  std::shared_ptr<soap::Client> SoapClient;
  types::ServiceContent ServiceContent;
  std::shared_ptr<soap::RoundTripper> RoundTripper;
  // How long UseServiceVersion waits for the server's service-versions document.
  base::Duration ServiceVersionsTimeout = std::chrono::seconds(60);

  // Takes the API namespace and version the server advertises in its document
  // "/sdk/<kind>ServiceVersions.xml" (the last namespace entry wins); later calls carry them in
  // their SOAPAction, while request elements stay in "urn:dal25". Waits at most
  // ServiceVersionsTimeout, and no longer than `ctx` allows. Fails with the transport's error,
  // "http.Get(<path>): <status>" or "xml.Decode(<path>): <error>"; values decoded before a
  // decoding failure are kept. Needs the SOAP client.
  base::Error UseServiceVersion(std::string_view kind = "dal",
                                const base::Context& ctx = base::Context::Background());

  // Passes the call to RoundTripper.
  base::Error RoundTrip(const base::Context& ctx, soap::HasFault& req,
                        soap::HasFault& res) override;

  // {"SoapClient": the SOAP client's own saved form, "ServiceContent": the service content}.
  base::Result<std::string> MarshalJSON() const;
  // Reads a saved form: the SOAP client is rebuilt from its saved form (and becomes the
  // round-tripper), the service content is restored. On a decoding failure the client is left
  // as it was.
  base::Error UnmarshalJSON(std::string_view data);

  // The client has its SOAP client and a service content that names a session manager.
  bool Valid() const;
  // The path of the API endpoint.
  static std::string_view Path() { return "/sdk"; }
  // The server is a management server (its API type is exactly "Saltrim"), not a single host.
  bool IsSLT() const;
};

// A client on `rt`. When `rt` is a SOAP client, it becomes SoapClient and gets the namespace
// "urn:dal25" when it has none ("urn:" before one without a colon) and the version "7.0" when it
// has none. The service content is read through `rt` itself; its failure is returned unchanged,
// with no client.
base::Result<std::shared_ptr<Client>> NewClient(const base::Context& ctx,
                                                std::shared_ptr<soap::RoundTripper> rt);

// The service instance's content, or an empty record and the error. A reply without the
// response fails too.
base::Result<types::ServiceContent> GetServiceContent(const base::Context& ctx,
                                                      soap::RoundTripper& rt);

// The server's current time, or none and the error. A reply without the response fails too.
base::Result<xml::DateTime> GetCurrentTime(const base::Context& ctx, soap::RoundTripper& rt);

}  // namespace peldor::torvane::dal25
