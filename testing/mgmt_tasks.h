// The server tasks of the stand-in management server (mgmt_server.h). Every request for a method
// whose name ends in "_Task" (unless something answers it before) makes a new task object
// ("Task", "task-<n>", <n> counting from 1) in the inventory and answers its reference. The
// task's "info" follows the script of its method: it takes the script's first step at once and
// its next step each time the property collectors have reported its "info" to a wait, so a wait
// sees every step in turn; it keeps the last step. The entity of the information is the object
// the method was invoked on, its name and description id the method's name.
//
// The task's owner acts on it with CancelTask (a task that has not ended ends in "error" with
// the fault RequestCanceled and "cancelled" set; an ended one answers the fault InvalidState),
// SetTaskState (its state, result and fault as sent), SetTaskDescription and UpdateProgress;
// each stops the script. These methods on an object that is no task of this server answer the
// fault ManagedObjectNotFound.
//
// Safe to use from any thread.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/mgmt_inventory.h"
#include "testing/soap_endpoint.h"

namespace peldor::testing {

// One state a scripted task's "info" takes.
struct MgmtTaskStep {
  std::string state;  // "queued", "running", "success" or "error"
  int progress = 0;
  // "success": the result, as <result xsi:type="result_type">result_xml</result>; none when the
  // type is empty.
  std::string result_type{};
  std::string result_xml{};
  // "error": the fault's record type and its localized message.
  std::string fault_type{};
  std::string message{};
};

// Queued, running at 50 %, then success at 100 % without result.
std::vector<MgmtTaskStep> MgmtDefaultTaskScript();

class MgmtTasks {
 public:
  explicit MgmtTasks(MgmtInventory& inventory) : inventory_(inventory) {}

  // The script of the tasks later requests for `method` make. An empty script makes tasks that
  // never get any information.
  void Script(std::string method, std::vector<MgmtTaskStep> steps);
  // Whether `method` has a script of its own.
  bool HasScript(std::string_view method);
  // The answer to a "_Task" method or to one of the owner's methods; none for another method.
  std::optional<SoapReply> Serve(const SoapRequest& req);
  // Starts a task for the "_Task" request `req` that follows `script` instead of its method's.
  SoapReply Start(const SoapRequest& req, std::vector<MgmtTaskStep> script);
  // Moves each of `objects` that is a scripted task to its next step.
  void Reported(const std::vector<MgmtRef>& objects);

 private:
  struct Task {
    MgmtTaskInfo info;
    std::vector<MgmtTaskStep> script;
    std::size_t step = 0;
    bool scripted = true;
  };
  SoapReply Start(const SoapRequest& req);
  SoapReply Act(const SoapRequest& req);
  void Take(Task& t, const MgmtTaskStep& step);
  void Publish(const Task& t);

  MgmtInventory& inventory_;
  std::mutex mu_;
  std::map<std::string, std::vector<MgmtTaskStep>, std::less<>> scripts_;
  std::map<std::string, Task, std::less<>> tasks_;
  int next_id_ = 1;
};

}  // namespace peldor::testing
