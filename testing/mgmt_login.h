// The management server stand-in as the program needs it to start: it offers the API version,
// accepts one account and holds one datacenter without hosts.
#pragma once

#include <string>

#include "testing/mgmt_estate.h"
#include "testing/mgmt_server.h"

namespace peldor::testing {

inline void PrepareMgmtServer(MgmtServer& server, const std::string& user,
                              const std::string& password) {
  server.SetServiceVersions("dal",
                            "<namespaces version=\"1.0\"><namespace><name>urn:dal25</name>"
                            "<version>7.0.3.0</version></namespace></namespaces>");
  server.SetAccount(user, password);
  MgmtEstate estate(server.Inventory());
  estate.AddDatacenter(estate.Root(), "datacenter-1", "dc");
}

}  // namespace peldor::testing
