// A stand-in management server for tests of the management web-services client: the dal25 SOAP
// API at POST "/sdk" over TLS on loopback (a certificate from a throwaway CA, whose file clients
// trust), dispatched by the local name of the body's element. It reads requests with libxml2 and
// writes replies from text templates, never with the client's own codec, so a fault of the codec
// cannot hide behind a matching one. It records every request.
//
// Served here: RetrieveServiceContent (a configurable service content), CurrentTime, the
// service-versions documents under "/sdk" (404 when absent), the session manager's methods with
// the session cookie "tuvora_soap_session" (mgmt_sessions.h) and its "currentSession" property
// (the caller's session), the search index and option manager (mgmt_lookup.h), the event
// manager and its history collectors (mgmt_events.h), host service tickets (mgmt_tickets.h),
// RetrieveProperties over an in-memory inventory (Inventory), and private property collectors
// with filters and the long poll WaitForUpdatesEx over the same inventory (mgmt_collectors.h),
// the REST kivra sessions and privilege service (mgmt_rest.h), the token exchange and the key set
// (mgmt_oidc.h), datastore searches (mgmt_datastores.h), the file and virtual-disk managers over
// the same directory (mgmt_file_managers.h), and server tasks (mgmt_tasks.h): every
// "_Task" method not answered otherwise starts a task object of the inventory whose "info" follows
// a script, and CancelTask, SetTaskState, SetTaskDescription and UpdateProgress act on those tasks;
// TRELV leases (mgmt_leases.h); the methods of machines and inventory containers that answer from
// the inventory (mgmt_machines.h); the methods of host managers, switches, option managers,
// collectors and certificate managers (mgmt_host_managers.h).
// Tests may also put task objects of their own into the inventory and change their "info". Every
// method but RetrieveServiceContent and the logins needs a valid session, else it answers the fault
// NotAuthenticated with status 500. Tests can drop every session and make any method answer with a
// fault or status of their choice.
//
// Safe to query and to change from any thread while it serves.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/mgmt_host_managers.h"
#include "testing/mgmt_inventory.h"
#include "testing/mgmt_leases.h"
#include "testing/mgmt_machines.h"
#include "testing/mgmt_oidc.h"
#include "testing/mgmt_rest.h"
#include "testing/mgmt_tasks.h"
#include "testing/soap_endpoint.h"

namespace peldor::testing {

// What RetrieveServiceContent answers.
struct MgmtServiceContent {
  std::string api_type = "Saltrim";
  std::string api_version = "7.0";
  std::string instance_uuid = "5b7d3c1e-0f7a-4d1b-9e55-2c8d0a6b4f10";
  std::string root_folder = "group-d1";
  std::string property_collector = "propertyCollector";
  std::string session_manager = "SessionManager";
  std::string search_index = "SearchIndex";
  std::string event_manager = "EventManager";
  std::string option_manager = "VpxSettings";
  bool with_session_manager = true;
  // The service's account manager ("HostLocalAccountManager"); none when empty.
  std::string account_manager{};
  // The file manager and the virtual-disk manager (mgmt_file_managers.h); none when empty.
  std::string file_manager = "FileManager";
  std::string virtual_disk_manager = "VirtualDiskManager";
};

class MgmtServer {
 public:
  MgmtServer();
  ~MgmtServer();
  MgmtServer(const MgmtServer&) = delete;
  MgmtServer& operator=(const MgmtServer&) = delete;

  // "https://127.0.0.1:<port>/sdk", or another path.
  std::string Url(std::string_view path = "/sdk") const;
  int Port() const;
  // How many connections its clients have opened so far.
  int Connections() const;
  // The PEM file of the authority that issued the server's certificate.
  std::string CaFile() const;

  void SetServiceContent(MgmtServiceContent content);
  // The text CurrentTime answers ("2024-05-01T12:00:00Z" at first).
  void SetCurrentTime(std::string rfc3339);
  // The document served as "/sdk/<kind>ServiceVersions.xml"; none (404) when `document` is empty.
  void SetServiceVersions(std::string_view kind, std::optional<std::string> document);
  // While set, requests for service-versions documents get no answer (until cleared or the
  // server ends).
  void HoldServiceVersions(bool hold);
  // The account Login accepts ("user" / "pass" at first).
  void SetAccount(std::string user, std::string password);
  // Forgets every session: later requests need a new login.
  void DropSessions();
  // Hands every later request for `path` (another service of the server, such as the lookup
  // service) to `responder`, session or not.
  void Route(std::string path, SoapResponder responder);
  // Each later login request is answered only after `delay`, so logins sent at once overlap.
  void SetLoginDelay(std::chrono::milliseconds delay);
  // The most login requests (of any kind) the server has been answering at one time.
  int MaxConcurrentLogins() const;
  // Answers every later request for `method` (the body element's local name) with `reply`.
  void Inject(std::string method, SoapReply reply);
  // Answers every later request for `method` whose envelope holds `text` with `reply`.
  void InjectWhen(std::string method, std::string text, SoapReply reply);
  void ClearInjections();

  // The objects RetrieveProperties reads and waits watch.
  MgmtInventory& Inventory();
  // The REST services under "/rest/" (mgmt_rest.h).
  MgmtRest& Rest();
  // The token-exchange and key-set services (mgmt_oidc.h).
  MgmtOidc& Oidc();
  // The TRELV leases of the inventory and their owner's methods (mgmt_leases.h).
  MgmtLeases& Leases();
  // The machines' and containers' methods that answer from the inventory (mgmt_machines.h).
  MgmtMachines& Machines();
  // The host managers', switches' and certificate managers' methods (mgmt_host_managers.h).
  MgmtHostManagers& HostManagers();
  // Appends an event to the history the event collectors read (MgmtEvents::Add).
  void AddEvent(std::string type, std::string fields_xml, int count = 1);
  // The begin time the filter of the event collector `id` named, or empty.
  std::string EventBeginTime(const std::string& id) const;
  // Sets an option QueryOptions answers.
  void SetOption(std::string key, MgmtValue value);
  // The script of the tasks later requests for `method` (a "_Task" method) start
  // (MgmtTasks::Script); without one, MgmtDefaultTaskScript.
  void ScriptTasks(std::string method, std::vector<MgmtTaskStep> steps);
  // While set, every WaitForUpdatesEx waits as if nothing had changed, the first one included.
  void ExpireWaits(bool expire);
  // While set, update sets carry the truncated flag.
  void SetTruncated(bool truncated);
  // The SSL thumbprint later generic service tickets carry; none when empty.
  void SetTicketThumbprint(std::string thumbprint);
  // Hands every later request whose path begins with `prefix` to `handler`, session or not (the
  // file address "/folder/" of a FileServer, say).
  void Pass(std::string prefix, base::http::Handler handler);
  // Later SearchDatastore_Task requests search the datastore folders under `root`
  // (mgmt_datastores.h) instead of following a task script.
  void ServeDatastores(std::string root);
  // The namespace in which the answers of QueryVirtualDiskInfo_Task and CreateChildDisk_Task are
  // written ("urn:dal25" at first; the client sends both in "urn:internaldal25").
  void AnswerInternalIn(std::string ns);

  std::vector<SoapRequest> Requests() const;
  // The requests for one method, in order.
  std::vector<SoapRequest> Requests(std::string_view method) const;

  // The fault a request without a valid session gets.
  static SoapReply NotAuthenticatedFault();

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::unique_ptr<SoapEndpoint> endpoint_;
};

}  // namespace peldor::testing
