// The management server stand-in as the program needs it to start: it offers the API version,
// accepts one account and holds one datacenter without hosts.
#pragma once

#include <string>

#include "testing/mgmt_estate.h"
#include "testing/mgmt_server.h"

namespace peldor::testing {

// The API version the program asks for.
inline void OfferApiVersion(MgmtServer& server) {
  server.SetServiceVersions("dal",
                            "<namespaces version=\"1.0\"><namespace><name>urn:dal25</name>"
                            "<version>7.0.3.0</version></namespace></namespaces>");
}

// The API version, and one account for both the web-services and the REST logins.
inline void OpenMgmtAccount(MgmtServer& server, const std::string& user,
                            const std::string& password) {
  OfferApiVersion(server);
  server.SetAccount(user, password);
  server.Rest().SetAccount(user, password);
}

inline void PrepareMgmtServer(MgmtServer& server, const std::string& user,
                              const std::string& password) {
  OfferApiVersion(server);
  server.SetAccount(user, password);
  MgmtEstate estate(server.Inventory());
  estate.AddDatacenter(estate.Root(), "datacenter-1", "dc");
}

}  // namespace peldor::testing
