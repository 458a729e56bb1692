// The request and response records of the API methods that the client core calls: a request
// names its target object in This (the element "_this") and carries the method's arguments in the
// API's order; a response holds the result in Returnval, or nothing. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/reflect/interface.h"
#include "base/reflect/text_enum.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/event.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/types/managed_object_reference.h"
#include "torvane/dal25/types/option_value.h"
#include "torvane/dal25/types/property_collector.h"
#include "torvane/dal25/types/service_content.h"
#include "torvane/dal25/types/session.h"
#include "torvane/dal25/xml/date_time.h"

namespace peldor::torvane::dal25::types {

// First half of sharing a login: the ticket obtained here goes into CloneSession on another
// connection.
struct AcquireCloneTicket {
  types::ManagedObjectReference This;
};
// Pairs the members with their wire names, in struct order. A new field needs both the struct
// member and an entry here, placed where the API's sequence puts it.
PELDOR_RECORD(AcquireCloneTicket, "types", PELDOR_FIELD(This, R"(xml:"_this")"))

struct AcquireCloneTicketResponse {
  // Opaque text, to be handed on unchanged as the CloneTicket of CloneSession.
  std::string Returnval;
};
PELDOR_RECORD(AcquireCloneTicketResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct AcquireGenericServiceTicket {
  types::ManagedObjectReference This;
  // Held through an interface so that a spec of an extending type can be passed. The typeattr mark
  // in the tag goes with that, because the XML then has to name the concrete type.
  types::BaseSessionManagerServiceRequestSpec Spec;
};
PELDOR_RECORD(AcquireGenericServiceTicket, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec,typeattr")"))

struct AcquireGenericServiceTicketResponse {
  // A concrete struct, so its tag needs no typeattr, unlike Spec in the request.
  types::SessionManagerGenericServiceTicket Returnval;
};
PELDOR_RECORD(AcquireGenericServiceTicketResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct AcquireLocalTicket {
  types::ManagedObjectReference This;
  // The account the ticket is wanted for; the request has no field for a password.
  std::string UserName;
};
PELDOR_RECORD(AcquireLocalTicket, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UserName, R"(xml:"userName")"))

struct AcquireLocalTicketResponse {
  // A structured ticket, whereas AcquireCloneTicket returns a bare string; the two are not
  // interchangeable.
  types::SessionManagerLocalTicket Returnval;
};
PELDOR_RECORD(AcquireLocalTicketResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct CancelWaitForUpdates {
  // The property collector whose pending wait is to end. The request has to go out while
  // WaitForUpdatesEx is still outstanding, so it cannot come from the code that is blocked on that
  // call.
  types::ManagedObjectReference This;
};
PELDOR_RECORD(CancelWaitForUpdates, "types", PELDOR_FIELD(This, R"(xml:"_this")"))

struct CancelWaitForUpdatesResponse {};
// Without fields the record still needs a descriptor, because the reply is an element of its own
// and the registry list below names the type.
PELDOR_RECORD(CancelWaitForUpdatesResponse, "types")

struct CloneSession {
  types::ManagedObjectReference This;
  // The Returnval of AcquireCloneTicketResponse: obtained under the session to be cloned, then
  // sent on the connection that is to join it.
  std::string CloneTicket;
};
PELDOR_RECORD(CloneSession, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(CloneTicket, R"(xml:"cloneTicket")"))

struct CloneSessionResponse {
  // The same type as the login responses hold, so a cloned session can be handled like one from a
  // fresh login.
  types::UserSession Returnval;
};
PELDOR_RECORD(CloneSessionResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct CreateCollectorForEvents {
  types::ManagedObjectReference This;
  // Held by value and without omitempty, so the filter element belongs to the request even when no
  // criteria are set.
  types::EventFilterSpec Filter;
};
PELDOR_RECORD(CreateCollectorForEvents, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Filter, R"(xml:"filter")"))

struct CreateCollectorForEventsResponse {
  // Refers to the new collector and holds no events itself. Put it in This of ReadNextEvents or
  // ReadPreviousEvents to page through them, then in DestroyCollector, since the collector lives
  // on the server.
  types::ManagedObjectReference Returnval;
};
PELDOR_RECORD(CreateCollectorForEventsResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct CreateFilter {
  types::ManagedObjectReference This;
  types::PropertyFilterSpec Spec;
  // Decides how a change inside a nested property is reported: true permits just the changed part,
  // false asks for the whole property. With the default, the receiver has no fragments to merge.
  bool PartialUpdates = false;
};
PELDOR_RECORD(CreateFilter, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Spec, R"(xml:"spec")"),
              PELDOR_FIELD(PartialUpdates, R"(xml:"partialUpdates")"))

struct CreateFilterResponse {
  // Names the new filter, which belongs to the collector in the request's This; later
  // WaitForUpdatesEx calls on that collector cover it.
  types::ManagedObjectReference Returnval;
};
PELDOR_RECORD(CreateFilterResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct CreatePropertyCollector {
  // An existing collector, from which a further one is made. Separate collectors keep the filters
  // and update versions of independent callers apart.
  types::ManagedObjectReference This;
};
PELDOR_RECORD(CreatePropertyCollector, "types", PELDOR_FIELD(This, R"(xml:"_this")"))

struct CreatePropertyCollectorResponse {
  // Goes into This of CreateFilter and WaitForUpdatesEx, and finally of DestroyPropertyCollector.
  types::ManagedObjectReference Returnval;
};
PELDOR_RECORD(CreatePropertyCollectorResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct CurrentTime {
  types::ManagedObjectReference This;
};
PELDOR_RECORD(CurrentTime, "types", PELDOR_FIELD(This, R"(xml:"_this")"))

struct CurrentTimeResponse {
  // The server's own time, which may differ from the local clock; prefer it when working out time
  // ranges that the server will evaluate.
  xml::DateTime Returnval;
};
PELDOR_RECORD(CurrentTimeResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct DestroyCollector {
  // The reference from CreateCollectorForEventsResponse; it is of no further use after this call,
  // so drop stored copies.
  types::ManagedObjectReference This;
};
PELDOR_RECORD(DestroyCollector, "types", PELDOR_FIELD(This, R"(xml:"_this")"))

struct DestroyCollectorResponse {};
// With no result to carry, the arrival of the response is itself the sign of success.
PELDOR_RECORD(DestroyCollectorResponse, "types")

struct DestroyPropertyCollector {
  // Takes a property collector, not the event collector that DestroyCollector is for; the filters
  // created on it go with it.
  types::ManagedObjectReference This;
};
PELDOR_RECORD(DestroyPropertyCollector, "types", PELDOR_FIELD(This, R"(xml:"_this")"))

struct DestroyPropertyCollectorResponse {};
PELDOR_RECORD(DestroyPropertyCollectorResponse, "types")

struct FindByDnsName {
  types::ManagedObjectReference This;
  // Limits the search to one datacenter; nullopt searches the whole inventory. It is optional
  // because a default-constructed reference would still count as a value, with empty Type and
  // Value.
  std::optional<types::ManagedObjectReference> Datacenter;
  std::string DnsName;
  // True looks for virtual machines, false for hosts. The tag has no omitempty, so false is stated
  // in the request too.
  bool VmSearch = false;
};
PELDOR_RECORD(FindByDnsName, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"),
              PELDOR_FIELD(DnsName, R"(xml:"dnsName")"),
              PELDOR_FIELD(VmSearch, R"(xml:"vmSearch")"))

struct FindByDnsNameResponse {
  // Unset when nothing matches, so test it before use; a miss is an ordinary response, not an
  // error.
  std::optional<types::ManagedObjectReference> Returnval;
};
PELDOR_RECORD(FindByDnsNameResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct FindByIp {
  types::ManagedObjectReference This;
  // As in FindByDnsName, nullopt sets no limit.
  std::optional<types::ManagedObjectReference> Datacenter;
  // The address as text; the record neither parses nor checks it.
  std::string Ip;
  // Has to be set on purpose when looking for a virtual machine, since the default searches hosts.
  bool VmSearch = false;
};
PELDOR_RECORD(FindByIp, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Datacenter, R"(xml:"datacenter,omitempty")"),
              PELDOR_FIELD(Ip, R"(xml:"ip")"), PELDOR_FIELD(VmSearch, R"(xml:"vmSearch")"))

struct FindByIpResponse {
  // Holds nullopt for an address that matches nothing; otherwise the reference can be the target
  // of further requests.
  std::optional<types::ManagedObjectReference> Returnval;
};
PELDOR_RECORD(FindByIpResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct Login {
  types::ManagedObjectReference This;
  std::string UserName;
  // Clear text, so keep this record out of logs and dumps.
  std::string Password;
  // Empty means no preference: omitempty drops the element and the server picks the locale. An
  // empty string can therefore not be sent as a value of its own.
  std::string Locale;
};
PELDOR_RECORD(Login, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(UserName, R"(xml:"userName")"),
              PELDOR_FIELD(Password, R"(xml:"password")"),
              PELDOR_FIELD(Locale, R"(xml:"locale,omitempty")"))

struct LoginResponse {
  // Describes the session just opened, whose id is what SessionIsActive and TerminateSession take.
  types::UserSession Returnval;
};
PELDOR_RECORD(LoginResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct LoginByToken {
  // There is no field for the token, which has to travel outside this body; filling in the record
  // alone does not complete a login.
  types::ManagedObjectReference This;
  std::string Locale;
};
PELDOR_RECORD(LoginByToken, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Locale, R"(xml:"locale,omitempty")"))

struct LoginByTokenResponse {
  types::UserSession Returnval;
};
PELDOR_RECORD(LoginByTokenResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct LoginExtensionByCertificate {
  types::ManagedObjectReference This;
  // Says which extension is logging in. The certificate has no field here and has to be presented
  // by the connection.
  std::string ExtensionKey;
  std::string Locale;
};
PELDOR_RECORD(LoginExtensionByCertificate, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(ExtensionKey, R"(xml:"extensionKey")"),
              PELDOR_FIELD(Locale, R"(xml:"locale,omitempty")"))

struct LoginExtensionByCertificateResponse {
  types::UserSession Returnval;
};
PELDOR_RECORD(LoginExtensionByCertificateResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct Logout {
  // Names the session manager, not a session: what ends is the session the request is sent under.
  // TerminateSession is the call for ending others by id.
  types::ManagedObjectReference This;
};
PELDOR_RECORD(Logout, "types", PELDOR_FIELD(This, R"(xml:"_this")"))

struct LogoutResponse {};
PELDOR_RECORD(LogoutResponse, "types")

struct QueryOptions {
  types::ManagedObjectReference This;
  // Selects options by name; when empty, omitempty leaves the element out and the request names no
  // option.
  std::string Name;
};
PELDOR_RECORD(QueryOptions, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Name, R"(xml:"name,omitempty")"))

struct QueryOptionsResponse {
  // The elements are interfaces because a record extending OptionValue may arrive; typeattr goes
  // with reading the concrete type from the XML.
  std::vector<types::BaseOptionValue> Returnval;
};
PELDOR_RECORD(QueryOptionsResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty,typeattr")"))

struct ReadNextEvents {
  types::ManagedObjectReference This;
  // Upper limit on the events in one response. It starts at 0, so the caller has to set a positive
  // page size.
  std::int32_t MaxCount = 0;
};
PELDOR_RECORD(ReadNextEvents, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(MaxCount, R"(xml:"maxCount")"))

struct ReadNextEventsResponse {
  // Events of different kinds share the list, so find the concrete type behind an element before
  // using its fields. An empty list means there is nothing further to read in this direction.
  std::vector<types::BaseEvent> Returnval;
};
PELDOR_RECORD(ReadNextEventsResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty,typeattr")"))

struct ReadPreviousEvents {
  // The same kind of collector as for ReadNextEvents. Both calls move one position kept on the
  // server, in opposite directions, so mixing them can return events already seen.
  types::ManagedObjectReference This;
  std::int32_t MaxCount = 0;
};
PELDOR_RECORD(ReadPreviousEvents, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(MaxCount, R"(xml:"maxCount")"))

struct ReadPreviousEventsResponse {
  std::vector<types::BaseEvent> Returnval;
};
PELDOR_RECORD(ReadPreviousEventsResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty,typeattr")"))

struct RetrieveProperties {
  types::ManagedObjectReference This;
  // Several specs can share one request; their results come back in one flat list.
  std::vector<types::PropertyFilterSpec> SpecSet;
};
PELDOR_RECORD(RetrieveProperties, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(SpecSet, R"(xml:"specSet,omitempty")"))

struct RetrievePropertiesResponse {
  // ObjectContent is a concrete type, hence no typeattr here, unlike the event and option lists.
  std::vector<types::ObjectContent> Returnval;
};
PELDOR_RECORD(RetrievePropertiesResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

struct RetrieveServiceContent {
  // The service instance, whose Type and Value are both "ServiceInstance". As this reference is
  // known in advance, the call can come first, before other references have been obtained.
  types::ManagedObjectReference This;
};
PELDOR_RECORD(RetrieveServiceContent, "types", PELDOR_FIELD(This, R"(xml:"_this")"))

struct RetrieveServiceContentResponse {
  // Supplies the references, such as the session manager's and the property collector's, that go
  // into This of other requests.
  types::ServiceContent Returnval;
};
PELDOR_RECORD(RetrieveServiceContentResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct SessionIsActive {
  types::ManagedObjectReference This;
  // The element is "sessionID" here but "sessionId" in TerminateSession. XML names are
  // case-sensitive, so the two spellings must not be unified.
  std::string SessionID;
  std::string UserName;
};
PELDOR_RECORD(SessionIsActive, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(SessionID, R"(xml:"sessionID")"),
              PELDOR_FIELD(UserName, R"(xml:"userName")"))

struct SessionIsActiveResponse {
  // Starts as false, so a response that was not filled in reads as "not active".
  bool Returnval = false;
};
PELDOR_RECORD(SessionIsActiveResponse, "types", PELDOR_FIELD(Returnval, R"(xml:"returnval")"))

struct SetLocale {
  types::ManagedObjectReference This;
  // No omitempty, unlike Locale in the login requests: the value is the purpose of this call.
  std::string Locale;
};
PELDOR_RECORD(SetLocale, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Locale, R"(xml:"locale")"))

struct SetLocaleResponse {};
PELDOR_RECORD(SetLocaleResponse, "types")

struct TerminateSession {
  types::ManagedObjectReference This;
  // One element per id: {"a", "b"} gives two sessionId elements, and an empty vector gives none.
  std::vector<std::string> SessionId;
};
PELDOR_RECORD(TerminateSession, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(SessionId, R"(xml:"sessionId,omitempty")"))

struct TerminateSessionResponse {};
PELDOR_RECORD(TerminateSessionResponse, "types")

struct WaitForUpdatesEx {
  types::ManagedObjectReference This;
  // Leave empty on the first call, which asks for the full state; afterwards pass the version from
  // the last UpdateSet, so that the reply holds just what changed since then.
  std::string Version;
  // With nullopt the request sets no limits of its own, and the call may block until something
  // changes.
  std::optional<types::WaitOptions> Options;
};
PELDOR_RECORD(WaitForUpdatesEx, "types", PELDOR_FIELD(This, R"(xml:"_this")"),
              PELDOR_FIELD(Version, R"(xml:"version,omitempty")"),
              PELDOR_FIELD(Options, R"(xml:"options,omitempty")"))

struct WaitForUpdatesExResponse {
  // Is nullopt when the wait ended without a change, as when its time limit ran out; repeat the
  // call with the same Version.
  std::optional<types::UpdateSet> Returnval;
};
PELDOR_RECORD(WaitForUpdatesExResponse, "types",
              PELDOR_FIELD(Returnval, R"(xml:"returnval,omitempty")"))

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_METHOD_RECORDS_RECORDS(X)                            \
  X(::peldor::torvane::dal25::types::AcquireCloneTicket)                  \
  X(::peldor::torvane::dal25::types::AcquireCloneTicketResponse)          \
  X(::peldor::torvane::dal25::types::AcquireGenericServiceTicket)         \
  X(::peldor::torvane::dal25::types::AcquireGenericServiceTicketResponse) \
  X(::peldor::torvane::dal25::types::AcquireLocalTicket)                  \
  X(::peldor::torvane::dal25::types::AcquireLocalTicketResponse)          \
  X(::peldor::torvane::dal25::types::CancelWaitForUpdates)                \
  X(::peldor::torvane::dal25::types::CancelWaitForUpdatesResponse)        \
  X(::peldor::torvane::dal25::types::CloneSession)                        \
  X(::peldor::torvane::dal25::types::CloneSessionResponse)                \
  X(::peldor::torvane::dal25::types::CreateCollectorForEvents)            \
  X(::peldor::torvane::dal25::types::CreateCollectorForEventsResponse)    \
  X(::peldor::torvane::dal25::types::CreateFilter)                        \
  X(::peldor::torvane::dal25::types::CreateFilterResponse)                \
  X(::peldor::torvane::dal25::types::CreatePropertyCollector)             \
  X(::peldor::torvane::dal25::types::CreatePropertyCollectorResponse)     \
  X(::peldor::torvane::dal25::types::CurrentTime)                         \
  X(::peldor::torvane::dal25::types::CurrentTimeResponse)                 \
  X(::peldor::torvane::dal25::types::DestroyCollector)                    \
  X(::peldor::torvane::dal25::types::DestroyCollectorResponse)            \
  X(::peldor::torvane::dal25::types::DestroyPropertyCollector)            \
  X(::peldor::torvane::dal25::types::DestroyPropertyCollectorResponse)    \
  X(::peldor::torvane::dal25::types::FindByDnsName)                       \
  X(::peldor::torvane::dal25::types::FindByDnsNameResponse)               \
  X(::peldor::torvane::dal25::types::FindByIp)                            \
  X(::peldor::torvane::dal25::types::FindByIpResponse)                    \
  X(::peldor::torvane::dal25::types::Login)                               \
  X(::peldor::torvane::dal25::types::LoginResponse)                       \
  X(::peldor::torvane::dal25::types::LoginByToken)                        \
  X(::peldor::torvane::dal25::types::LoginByTokenResponse)                \
  X(::peldor::torvane::dal25::types::LoginExtensionByCertificate)         \
  X(::peldor::torvane::dal25::types::LoginExtensionByCertificateResponse) \
  X(::peldor::torvane::dal25::types::Logout)                              \
  X(::peldor::torvane::dal25::types::LogoutResponse)                      \
  X(::peldor::torvane::dal25::types::QueryOptions)                        \
  X(::peldor::torvane::dal25::types::QueryOptionsResponse)                \
  X(::peldor::torvane::dal25::types::ReadNextEvents)                      \
  X(::peldor::torvane::dal25::types::ReadNextEventsResponse)              \
  X(::peldor::torvane::dal25::types::ReadPreviousEvents)                  \
  X(::peldor::torvane::dal25::types::ReadPreviousEventsResponse)          \
  X(::peldor::torvane::dal25::types::RetrieveProperties)                  \
  X(::peldor::torvane::dal25::types::RetrievePropertiesResponse)          \
  X(::peldor::torvane::dal25::types::RetrieveServiceContent)              \
  X(::peldor::torvane::dal25::types::RetrieveServiceContentResponse)      \
  X(::peldor::torvane::dal25::types::SessionIsActive)                     \
  X(::peldor::torvane::dal25::types::SessionIsActiveResponse)             \
  X(::peldor::torvane::dal25::types::SetLocale)                           \
  X(::peldor::torvane::dal25::types::SetLocaleResponse)                   \
  X(::peldor::torvane::dal25::types::TerminateSession)                    \
  X(::peldor::torvane::dal25::types::TerminateSessionResponse)            \
  X(::peldor::torvane::dal25::types::WaitForUpdatesEx)                    \
  X(::peldor::torvane::dal25::types::WaitForUpdatesExResponse)
// Applies PELDOR_DAL25_EXTERN to each listed type; the registry can reuse the list with a
// different X. A new record therefore needs a line in the list besides its struct and
// PELDOR_RECORD.
PELDOR_DAL25_METHOD_RECORDS_RECORDS(PELDOR_DAL25_EXTERN)
