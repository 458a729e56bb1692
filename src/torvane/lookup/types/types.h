// The records of the lookup service's SOAP API ("urn:lookup"): its service content, the service
// registrations it lists and the filter that selects them. Optional elements are left out of a
// request when empty. Plain values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/reflect/type_of.h"
#include "torvane/dal25/types/managed_object_reference.h"

namespace peldor::torvane::lookup::types {

using dal25::types::ManagedObjectReference;

// What NewClient reads once and keeps in the client. It supplies the object references that later
// requests are addressed to.
struct LookupServiceContent {
  ManagedObjectReference LookupService;
  // Null when the server names none; Client::List and Client::SiteID test it before they
  // dereference it.
  std::shared_ptr<ManagedObjectReference> ServiceRegistration;
  ManagedObjectReference DeploymentInformationService;
  ManagedObjectReference L10n;
};
// Each row ties a field to its XML element. Of the four, serviceRegistration alone may be left
// out, which is why its field is a pointer.
PELDOR_RECORD(LookupServiceContent, "types", PELDOR_FIELD(LookupService, R"(xml:"lookupService")"),
              PELDOR_FIELD(ServiceRegistration, R"(xml:"serviceRegistration,omitempty")"),
              PELDOR_FIELD(DeploymentInformationService, R"(xml:"deploymentInformationService")"),
              PELDOR_FIELD(L10n, R"(xml:"l10n")"))

struct LookupServiceRegistrationServiceType {
  std::string Product;
  std::string Type;
};
// Neither row has omitempty, so a filter that sets just Product still carries an empty type
// element. Leave the whole pointer null in the filter to omit both.
PELDOR_RECORD(LookupServiceRegistrationServiceType, "types",
              PELDOR_FIELD(Product, R"(xml:"product")"), PELDOR_FIELD(Type, R"(xml:"type")"))

struct LookupServiceRegistrationEndpointType {
  std::string Protocol;
  std::string Type;
};
// Here each part may be left out by itself, unlike in the service type: an empty Protocol with a
// set Type sends the type alone.
PELDOR_RECORD(LookupServiceRegistrationEndpointType, "types",
              PELDOR_FIELD(Protocol, R"(xml:"protocol,omitempty")"),
              PELDOR_FIELD(Type, R"(xml:"type,omitempty")"))

struct LookupServiceRegistrationFilter {
  // Empty means not sent, so a filter cannot ask for registrations whose site id is empty.
  std::string SiteId;
  std::string NodeId;
  // Null leaves the criterion out of the request; the same goes for EndpointType.
  std::shared_ptr<LookupServiceRegistrationServiceType> ServiceType;
  std::shared_ptr<LookupServiceRegistrationEndpointType> EndpointType;
};
// Since all four rows have omitempty, a filter with only ServiceType and EndpointType set is
// written as those two elements and nothing else.
PELDOR_RECORD(LookupServiceRegistrationFilter, "types",
              PELDOR_FIELD(SiteId, R"(xml:"siteId,omitempty")"),
              PELDOR_FIELD(NodeId, R"(xml:"nodeId,omitempty")"),
              PELDOR_FIELD(ServiceType, R"(xml:"serviceType,omitempty")"),
              PELDOR_FIELD(EndpointType, R"(xml:"endpointType,omitempty")"))

struct LookupServiceRegistrationAttribute {
  // The same record serves a registration's own attributes and those of its endpoints.
  std::string Key;
  std::string Value;
};
PELDOR_RECORD(LookupServiceRegistrationAttribute, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(Value, R"(xml:"value")"))

struct LookupServiceRegistrationEndpoint {
  // EndpointURL returns this text unchanged and parses it just to find the host for the
  // thumbprint.
  std::string Url;
  // Held by value, so an endpoint has this member even when its protocol and type are both empty.
  LookupServiceRegistrationEndpointType EndpointType;
  // Certificates, each the standard base64 of its DER form.
  std::vector<std::string> SslTrust;
  std::vector<LookupServiceRegistrationAttribute> EndpointAttributes;
};
// An endpoint without sslTrust elements has an empty list, for which endpointThumbprint returns an
// empty text without logging.
PELDOR_RECORD(LookupServiceRegistrationEndpoint, "types", PELDOR_FIELD(Url, R"(xml:"url")"),
              PELDOR_FIELD(EndpointType, R"(xml:"endpointType")"),
              PELDOR_FIELD(SslTrust, R"(xml:"sslTrust,omitempty")"),
              PELDOR_FIELD(EndpointAttributes, R"(xml:"endpointAttributes,omitempty")"))

struct LookupServiceRegistrationInfo {
  std::string ServiceVersion;
  std::string VendorNameResourceKey;
  std::string VendorNameDefault;
  std::string VendorProductInfoResourceKey;
  std::string VendorProductInfoDefault;
  // The order matters to EndpointURL, which takes the first entry; an empty list makes it return
  // its fallback path.
  std::vector<LookupServiceRegistrationEndpoint> ServiceEndpoints;
  std::vector<LookupServiceRegistrationAttribute> ServiceAttributes;
  std::string ServiceNameResourceKey;
  std::string ServiceNameDefault;
  std::string ServiceDescriptionResourceKey;
  std::string ServiceDescriptionDefault;
  std::string OwnerId;
  // The part of a registration that corresponds to the filter's ServiceType, there a pointer
  // because it may be left out.
  LookupServiceRegistrationServiceType ServiceType;
  std::string NodeId;
  std::string ServiceId;
  std::string SiteId;
};
// The rows without omitempty are serviceVersion, ownerId, serviceType, serviceId and siteId. Note
// that siteId is among them here, whereas in the filter it is optional; nodeId is optional in
// both.
PELDOR_RECORD(
    LookupServiceRegistrationInfo, "types", PELDOR_FIELD(ServiceVersion, R"(xml:"serviceVersion")"),
    PELDOR_FIELD(VendorNameResourceKey, R"(xml:"vendorNameResourceKey,omitempty")"),
    PELDOR_FIELD(VendorNameDefault, R"(xml:"vendorNameDefault,omitempty")"),
    PELDOR_FIELD(VendorProductInfoResourceKey, R"(xml:"vendorProductInfoResourceKey,omitempty")"),
    PELDOR_FIELD(VendorProductInfoDefault, R"(xml:"vendorProductInfoDefault,omitempty")"),
    PELDOR_FIELD(ServiceEndpoints, R"(xml:"serviceEndpoints,omitempty")"),
    PELDOR_FIELD(ServiceAttributes, R"(xml:"serviceAttributes,omitempty")"),
    PELDOR_FIELD(ServiceNameResourceKey, R"(xml:"serviceNameResourceKey,omitempty")"),
    PELDOR_FIELD(ServiceNameDefault, R"(xml:"serviceNameDefault,omitempty")"),
    PELDOR_FIELD(ServiceDescriptionResourceKey, R"(xml:"serviceDescriptionResourceKey,omitempty")"),
    PELDOR_FIELD(ServiceDescriptionDefault, R"(xml:"serviceDescriptionDefault,omitempty")"),
    PELDOR_FIELD(OwnerId, R"(xml:"ownerId")"), PELDOR_FIELD(ServiceType, R"(xml:"serviceType")"),
    PELDOR_FIELD(NodeId, R"(xml:"nodeId,omitempty")"),
    PELDOR_FIELD(ServiceId, R"(xml:"serviceId")"), PELDOR_FIELD(SiteId, R"(xml:"siteId")"))

// The requests and their answers.

struct RetrieveServiceContent {
  // NewClient passes ServiceInstance here, which goes out as an element _this with the type
  // LookupServiceInstance and the text ServiceInstance.
  ManagedObjectReference This;
};
PELDOR_RECORD(RetrieveServiceContent, "types", PELDOR_FIELD(This, R"(xml:"_this")"))

struct RetrieveServiceContentResponse {
  // NewClient moves this into the client, so the response record is not to be read afterwards.
  LookupServiceContent Returnval;
};
PELDOR_RECORD(RetrieveServiceContentResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct List {
  // The registration object from the service content, not the service's root object.
  ManagedObjectReference This;
  // Null leaves the element out, and the service then lists all registrations.
  std::shared_ptr<LookupServiceRegistrationFilter> FilterCriteria;
};
PELDOR_RECORD(List, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(FilterCriteria, R"(xml:"filterCriteria,omitempty")"))

struct ListResponse {
  // Kept in the order received; EndpointURL relies on the first entry.
  std::vector<LookupServiceRegistrationInfo> Returnval;
};
// With no matches the reply has no returnval elements and the list is empty, which is not an
// error.
PELDOR_RECORD(ListResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct GetSiteId {
  // The registration object again, so this request too depends on the service content naming one.
  ManagedObjectReference This;
};
PELDOR_RECORD(GetSiteId, "types", PELDOR_FIELD(This, R"(xml:"_this")"))

struct GetSiteIdResponse {
  std::string Returnval;
};
// A single required text, unlike the repeated returnval of ListResponse.
PELDOR_RECORD(GetSiteIdResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

}  // namespace peldor::torvane::lookup::types
