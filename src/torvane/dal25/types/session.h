// The session manager's records: a login session, the tickets the server hands out and the
// service requests a generic ticket is asked for. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/reflect/interface.h"
#include "base/reflect/type_of.h"
#include "torvane/dal25/types/arrays.h"
#include "torvane/dal25/types/extern.h"
#include "torvane/dal25/xml/date_time.h"

namespace peldor::torvane::dal25::types {

// The tags split the members in two: Key through MessageLocale lack omitempty and are written even
// when empty, while the members from ExtensionSession on are left out when they hold nothing.
struct UserSession {
  std::string Key;
  std::string UserName;
  std::string FullName;
  xml::DateTime LoginTime;
  xml::DateTime LastActiveTime;
  std::string Locale;
  std::string MessageLocale;
  // Optional, so that a server that said nothing about it can be told from one that said false.
  std::optional<bool> ExtensionSession;
  std::string IpAddress;
  std::string UserAgent;
  // Starts at 0 and is left out of the XML at 0, so a count of 0 and a missing count read the
  // same.
  std::int64_t CallCount = 0;
};
// The XML names come from these tags, not from the C++ names: UserName travels as userName. A new
// member needs an entry here as well as in the struct.
PELDOR_RECORD(UserSession, "types", PELDOR_FIELD(Key, R"(xml:"key")"),
              PELDOR_FIELD(UserName, R"(xml:"userName")"),
              PELDOR_FIELD(FullName, R"(xml:"fullName")"),
              PELDOR_FIELD(LoginTime, R"(xml:"loginTime")"),
              PELDOR_FIELD(LastActiveTime, R"(xml:"lastActiveTime")"),
              PELDOR_FIELD(Locale, R"(xml:"locale")"),
              PELDOR_FIELD(MessageLocale, R"(xml:"messageLocale")"),
              PELDOR_FIELD(ExtensionSession, R"(xml:"extensionSession,omitempty")"),
              PELDOR_FIELD(IpAddress, R"(xml:"ipAddress,omitempty")"),
              PELDOR_FIELD(UserAgent, R"(xml:"userAgent,omitempty")"),
              PELDOR_FIELD(CallCount, R"(xml:"callCount,omitempty")"))

struct SessionManagerGenericServiceTicket {
  // The one element of this ticket that is written even when empty; the host name and thumbprint
  // are left out.
  std::string Id;
  std::string HostName;
  std::string SslThumbprint;
};
PELDOR_RECORD(SessionManagerGenericServiceTicket, "types", PELDOR_FIELD(Id, R"(xml:"id")"),
              PELDOR_FIELD(HostName, R"(xml:"hostName,omitempty")"),
              PELDOR_FIELD(SslThumbprint, R"(xml:"sslThumbprint,omitempty")"))

struct SessionManagerLocalTicket {
  std::string UserName;
  std::string PasswordFilePath;
};
// Neither tag has omitempty, so both elements are present even when their strings are empty.
PELDOR_RECORD(SessionManagerLocalTicket, "types", PELDOR_FIELD(UserName, R"(xml:"userName")"),
              PELDOR_FIELD(PasswordFilePath, R"(xml:"passwordFilePath")"))

// A service request a generic ticket is asked for, held by reference and written with its type
// attribute.
struct BaseSessionManagerServiceRequestSpec : base::reflect::Interface {};
// The request structs below derive from SessionManagerServiceRequestSpec and not from this holder,
// so a request is put into the holder rather than converted to it by C++ inheritance.
PELDOR_INTERFACE(BaseSessionManagerServiceRequestSpec, "types")

struct SessionManagerServiceRequestSpec {};
PELDOR_RECORD(SessionManagerServiceRequestSpec, "types")

struct SessionManagerHttpServiceRequestSpec : SessionManagerServiceRequestSpec {
  // Left out when empty, whereas Url is written regardless.
  std::string Method;
  std::string Url;
};
PELDOR_RECORD(SessionManagerHttpServiceRequestSpec, "types",
              PELDOR_BASE(SessionManagerServiceRequestSpec, ""),
              PELDOR_FIELD(Method, R"(xml:"method,omitempty")"), PELDOR_FIELD(Url, R"(xml:"url")"))

struct SessionManagerSelkaServiceRequestSpec : SessionManagerServiceRequestSpec {
  // Unlike the Method of the HTTP request, this one is written even when empty.
  std::string Method;
};
PELDOR_RECORD(SessionManagerSelkaServiceRequestSpec, "types",
              PELDOR_BASE(SessionManagerServiceRequestSpec, ""),
              PELDOR_FIELD(Method, R"(xml:"method")"))

PELDOR_DAL25_ARRAY_OF(UserSession, types::UserSession, R"(xml:"UserSession,omitempty")")

}  // namespace peldor::torvane::dal25::types

// The records declared here, for the registry (their descriptors are built there).
#define PELDOR_DAL25_SESSION_RECORDS(X)                                     \
  X(::peldor::torvane::dal25::types::UserSession)                           \
  X(::peldor::torvane::dal25::types::SessionManagerGenericServiceTicket)    \
  X(::peldor::torvane::dal25::types::SessionManagerLocalTicket)             \
  X(::peldor::torvane::dal25::types::SessionManagerServiceRequestSpec)      \
  X(::peldor::torvane::dal25::types::SessionManagerHttpServiceRequestSpec)  \
  X(::peldor::torvane::dal25::types::SessionManagerSelkaServiceRequestSpec) \
  X(::peldor::torvane::dal25::types::ArrayOfUserSession)
// Expands outside the namespace, which is why the list spells each name from the global scope.
// ArrayOfUserSession comes from the array macro above, and the interface holder is not listed
// because it is no record.
PELDOR_DAL25_SESSION_RECORDS(PELDOR_DAL25_EXTERN)
