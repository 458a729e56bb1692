/*
 * Runs a scripted server whose state lives in one State object shared with the endpoint's
 * responder. Each request passes through State::Serve, a chain of handlers tried in a fixed order,
 * where the first one to return a reply ends the chain. Path-based services and injected replies
 * come first, then service content and logins, then the methods that need a valid session. Test
 * threads change State through the setters while requests run, so State's plain fields are read
 * and written under its mutex, while the sessions object has a lock of its own.
 */
#include "testing/mgmt_server.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "testing/mgmt_collectors.h"
#include "testing/mgmt_datastores.h"
#include "testing/mgmt_events.h"
#include "testing/mgmt_file_managers.h"
#include "testing/mgmt_inventory.h"
#include "testing/mgmt_leases.h"
#include "testing/mgmt_lookup.h"
#include "testing/mgmt_replies.h"
#include "testing/mgmt_rest.h"
#include "testing/mgmt_sessions.h"
#include "testing/mgmt_tasks.h"
#include "testing/mgmt_tickets.h"
#include "testing/tls_ca.h"

namespace peldor::testing {
namespace {

// The session cookie's value in a Cookie header, or empty.
std::string SessionOf(const SoapRequest& req) {
  // Splits each Cookie header at semicolons and drops leading spaces. For a header holding a=1;
  // tuvora_soap_session="session-1" the second pair matches and the result is session-1 without
  // quotes. The first match wins, even when its value is empty.
  for (const std::string& header : req.header.Values("Cookie")) {
    std::string_view rest = header;
    while (!rest.empty()) {
      std::size_t end = rest.find(';');
      std::string_view pair = rest.substr(0, end);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      // The character after the name must be an equals sign, or a longer cookie name with the same
      // beginning would match too.
      if (pair.starts_with(kSessionCookie) && pair.size() > kSessionCookie.size() &&
          pair[kSessionCookie.size()] == '=') {
        std::string_view value = pair.substr(kSessionCookie.size() + 1);
        // MgmtSessions sets the cookie's value in double quotes, while its session map is keyed by
        // the bare text. The size test keeps a lone quote character from counting as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
          value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
      }
      // Needed for the last pair: npos + 1 wraps to 0, so remove_prefix would remove nothing and
      // the loop would never end.
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  // Reached only when no Cookie header held the session cookie, so a cookie takes precedence over
  // the SOAP header entry.
  for (const auto& [name, value] : req.header_entries) {
    if (name == "sltSessionCookie") return value;
  }
  return "";
}

// Builds a typed object reference. The parts go in unescaped, so ids set through
// MgmtServiceContent must already be valid XML text.
std::string Ref(std::string_view element, std::string_view kind, std::string_view id) {
  return "<" + std::string(element) + " type=\"" + std::string(kind) + "\">" + std::string(id) +
         "</" + std::string(element) + ">";
}

std::string ServiceContentXml(const MgmtServiceContent& c) {
  std::string x = "<RetrieveServiceContentResponse xmlns=\"urn:dal25\"><returnval>";
  x += Ref("rootFolder", "Folder", c.root_folder);
  x += Ref("propertyCollector", "PropertyCollector", c.property_collector);
  x += Ref("viewManager", "ViewManager", "ViewManager");
  x += "<about><name>Saltrim Server</name><fullName>Saltrim Server 7.0.3 build-1</fullName>"
       "<vendor>Tuvora</vendor><version>7.0.3</version><build>1</build>"
       "<localeVersion>INTL</localeVersion><localeBuild>000</localeBuild>"
       "<osType>linux-x64</osType><productLineId>vpx</productLineId><apiType>" +
       c.api_type + "</apiType><apiVersion>" + c.api_version + "</apiVersion><instanceUuid>" +
       c.instance_uuid + "</instanceUuid></about>";
  x += Ref("setting", "OptionManager", c.option_manager);
  // Leaves out only the reference; Serve still answers the session manager's methods when the flag
  // is false.
  if (c.with_session_manager) x += Ref("sessionManager", "SessionManager", c.session_manager);
  x += Ref("eventManager", "EventManager", c.event_manager);
  x += Ref("searchIndex", "SearchIndex", c.search_index);
  // An empty id omits the whole element, so a client sees an absent manager and not a reference
  // with an empty id. The file and virtual-disk managers below follow the same rule.
  if (!c.account_manager.empty()) {
    x += Ref("accountManager", "HostLocalAccountManager", c.account_manager);
  }
  if (!c.file_manager.empty()) x += Ref("fileManager", "FileManager", c.file_manager);
  if (!c.virtual_disk_manager.empty()) {
    x += Ref("virtualDiskManager", "VirtualDiskManager", c.virtual_disk_manager);
  }
  x += "</returnval></RetrieveServiceContentResponse>";
  return x;
}

}  // namespace

// Member order matters, since members are built from top to bottom: cert needs ca, most services
// hold inventory, machines and host_managers also take tasks, leases or lookup, and oidc takes
// rest. A member moved above one it is built from would receive an object not yet constructed.
struct MgmtServer::State {
  TestCa ca{"mgmt stand-in ca"};
  IssuedCert cert = ca.Issue();
  mutable std::mutex mu;
  std::condition_variable released;
  bool hold_versions = false;
  // Set once, by the destructor, and overrides hold_versions so that held requests can finish.
  bool closing = false;
  MgmtServiceContent content;
  std::string now = "2024-05-01T12:00:00Z";
  std::map<std::string, std::string, std::less<>> versions;
  MgmtSessions sessions;
  // Holds one reply per method, the latest set. The multimap below may hold several for a method,
  // kept in the order they were added.
  std::map<std::string, SoapReply, std::less<>> injected;
  // Method to (text the request must hold, reply).
  std::multimap<std::string, std::pair<std::string, SoapReply>, std::less<>> injected_when;
  std::map<std::string, SoapResponder, std::less<>> routes;
  std::string datastores_root;
  MgmtInventory inventory;
  MgmtCollectors collectors{inventory};
  MgmtEvents events{inventory};
  MgmtLookup lookup{inventory};
  MgmtTasks tasks{inventory};
  MgmtLeases leases{inventory};
  MgmtMachines machines{inventory, tasks, leases};
  MgmtHostManagers host_managers{inventory, tasks, lookup};
  MgmtFileManagers file_managers{tasks};
  MgmtRest rest;
  MgmtOidc oidc{rest};
  std::chrono::milliseconds login_delay{0};
  // Counts login requests now inside ServeLogin; the next field keeps the highest value it has
  // reached.
  int logins_in_flight = 0;
  int max_logins_in_flight = 0;

  SoapReply Serve(const SoapRequest& req);
  SoapReply ServeLogin(const SoapRequest& req, const std::string& session, const std::string& time);
  SoapReply ServiceVersions(std::string_view path);
};

// Serve has already checked the prefix and the suffix, which cannot overlap, so the size
// subtraction cannot go below zero. For "/sdk/abcServiceVersions.xml" the name is
// "abcServiceVersions.xml" and the kind is "abc".
SoapReply MgmtServer::State::ServiceVersions(std::string_view path) {
  std::unique_lock lock(mu);
  // The wait gives up mu while blocked, so setters and other requests go on. A held request is
  // answered from the versions present when it is released, not those present when it arrived.
  released.wait(lock, [&] { return !hold_versions || closing; });
  std::string_view name = path.substr(std::string_view("/sdk/").size());
  std::string_view kind =
      name.substr(0, name.size() - std::string_view("ServiceVersions.xml").size());
  auto it = versions.find(kind);
  if (it == versions.end()) return {404, {}, "not found"};
  return {200, {}, it->second};
}

// The order of the steps decides who answers: moving a handler up lets it take requests that a
// later one serves now, and moving one above the session check opens it to callers without a
// session.
SoapReply MgmtServer::State::Serve(const SoapRequest& req) {
  if (std::optional<SoapReply> reply = oidc.Serve(req)) return *reply;
  if (std::optional<SoapReply> reply = rest.Serve(req)) return *reply;
  if (req.method == "GET" && req.path.starts_with("/sdk/") &&
      req.path.ends_with("ServiceVersions.xml")) {
    return ServiceVersions(req.path);
  }
  // The responder is copied under the lock and called after it is released, so it may itself call
  // setters such as Inject, which lock the same non-recursive mutex, and slow responders don't
  // block other requests.
  SoapResponder route;
  {
    std::lock_guard lock(mu);
    if (auto it = routes.find(req.path); it != routes.end()) route = it->second;
  }
  if (route) return route(req);
  // Past this point each request is a parsed SOAP call to "/sdk". Routes are looked up earlier, so
  // they also receive other HTTP methods and unparsed bodies.
  if (req.method != "POST" || req.path != "/sdk" || !req.parsed) return {400, {}, "bad request"};
  const std::string& method = req.operation;
  {
    std::lock_guard lock(mu);
    // Injections are checked before sessions, so they work for logins and for callers without a
    // session. An unconditional reply hides the conditional ones for the same method. An injected
    // login reply creates no session and is not counted as a login in flight.
    if (auto it = injected.find(method); it != injected.end()) return it->second;
    auto [from, to] = injected_when.equal_range(method);
    // Entries with equal keys keep their insertion order, so the earliest added one whose text
    // occurs in the body wins.
    for (auto it = from; it != to; ++it) {
      if (req.body.find(it->second.first) != std::string::npos) return it->second.second;
    }
  }
  // Answered without a session, because a client reads the session manager's reference here before
  // it can log in.
  if (method == "RetrieveServiceContent") {
    std::lock_guard lock(mu);
    return MgmtOk(ServiceContentXml(content));
  }
  std::string session = SessionOf(req);
  std::string time;
  std::string session_manager;
  {
    // Copies what later steps need, so that mu is not held while the services run and one request
    // sees a single time throughout.
    std::lock_guard lock(mu);
    time = now;
    session_manager = content.session_manager;
  }
  if (method == "Login" || method == "LoginByToken" || method == "LoginExtensionByCertificate") {
    return ServeLogin(req, session, time);
  }
  // Comes before the validity check because CloneSession is open to callers without a session. The
  // methods that need one return no reply for an unknown key and so end in the fault on the next
  // step.
  if (std::optional<SoapReply> reply = sessions.Serve(req, session, time)) return *reply;
  if (!sessions.Valid(session)) return NotAuthenticatedFault();
  if (method == "CurrentTime") {
    return MgmtOk("<CurrentTimeResponse xmlns=\"urn:dal25\"><returnval>" + time +
                  "</returnval></CurrentTimeResponse>");
  }
  if (std::optional<SoapReply> reply = collectors.Serve(req)) return *reply;
  if (std::optional<SoapReply> reply = events.Serve(req)) return *reply;
  if (std::optional<SoapReply> reply = lookup.Serve(req)) return *reply;
  if (std::optional<SoapReply> reply = MgmtHostTicket(req, inventory)) return *reply;
  std::string root;
  {
    std::lock_guard lock(mu);
    root = datastores_root;
  }
  if (std::optional<SoapReply> reply = leases.Serve(req)) return *reply;
  if (std::optional<SoapReply> reply = machines.Serve(req)) return *reply;
  if (std::optional<SoapReply> reply = host_managers.Serve(req)) return *reply;
  // The search runs first and its result is handed to the task. With no root set, the request
  // falls through to the handlers below.
  if (method == "SearchDatastore_Task" && !root.empty()) {
    return tasks.Start(req, MgmtDatastoreSearch(req, root));
  }
  if (std::optional<SoapReply> reply = file_managers.Serve(req, root)) return *reply;
  // Placed after the other services because the tasks take the "_Task" methods that nothing else
  // has answered; earlier, they could claim methods with real handlers.
  if (std::optional<SoapReply> reply = tasks.Serve(req)) return *reply;
  if (method == "RetrieveProperties") {
    // The session manager's current session is the caller's.
    inventory.Set({"SessionManager", session_manager}, "currentSession",
                  MgmtValue::Raw("UserSession", sessions.UserSessionXml(session, time)));
    // A non-empty err becomes an InvalidArgument fault, and the objects are then discarded.
    auto [objects, err] = inventory.RetrieveProperties(req.body);
    if (!err.empty()) return MgmtFault(err, "InvalidArgument");
    return MgmtOk("<RetrievePropertiesResponse xmlns=\"urn:dal25\">" + objects +
                  "</RetrievePropertiesResponse>");
  }
  return MgmtFault("Unsupported method " + method, "InvalidRequest");
}

// Wraps the session manager's login to measure overlap. With a delay of 200 ms, a second login
// arriving 50 ms after the first raises the counter from 1 to 2, and the maximum becomes 2.
SoapReply MgmtServer::State::ServeLogin(const SoapRequest& req, const std::string& session,
                                        const std::string& time) {
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mu);
    // The increment happens inside the comparison, so a login counts itself and a single one
    // already gives a maximum of 1.
    max_logins_in_flight = std::max(max_logins_in_flight, ++logins_in_flight);
    delay = login_delay;
  }
  // Sleeps without mu; holding it would make logins queue up and the maximum could never pass 1.
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  // The dereference relies on MgmtSessions::Serve returning a reply for each of the three login
  // methods that lead here. A new login method must be added in both places.
  SoapReply reply = *sessions.Serve(req, session, time);
  std::lock_guard lock(mu);
  --logins_in_flight;
  return reply;
}

MgmtServer::MgmtServer() : state_(std::make_shared<State>()) {
  // Captures a raw pointer because collectors is itself part of State: a shared_ptr here would
  // make State own itself and never be freed. The endpoint's responder below lies outside State
  // and holds a shared_ptr.
  state_->collectors.OnReported([state = state_.get()](const std::vector<MgmtRef>& objects) {
    state->tasks.Reported(objects);
  });
  SoapEndpointOptions options;
  options.tls = &state_->cert;
  endpoint_ = std::make_unique<SoapEndpoint>(options);
  endpoint_->Answer([state = state_](const SoapRequest& req) { return state->Serve(req); });
}

// Requests held in ServiceVersions are released before the endpoint is destroyed. Setting closing
// under mu keeps a waiter from testing its condition just before the change and then missing the
// notification.
MgmtServer::~MgmtServer() {
  {
    std::lock_guard lock(state_->mu);
    state_->closing = true;
  }
  state_->released.notify_all();
  state_->collectors.Close();
  endpoint_.reset();
}

std::string MgmtServer::Url(std::string_view path) const { return endpoint_->Url(path); }

int MgmtServer::Port() const { return endpoint_->Port(); }

// Counts distinct remote addresses among the recorded requests: requests from A, A and B give 2. A
// connection that has sent no request is not counted.
int MgmtServer::Connections() const {
  std::set<std::string> peers;
  for (const SoapRequest& r : endpoint_->Requests()) peers.insert(r.remote_address);
  return static_cast<int>(peers.size());
}

std::string MgmtServer::CaFile() const { return state_->ca.CertPath(); }

// Replaces the whole struct, so fields the caller leaves alone go back to their defaults, not to
// values set earlier.
void MgmtServer::SetServiceContent(MgmtServiceContent content) {
  std::lock_guard lock(state_->mu);
  state_->content = std::move(content);
}

// The text is used as given and does not advance by itself. It also supplies the times in the user
// session records.
void MgmtServer::SetCurrentTime(std::string rfc3339) {
  std::lock_guard lock(state_->mu);
  state_->now = std::move(rfc3339);
}

// An absent document removes the entry, whereas an empty string is still served with status 200.
void MgmtServer::SetServiceVersions(std::string_view kind, std::optional<std::string> document) {
  std::lock_guard lock(state_->mu);
  if (document) {
    state_->versions[std::string(kind)] = std::move(*document);
  } else {
    state_->versions.erase(std::string(kind));
  }
}

void MgmtServer::HoldServiceVersions(bool hold) {
  {
    std::lock_guard lock(state_->mu);
    state_->hold_versions = hold;
  }
  state_->released.notify_all();
}

// Affects later logins only; sessions already open stay valid.
void MgmtServer::SetAccount(std::string user, std::string password) {
  state_->sessions.SetAccount(std::move(user), std::move(password));
}

void MgmtServer::DropSessions() { state_->sessions.DropAll(); }

// A second call for the same path replaces the responder, while a request already running keeps
// its own copy.
void MgmtServer::Route(std::string path, SoapResponder responder) {
  std::lock_guard lock(state_->mu);
  state_->routes[std::move(path)] = std::move(responder);
}

void MgmtServer::SetLoginDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(state_->mu);
  state_->login_delay = delay;
}

// A high-water mark over the server's whole life; nothing resets it.
int MgmtServer::MaxConcurrentLogins() const {
  std::lock_guard lock(state_->mu);
  return state_->max_logins_in_flight;
}

void MgmtServer::Inject(std::string method, SoapReply reply) {
  std::lock_guard lock(state_->mu);
  state_->injected[std::move(method)] = std::move(reply);
}

// Adds to earlier entries for the method and does not replace them, unlike Inject.
void MgmtServer::InjectWhen(std::string method, std::string text, SoapReply reply) {
  std::lock_guard lock(state_->mu);
  state_->injected_when.emplace(std::move(method),
                                std::make_pair(std::move(text), std::move(reply)));
}

// Routes, task scripts and the login delay stay in place.
void MgmtServer::ClearInjections() {
  std::lock_guard lock(state_->mu);
  state_->injected.clear();
  state_->injected_when.clear();
}

// This and the accessors below return references into State, so they must not be used after the
// server is destroyed.
MgmtInventory& MgmtServer::Inventory() { return state_->inventory; }

MgmtRest& MgmtServer::Rest() { return state_->rest; }

MgmtOidc& MgmtServer::Oidc() { return state_->oidc; }

MgmtLeases& MgmtServer::Leases() { return state_->leases; }

MgmtMachines& MgmtServer::Machines() { return state_->machines; }

MgmtHostManagers& MgmtServer::HostManagers() { return state_->host_managers; }

void MgmtServer::AddEvent(std::string type, std::string fields_xml, int count) {
  state_->events.Add(std::move(type), std::move(fields_xml), count);
}

std::string MgmtServer::EventBeginTime(const std::string& id) const {
  return state_->events.BeginTime(id);
}

void MgmtServer::SetTicketThumbprint(std::string thumbprint) {
  state_->sessions.SetTicketThumbprint(std::move(thumbprint));
}

// Registered with the endpoint itself, not with the handler chain in State::Serve.
void MgmtServer::Pass(std::string prefix, base::http::Handler handler) {
  endpoint_->Pass(std::move(prefix), std::move(handler));
}

// Later file manager requests receive the same root. An empty string turns the datastore search
// off again.
void MgmtServer::ServeDatastores(std::string root) {
  std::lock_guard lock(state_->mu);
  state_->datastores_root = std::move(root);
}

void MgmtServer::AnswerInternalIn(std::string ns) {
  state_->file_managers.AnswerInternalIn(std::move(ns));
}

void MgmtServer::SetOption(std::string key, MgmtValue value) {
  state_->lookup.SetOption(std::move(key), std::move(value));
}

void MgmtServer::ScriptTasks(std::string method, std::vector<MgmtTaskStep> steps) {
  state_->tasks.Script(std::move(method), std::move(steps));
}

void MgmtServer::ExpireWaits(bool expire) { state_->collectors.ExpireWaits(expire); }

void MgmtServer::SetTruncated(bool truncated) { state_->collectors.SetTruncated(truncated); }

std::vector<SoapRequest> MgmtServer::Requests() const { return endpoint_->Requests(); }

std::vector<SoapRequest> MgmtServer::Requests(std::string_view method) const {
  std::vector<SoapRequest> out;
  for (SoapRequest& r : endpoint_->Requests()) {
    if (r.operation == method) out.push_back(std::move(r));
  }
  return out;
}

SoapReply MgmtServer::NotAuthenticatedFault() {
  // The detail uses the xsi prefix without declaring it, so the envelope built around it has to.
  std::string detail =
      "<NotAuthenticatedFault xmlns=\"urn:dal25\" xsi:type=\"NotAuthenticated\">"
      "<object type=\"SessionManager\">SessionManager</object>"
      "<privilegeId>System.View</privilegeId></NotAuthenticatedFault>";
  return {500, {}, FaultEnvelope("ServerFaultCode", "The session is not authenticated.", detail)};
}

}  // namespace peldor::testing
