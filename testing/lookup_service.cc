/*
 * Answers SOAP requests by operation name from a state that tests change while it serves. The
 * mounted service hands each request to State::Serve, which records it and then builds the reply
 * as text, all under the one mutex that the setters and Requests also take. A change therefore
 * shows from the next request served and never halfway through a reply.
 */
#include "testing/lookup_service.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <mutex>

#include "testing/mgmt_replies.h"
#include "testing/mgmt_xml.h"

namespace peldor::testing {
namespace {

using mgmt_xml::Child;
using mgmt_xml::Content;

// The text goes in as it stands, so a value holding "&" or "<" must come already escaped.
std::string Element(std::string_view name, std::string_view text) {
  return "<" + std::string(name) + ">" + std::string(text) + "</" + std::string(name) + ">";
}

// The service type a List request's filter names (empty texts for none).
std::pair<std::string, std::string> FilterServiceType(std::string_view body) {
  // The document owns every node reached below; the returned strings are built before it is freed.
  // The options keep libxml2 off the network and stop it printing parse errors.
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      &xmlFreeDoc);
  if (!doc) return {};
  xmlNode* list = Child(Child(xmlDocGetRootElement(doc.get()), "Body"), "List");
  xmlNode* type = Child(Child(list, "filterCriteria"), "serviceType");
  return {Content(Child(type, "product")), Content(Child(type, "type"))};
}

// `n` is the registration's place in the whole list and becomes its id, so the first is
// "service-0". Each endpoint gets a serviceEndpoints element of its own, with one sslTrust per
// certificate.
std::string RegistrationXml(const LookupRegistration& r, int n) {
  std::string x = "<returnval>" + Element("serviceVersion", "2.0");
  for (const LookupEndpoint& e : r.endpoints) {
    x += "<serviceEndpoints>" + Element("url", e.url) + "<endpointType>" +
         Element("protocol", e.protocol) + Element("type", e.type) + "</endpointType>";
    for (const std::string& cert : e.ssl_trust) x += Element("sslTrust", cert);
    x += "</serviceEndpoints>";
  }
  x += Element("ownerId", "owner") + "<serviceType>" + Element("product", r.product) +
       Element("type", r.type) + "</serviceType>" +
       Element("serviceId", "service-" + std::to_string(n)) + Element("siteId", "default-site") +
       "</returnval>";
  return x;
}

}  // namespace

// `mu` guards every other field. The request handler shares ownership of this object, so it can
// still run after the LookupService is gone.
struct LookupService::State {
  mutable std::mutex mu;
  std::vector<LookupRegistration> registrations;
  bool service_registration = true;
  std::string site_id = "default-site";
  bool down = false;
  std::vector<SoapRequest> requests;

  SoapReply Serve(const SoapRequest& req);
};

SoapReply LookupService::State::Serve(const SoapRequest& req) {
  std::lock_guard lock(mu);
  // Recorded before any check, so requests refused with 503 or 400 are kept too.
  requests.push_back(req);
  if (down) return {503, {}, "service unavailable"};
  if (req.method != "POST" || !req.parsed) return {400, {}, "bad request"};
  const std::string& method = req.operation;
  if (method == "RetrieveServiceContent") {
    std::string content =
        "<lookupService type=\"LookupLookupService\">lookupService"
        "</lookupService>";
    if (service_registration) {
      content +=
          "<serviceRegistration type=\"LookupServiceRegistration\">"
          "ServiceRegistration</serviceRegistration>";
    }
    content +=
        "<deploymentInformationService type=\"LookupDeploymentInformationService\">"
        "deploymentInformationService</deploymentInformationService>"
        "<l10n type=\"LookupL10n\">l10n</l10n>";
    return MgmtOk("<RetrieveServiceContentResponse xmlns=\"urn:lookup\"><returnval>" + content +
                  "</returnval></RetrieveServiceContentResponse>");
  }
  if (method == "List") {
    auto [product, type] = FilterServiceType(req.body);
    std::string out = "<ListResponse xmlns=\"urn:lookup\">";
    for (std::size_t i = 0; i < registrations.size(); ++i) {
      const LookupRegistration& r = registrations[i];
      // An empty filter text matches everything: with a product and no type, all registrations of
      // that product are listed. When nothing matches, the reply is an empty ListResponse, not a
      // fault.
      if ((product.empty() || product == r.product) && (type.empty() || type == r.type)) {
        // Numbered by place in the full list, not among the matches: if only the second
        // registration matches, it is still "service-1".
        out += RegistrationXml(r, static_cast<int>(i));
      }
    }
    return MgmtOk(out + "</ListResponse>");
  }
  if (method == "GetSiteId") {
    return MgmtOk("<GetSiteIdResponse xmlns=\"urn:lookup\">" + Element("returnval", site_id) +
                  "</GetSiteIdResponse>");
  }
  return MgmtFault("Unsupported method " + method, "InvalidRequest");
}

// The handler captures the shared state and not `this`. state_ must be initialized before
// service_, since the capture copies it.
LookupService::LookupService(MgmtServer& server)
    : state_(std::make_shared<State>()),
      service_(server, "/lookupservice/sdk",
               [state = state_](const SoapRequest& req) { return state->Serve(req); }) {}

LookupService::~LookupService() = default;

int LookupService::Listen(std::string host, const IssuedCert& cert) {
  return service_.Listen(std::move(host), cert);
}

// Replaces the whole list, so the ids are counted from "service-0" again.
void LookupService::SetRegistrations(std::vector<LookupRegistration> registrations) {
  std::lock_guard lock(state_->mu);
  state_->registrations = std::move(registrations);
}

void LookupService::SetServiceRegistration(bool present) {
  std::lock_guard lock(state_->mu);
  state_->service_registration = present;
}

// Changes only the answer to GetSiteId; listed registrations keep "default-site".
void LookupService::SetSiteId(std::string site_id) {
  std::lock_guard lock(state_->mu);
  state_->site_id = std::move(site_id);
}

void LookupService::SetDown(bool down) {
  std::lock_guard lock(state_->mu);
  state_->down = down;
}

// Returns a copy made under the lock, so the caller can walk it while more requests arrive.
std::vector<SoapRequest> LookupService::Requests() const {
  std::lock_guard lock(state_->mu);
  return state_->requests;
}

}  // namespace peldor::testing
