/*
 * Answers the SOAP methods of the "urn:sso" service from a small in-memory state. The route
 * handler logs a request, then Serve checks its form and namespace, parses the body again,
 * compares `_this` with the target table, looks for an injected fault and at last picks an answer
 * by method name. The handlers share ownership of the state with the service object, so they don't
 * depend on that object's lifetime. One mutex guards the state, and logging and answering take it
 * separately.
 */
#include "testing/sso_admin_service.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "testing/mgmt_xml.h"

namespace peldor::testing {
namespace {

using mgmt_xml::Child;
using mgmt_xml::Content;

constexpr std::string_view kNs = "urn:sso";

// The target object each method must be invoked on: the reference value the service contents
// below give it.
std::string_view TargetOf(std::string_view method) {
  static const std::map<std::string_view, std::string_view> kTargets = {
      {"SsoAdminServiceInstance", "SsoAdminServiceInstance"},
      {"SsoGroupcheckServiceInstance", "ServiceInstance"},
      {"GetSystemDomainName", "domainManagementService"},
      {"Login", "ssoSessionManager"},
      {"Logout", "ssoSessionManager"},
      {"FindAllParentGroups", "groupCheckService"},
      {"SetRole", "roleManagementService"},
      {"GrantWSTrustRole", "roleManagementService"},
      {"RevokeWSTrustRole", "roleManagementService"},
      {"FindSolutionUser", "principalDiscoveryService"},
      {"FindPersonUser", "principalDiscoveryService"},
      {"FindUser", "principalDiscoveryService"},
      {"FindGroup", "principalDiscoveryService"},
      {"FindSolutionUsers", "principalDiscoveryService"},
      {"FindPersonUsers", "principalDiscoveryService"},
      {"FindGroups", "principalDiscoveryService"},
  };
  // A method that is not listed belongs to principalManagementService. AddUsersToLocalGroup gets
  // its target this way, and an unknown method is held to the same one.
  auto it = kTargets.find(method);
  return it == kTargets.end() ? "principalManagementService" : it->second;
}

// Ref("sessionManager", "SsoSessionManager", "ssoSessionManager") gives <sessionManager
// type="SsoSessionManager">ssoSessionManager</sessionManager>. The texts go in unescaped, so they
// must already be valid as XML.
std::string Ref(std::string_view element, std::string_view kind, std::string_view id) {
  return "<" + std::string(element) + " type=\"" + std::string(kind) + "\">" + std::string(id) +
         "</" + std::string(element) + ">";
}

std::string AdminServiceContentXml() {
  std::string x;
  // Written apart from the loop because its element name differs from its id and its type lacks
  // the "SsoAdmin" prefix.
  x += Ref("sessionManager", "SsoSessionManager", "ssoSessionManager");
  for (const char* name :
       {"configurationManagementService", "smtpManagementService", "principalDiscoveryService",
        "principalManagementService", "roleManagementService", "passwordPolicyService",
        "lockoutPolicyService", "domainManagementService", "identitySourceManagementService",
        "systemManagementService", "computerManagementService", "ssoHealthManagementService",
        "deploymentInformationService", "replicationService"}) {
    std::string kind = name;
    // Turns the first letter into a capital by ASCII arithmetic, so "roleManagementService" gives
    // the type "SsoAdminRoleManagementService". A name added to the list must therefore start with
    // a lower-case letter.
    kind[0] = static_cast<char>(kind[0] - 'a' + 'A');
    x += Ref(name, "SsoAdmin" + kind, name);
  }
  return x;
}

// The response element declares the default namespace, so the unprefixed elements of `inner` fall
// into it too. An empty `inner` is a valid answer: Serve uses it for "nothing found".
std::string Answer(std::string_view method, std::string_view inner) {
  return ResponseEnvelope("<" + std::string(method) + "Response xmlns=\"" + std::string(kNs) +
                          "\">" + std::string(inner) + "</" + std::string(method) + "Response>");
}

// For the type T the detail is a TFault element with xsi:type "T". The xsi prefix is not declared
// here, so the envelope around it has to bind it.
SoapReply Fault(std::string_view text, std::string_view type) {
  std::string detail = "<" + std::string(type) + "Fault xmlns=\"" + std::string(kNs) +
                       "\" xsi:type=\"" + std::string(type) + "\"></" + std::string(type) +
                       "Fault>";
  return {500, {}, FaultEnvelope("ServerFaultCode", text, detail)};
}

std::string IdXml(std::string_view element, std::string_view name, std::string_view domain) {
  return "<" + std::string(element) + "><name>" + std::string(name) + "</name><domain>" +
         std::string(domain) + "</domain></" + std::string(element) + ">";
}

// Lets a unique_ptr free the parsed document on every return path of Serve. Nodes taken from the
// document must not be used after that.
struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// The method element of the request's body, in `doc`.
xmlNode* MethodElement(xmlDoc* doc) {
  xmlNode* body = Child(xmlDocGetRootElement(doc), "Body");
  for (xmlNode* n = body == nullptr ? nullptr : body->children; n != nullptr; n = n->next) {
    // Skips whitespace and comments before the method element; a body without an element gives
    // null.
    if (n->type == XML_ELEMENT_NODE) return n;
  }
  return nullptr;
}

}  // namespace

struct SsoAdminService::State {
  // Guards the fields below. Find expects the caller to hold it, while Serve locks it itself and
  // so must be called without it.
  mutable std::mutex mu;
  std::string system_domain = "stand-in.domain";
  std::vector<SsoPrincipal> principals;
  std::vector<std::string> parents;
  // Fault type by method name. An entry stays in force for all later requests, since nothing here
  // erases it.
  std::map<std::string, std::string, std::less<>> faults;
  std::vector<SoapRequest> requests;

  std::optional<SsoPrincipal> Find(std::string_view name, std::string_view domain,
                                   std::string_view kind) const;
  SoapReply Serve(const SoapRequest& req);
};

SsoAdminService::SsoAdminService(MgmtServer& server) : state_(std::make_shared<State>()) {
  Mount(server, std::string(kPath));
}

void SsoAdminService::Mount(MgmtServer& server, std::string path) {
  // The handler holds its own reference to the state instead of `this`. Every mounted path shares
  // that one state, so a principal added once is found through all of them.
  server.Route(std::move(path), [state = state_](const SoapRequest& req) {
    {
      // The inner scope releases the lock before Serve takes the same non-recursive mutex; holding
      // it across the call would deadlock. Logging comes first, so rejected requests are recorded
      // as well.
      std::lock_guard lock(state->mu);
      state->requests.push_back(req);
    }
    return state->Serve(req);
  });
}

std::vector<SoapRequest> SsoAdminService::Requests() const {
  std::lock_guard lock(state_->mu);
  return state_->requests;
}

void SsoAdminService::SetSystemDomain(std::string domain) {
  std::lock_guard lock(state_->mu);
  state_->system_domain = std::move(domain);
}

void SsoAdminService::AddPrincipal(SsoPrincipal principal) {
  std::lock_guard lock(state_->mu);
  state_->principals.push_back(std::move(principal));
}

void SsoAdminService::SetParentGroups(std::vector<std::string> groups) {
  std::lock_guard lock(state_->mu);
  state_->parents = std::move(groups);
}

void SsoAdminService::InjectFault(std::string method, std::string type) {
  std::lock_guard lock(state_->mu);
  // A second call for the same method replaces the earlier type.
  state_->faults[std::move(method)] = std::move(type);
}

// Returns a copy of the first match in the order of adding. An empty `kind` matches every kind.
std::optional<SsoPrincipal> SsoAdminService::State::Find(std::string_view name,
                                                         std::string_view domain,
                                                         std::string_view kind) const {
  for (const SsoPrincipal& p : principals) {
    if (p.name == name && p.domain == domain && (kind.empty() || p.kind == kind)) return p;
  }
  return std::nullopt;
}

SoapReply SsoAdminService::State::Serve(const SoapRequest& req) {
  const std::string& method = req.operation;
  // A signed login carries the canonical text of its body, whose element has no namespace.
  const bool in_namespace =
      req.operation_ns == kNs || (method == "Login" && req.operation_ns == "");
  // Malformed requests get a plain 400 and not a SOAP fault. With an empty namespace, Login passes
  // here but Logout does not.
  if (req.method != "POST" || !req.parsed || !in_namespace) {
    return SoapReply{400, {}, "bad request"};
  }
  // The tree is needed for `_this` and the arguments. The options keep the parser off the network
  // and stop it from printing errors; a body it can't parse gives null.
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadMemory(req.body.data(), static_cast<int>(req.body.size()), "request.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  xmlNode* op = doc ? MethodElement(doc.get()) : nullptr;
  // FindUser sent to "ssoSessionManager" ends here, as the table wants
  // "principalDiscoveryService". No target in the table is empty, so a `_this` that reads as empty
  // is refused too.
  if (Content(Child(op, "_this")) != TargetOf(method)) {
    return Fault("Wrong target object for " + method, "SsoFaultInvalidRequest");
  }

  // The steps above use only the request and constants. From here the lock is held until the
  // return, because iterators and references into the state are in use.
  std::lock_guard lock(mu);
  // An injected fault wins over every answer below, the service contents included, but not over
  // the 400 or the target check above.
  if (auto it = faults.find(method); it != faults.end()) {
    return Fault("Injected fault", it->second);
  }
  if (method == "SsoAdminServiceInstance") {
    return SoapReply{
        200, {}, Answer(method, "<returnval>" + AdminServiceContentXml() + "</returnval>")};
  }
  if (method == "SsoGroupcheckServiceInstance") {
    return SoapReply{
        200,
        {},
        Answer(method, "<returnval>" +
                           Ref("sessionManager", "SsoSessionManager", "ssoSessionManager") +
                           Ref("groupCheckService", "SsoGroupcheckService", "groupCheckService") +
                           "</returnval>")};
  }
  if (method == "GetSystemDomainName") {
    return SoapReply{200, {}, Answer(method, "<returnval>" + system_domain + "</returnval>")};
  }
  if (method == "FindUser" || method == "FindPersonUser") {
    xmlNode* id = Child(op, "userId");
    // FindUser passes an empty kind and so finds solutions and groups too; FindPersonUser accepts
    // only persons.
    std::optional<SsoPrincipal> found =
        Find(Content(Child(id, "name")), Content(Child(id, "domain")),
             method == "FindPersonUser" ? "person" : "");
    // An unknown user is a success with an empty response, not a fault.
    if (!found) return SoapReply{200, {}, Answer(method, "")};
    std::string inner = IdXml("id", found->name, found->domain);
    inner += method == "FindUser" ? "<kind>" + found->kind + "</kind>"
                                  : "<details><firstName>" + found->name +
                                        "</firstName></details><disabled>false</disabled>"
                                        "<locked>false</locked>";
    return SoapReply{200, {}, Answer(method, "<returnval>" + inner + "</returnval>")};
  }
  if (method == "FindSolutionUser") {
    std::string name = Content(Child(op, "userName"));
    for (const SsoPrincipal& p : principals) {
      if (p.kind != "solution" || (name != p.name && name != p.name + "@" + p.domain)) continue;
      return SoapReply{200,
                       {},
                       Answer(method, "<returnval>" + IdXml("id", p.name, p.domain) +
                                          "<details><certificate>cert</certificate>"
                                          "</details><disabled>false</disabled>"
                                          "</returnval>")};
    }
    return SoapReply{200, {}, Answer(method, "")};
  }
  if (method == "FindAllParentGroups") {
    std::string inner;
    for (const std::string& group : parents) {
      std::size_t at = group.find('@');
      inner += IdXml("returnval", group.substr(0, at),
                     at == std::string::npos ? "" : group.substr(at + 1));
    }
    return SoapReply{200, {}, Answer(method, inner)};
  }
  // Role calls report success without changing any principal.
  if (method == "SetRole" || method == "GrantWSTrustRole" || method == "RevokeWSTrustRole") {
    return SoapReply{200, {}, Answer(method, "<returnval>true</returnval>")};
  }
  if (method == "AddUsersToLocalGroup" || method == "AddGroupsToLocalGroup" ||
      method == "RemovePrincipalsFromLocalGroup") {
    std::string inner;
    // One "true" for each element that is neither the target nor the group name, so a call with
    // two ids gets two. The membership itself is not stored.
    for (xmlNode* n = op == nullptr ? nullptr : op->children; n != nullptr; n = n->next) {
      if (n->type == XML_ELEMENT_NODE && mgmt_xml::Text(n->name) != "_this" &&
          mgmt_xml::Text(n->name) != "groupName") {
        inner += "<returnval>true</returnval>";
      }
    }
    return SoapReply{200, {}, Answer(method, inner)};
  }
  // Login and Logout end here, as does any unlisted method sent to principalManagementService.
  return SoapReply{200, {}, Answer(method, "")};
}

}  // namespace peldor::testing
