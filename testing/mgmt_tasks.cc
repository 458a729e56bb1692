/*
 * Turns requests into simulated long-running tasks and keeps the inventory's "info" property in
 * step with them. Serve passes the owner's methods to Act and the "_Task" methods to Start, while
 * Reported later moves scripted tasks forward. Start, Act and Reported hold mu_ from the change of
 * a task until it is published, so the inventory gets the states in the order they were made. Once
 * Act has changed a task its script is over for good, since nothing sets scripted back to true.
 */
#include "testing/mgmt_tasks.h"

#include <libxml/tree.h>

#include <charconv>
#include <memory>

#include "testing/mgmt_replies.h"
#include "testing/mgmt_xml.h"

namespace peldor::testing {
namespace {

// The element's content as XML, its namespace declarations left out.
std::string InnerXml(xmlNode* n) {
  std::string out;
  if (n == nullptr) return out;
  std::unique_ptr<xmlBuffer, void (*)(xmlBuffer*)> buf(xmlBufferCreate(), xmlBufferFree);
  for (xmlNode* child = n->children; child != nullptr; child = child->next) {
    // The buffer is shared by all children and xmlNodeDump appends to it, so without emptying it
    // children a and b would come out as a, a, b.
    xmlBufferEmpty(buf.get());
    xmlNodeDump(buf.get(), n->doc, child, 0, 0);
    out += mgmt_xml::Text(xmlBufferContent(buf.get()));
  }
  return out;
}

// The element's type attribute as written.
std::string XsiType(xmlNode* n) { return mgmt_xml::Attribute(n, "type"); }

// Any other state, an empty one included, counts as unfinished, so CancelTask still accepts it.
bool Ended(const MgmtTaskInfo& info) { return info.state == "success" || info.state == "error"; }

}  // namespace

std::vector<MgmtTaskStep> MgmtDefaultTaskScript() {
  return {{"queued"}, {"running", 50}, {"success", 100}};
}

void MgmtTasks::Script(std::string method, std::vector<MgmtTaskStep> steps) {
  std::lock_guard lock(mu_);
  scripts_[std::move(method)] = std::move(steps);
}

bool MgmtTasks::HasScript(std::string_view method) {
  std::lock_guard lock(mu_);
  return scripts_.find(method) != scripts_.end();
}

std::optional<SoapReply> MgmtTasks::Serve(const SoapRequest& req) {
  const std::string& method = req.operation;
  if (method == "CancelTask" || method == "SetTaskState" || method == "SetTaskDescription" ||
      method == "UpdateProgress") {
    return Act(req);
  }
  if (method.ends_with("_Task")) return Start(req);
  return std::nullopt;
}

SoapReply MgmtTasks::Start(const SoapRequest& req) {
  std::vector<MgmtTaskStep> script;
  {
    // The script is copied inside this block because the other Start locks mu_ itself, and a
    // std::mutex must not be locked twice by one thread.
    std::lock_guard lock(mu_);
    auto it = scripts_.find(req.operation);
    script = it == scripts_.end() ? MgmtDefaultTaskScript() : it->second;
  }
  return Start(req, std::move(script));
}

SoapReply MgmtTasks::Start(const SoapRequest& req, std::vector<MgmtTaskStep> script) {
  std::lock_guard lock(mu_);
  Task t;
  t.info.task = {"Task", "task-" + std::to_string(next_id_++)};
  t.info.name = req.operation;
  t.info.entity = MgmtTarget(req.body);
  t.info.cancelable = true;
  t.script = std::move(script);
  // front() needs a non-empty script. With an empty one nothing is published, yet the task is
  // stored and its reference answered, so its owner can still act on it.
  if (!t.script.empty()) {
    Take(t, t.script.front());
    Publish(t);
  }
  // Copied first, because the move on the next line takes t's contents and the reply still needs
  // the id.
  const std::string id = t.info.task.id;
  tasks_.emplace(id, std::move(t));
  return MgmtOk("<" + req.operation + "Response xmlns=\"urn:dal25\"><returnval type=\"Task\">" +
                id + "</returnval></" + req.operation + "Response>");
}

SoapReply MgmtTasks::Act(const SoapRequest& req) {
  // doc owns the tree that op points into, so it has to stay in scope as long as op is used.
  auto [doc, op] = mgmt_xml::Method(req.body, req.operation);
  if (op == nullptr) return MgmtFault("The request cannot be read", "InvalidRequest");
  std::string self = mgmt_xml::Content(mgmt_xml::Child(op, "_this"));
  std::lock_guard lock(mu_);
  auto it = tasks_.find(self);
  if (it == tasks_.end()) {
    return MgmtFault("The object has already been deleted or has not been completely created",
                     "ManagedObjectNotFound");
  }
  Task& t = it->second;
  const std::string& method = req.operation;
  if (method == "CancelTask") {
    // A cancelled task is in "error", so a second CancelTask ends up here too.
    if (Ended(t.info))
      return MgmtFault("The operation is not allowed in the current state.", "InvalidState");
    t.info.cancelled = true;
    t.info.state = "error";
    t.info.fault_type = "RequestCanceled";
    t.info.message = "The task was canceled by a user.";
  } else if (method == "SetTaskState") {
    // State, result and fault are replaced together: parts the request leaves out become empty, so
    // an earlier fault does not outlive a later "success". The progress stays as it was.
    t.info.state = mgmt_xml::Content(mgmt_xml::Child(op, "state"));
    xmlNode* result = mgmt_xml::Child(op, "result");
    t.info.result_type = result ? XsiType(result) : "";
    t.info.result_xml = InnerXml(result);
    xmlNode* fault = mgmt_xml::Child(op, "fault");
    // The type sits on the "fault" element nested in the outer "fault"; the message is a sibling
    // of that inner element.
    t.info.fault_type = fault ? XsiType(mgmt_xml::Child(fault, "fault")) : "";
    t.info.message = mgmt_xml::Content(mgmt_xml::Child(fault, "localizedMessage"));
  } else if (method == "SetTaskDescription") {
    t.info.description_xml = InnerXml(mgmt_xml::Child(op, "description"));
  } else {
    const std::string percent = mgmt_xml::Content(mgmt_xml::Child(op, "percentDone"));
    // from_chars leaves progress untouched when no number can be read: "75" sets 75, an empty text
    // keeps the old value.
    std::from_chars(percent.data(), percent.data() + percent.size(), t.info.progress);
  }
  t.scripted = false;
  Publish(t);
  return MgmtEmpty(method);
}

void MgmtTasks::Reported(const std::vector<MgmtRef>& objects) {
  std::lock_guard lock(mu_);
  for (const MgmtRef& obj : objects) {
    if (obj.kind != "Task") continue;
    auto it = tasks_.find(obj.id);
    if (it == tasks_.end()) continue;
    Task& t = it->second;
    // With three steps, step goes 0, 1, 2 and then stays, as 2 + 1 >= 3. Adding to step instead of
    // subtracting from size() keeps an empty script from wrapping around.
    if (!t.scripted || t.step + 1 >= t.script.size()) continue;
    Take(t, t.script[++t.step]);
    Publish(t);
  }
}

void MgmtTasks::Take(Task& t, const MgmtTaskStep& step) {
  t.info.state = step.state;
  t.info.progress = step.progress;
  t.info.result_type = step.result_type;
  t.info.result_xml = step.result_xml;
  t.info.fault_type = step.fault_type;
  t.info.message = step.message;
}

void MgmtTasks::Publish(const Task& t) {
  inventory_.Set(t.info.task, "info", MgmtValue::TaskInfo(t.info));
}

}  // namespace peldor::testing
