/*
 * Builds the dal25 client on a round-tripper, reads the server's service content through it, and
 * saves or restores the result as JSON. The free functions turn a method stub's reply into a value
 * or an error, and a missing response counts as an error. Calls made on the client itself are
 * forwarded to its current round-tripper, while UseServiceVersion goes straight to the SOAP
 * client's transport and changes the namespace and version kept there.
 */
#include "torvane/dal25/client.h"

#include "base/gofmt/path.h"
#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/json/raw_message.h"
#include "torvane/dal25/methods/methods.h"
#include "torvane/dal25/types/method_records.h"
#include "torvane/dal25/xml/decoder.h"

namespace peldor::torvane::dal25 {

// The service-versions document, read into the SOAP client's namespace and version.
struct serviceVersions {
  // Both paths lead into a repeated element, so each further entry overwrites the one before and
  // the last one stays.
  std::string Namespace;
  std::string Version;
};
PELDOR_RECORD(serviceVersions, "dal25", PELDOR_FIELD(Namespace, R"(xml:"namespace>name")"),
              PELDOR_FIELD(Version, R"(xml:"namespace>version")"))

struct marshaledClient {
  // Holds the SOAP client's own JSON text unparsed, so that soap::Client alone decides its saved
  // form.
  base::json::RawMessage SoapClient;
  types::ServiceContent ServiceContent;
};
PELDOR_RECORD(marshaledClient, "dal25", PELDOR_FIELD(SoapClient, ""),
              PELDOR_FIELD(ServiceContent, ""))

base::Result<std::shared_ptr<Client>> NewClient(const base::Context& ctx,
                                                std::shared_ptr<soap::RoundTripper> rt) {
  auto client = std::make_shared<Client>();
  client->RoundTripper = rt;
  // The namespace and version must be filled in before the service content is read below, since
  // that request already carries them in its SOAPAction.
  if (auto soap_client = std::dynamic_pointer_cast<soap::Client>(rt)) {
    client->SoapClient = soap_client;
    if (soap_client->Namespace.empty()) {
      soap_client->Namespace = "urn:dal25";
    } else if (soap_client->Namespace.find(':') == std::string::npos) {
      // A bare name such as "dal25" becomes "urn:dal25".
      soap_client->Namespace = "urn:" + soap_client->Namespace;
    }
    if (soap_client->Version.empty()) soap_client->Version = "7.0";
  }
  auto [content, err] = GetServiceContent(ctx, *rt);
  if (err) return {nullptr, err};
  client->ServiceContent = std::move(content);
  return {std::move(client), {}};
}

base::Result<types::ServiceContent> GetServiceContent(const base::Context& ctx,
                                                      soap::RoundTripper& rt) {
  auto [res, err] = methods::RetrieveServiceContent(ctx, rt, {ServiceInstance});
  if (err) return {{}, err};
  if (res == nullptr) {
    return {{}, base::Error::New("RetrieveServiceContent: the reply holds no response")};
  }
  return {std::move(res->Returnval), {}};
}

base::Result<xml::DateTime> GetCurrentTime(const base::Context& ctx, soap::RoundTripper& rt) {
  auto [res, err] = methods::CurrentTime(ctx, rt, {ServiceInstance});
  if (err) return {{}, err};
  if (res == nullptr) return {{}, base::Error::New("CurrentTime: the reply holds no response")};
  return {res->Returnval, {}};
}

base::Error Client::UseServiceVersion(std::string_view kind, const base::Context& parent) {
  if (!SoapClient) return base::Error::New("UseServiceVersion: the client has no SOAP client");
  boost::urls::url u = SoapClient->URL();
  // For the kind "dal" this gives "/sdk/dalServiceVersions.xml".
  std::string path = base::gofmt::path::Join({Path(), std::string(kind) + "ServiceVersions.xml"});
  u.set_path(path);

  base::http::ClientRequest request;
  request.method = "GET";
  request.url = std::string(u.buffer());
  auto [ctx, cancel] = base::WithTimeout(parent, ServiceVersionsTimeout);
  auto [reply, err] = SoapClient->DefaultTransport()->Do(ctx, std::move(request));
  // Cancelled before the error is looked at, so the timeout is released on both paths.
  cancel();
  if (err) return err;
  if (reply.status != 200) {
    return base::Error::New("http.Get(" + path + "): " + reply.status_text);
  }
  // Starts from the current values, so an element absent from the document leaves its setting as
  // it was.
  serviceVersions versions{SoapClient->Namespace, SoapClient->Version};
  xml::Decoder decoder(reply.body);
  base::Error decode_err = decoder.Decode(&versions);
  // Stored before the decoding error is returned, which keeps the entries read up to the break.
  SoapClient->Namespace = std::move(versions.Namespace);
  SoapClient->Version = std::move(versions.Version);
  if (decode_err)
    return base::Error::Wrap(decode_err, "xml.Decode(" + path + "): " + decode_err.Text());
  return {};
}

// RoundTripper must be set: a default-made client has none until one is assigned or restored.
base::Error Client::RoundTrip(const base::Context& ctx, soap::HasFault& req, soap::HasFault& res) {
  return RoundTripper->RoundTrip(ctx, req, res);
}

base::Result<std::string> Client::MarshalJSON() const {
  marshaledClient saved;
  if (SoapClient) {
    auto [text, err] = SoapClient->MarshalJSON();
    if (err) return {"", err};
    saved.SoapClient.value = std::move(text);
  }
  saved.ServiceContent = ServiceContent;
  return base::json::Marshal(saved);
}

// Everything that can fail works on locals; the members are assigned only after the last check, so
// an error changes nothing.
base::Error Client::UnmarshalJSON(std::string_view data) {
  marshaledClient saved;
  if (base::Error err = base::json::Unmarshal(data, saved)) return err;
  std::shared_ptr<soap::Client> soap_client;
  // A saved form may lack the SOAP client, as when the client was made on another round-tripper.
  // SoapClient and RoundTripper then both end up null.
  if (!saved.SoapClient.value.empty() && saved.SoapClient.value != "null") {
    auto [restored, err] = soap::Client::UnmarshalJSON(saved.SoapClient.value);
    if (err) return err;
    soap_client = std::move(restored);
  }
  SoapClient = soap_client;
  ServiceContent = std::move(saved.ServiceContent);
  RoundTripper = std::move(soap_client);
  return {};
}

// Looks only at what is stored and asks the server nothing, so an expired session does not show
// here.
bool Client::Valid() const {
  return SoapClient != nullptr && ServiceContent.SessionManager.has_value();
}

bool Client::IsSLT() const { return ServiceContent.About.ApiType == "Saltrim"; }

}  // namespace peldor::torvane::dal25
