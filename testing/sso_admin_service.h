// The stand-in single-sign-on administration service of the stand-in management server
// (mgmt_server.h), mounted at "/sso-adminserver/sdk" and any further path a test names (as the
// lookup service may register it under a path that ends in a domain), in "urn:sso". Like the
// server it reads requests with libxml2 and writes answers from text templates. It checks each
// request's target object ("_this") against the references of its service contents and answers
// a mismatch with a fault.
//
// Served: the two service contents, GetSystemDomainName, FindUser, FindPersonUser,
// FindSolutionUser (from a table of principals), FindAllParentGroups (a settable list), the
// role calls (true) and the membership calls (true per id); every other method gets an empty
// answer. A method can be made to answer a fault of a given type. No session is needed.
//
// Safe to query and to change from any thread while it serves; its state outlives a server that
// still holds its route.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testing/mgmt_server.h"
#include "testing/soap_endpoint.h"

namespace peldor::testing {

struct SsoPrincipal {
  std::string name;
  std::string domain;
  // "person", "solution" or "group".
  std::string kind = "person";
};

class SsoAdminService {
 public:
  static constexpr std::string_view kPath = "/sso-adminserver/sdk";

  // Mounted at kPath of `server`.
  explicit SsoAdminService(MgmtServer& server);
  SsoAdminService(const SsoAdminService&) = delete;
  SsoAdminService& operator=(const SsoAdminService&) = delete;

  // Serves `path` of `server` as well.
  void Mount(MgmtServer& server, std::string path);

  // What GetSystemDomainName answers ("stand-in.domain" at first).
  void SetSystemDomain(std::string domain);
  void AddPrincipal(SsoPrincipal principal);
  // What FindAllParentGroups answers, as "name@domain" texts.
  void SetParentGroups(std::vector<std::string> groups);
  // Answers every later request for `method` with status 500 and a fault whose detail is typed
  // `type` ("SsoFaultNotAuthenticated").
  void InjectFault(std::string method, std::string type);

  // Every request received, on any of its paths, in order.
  std::vector<SoapRequest> Requests() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace peldor::testing
