/*
 * Keeps collectors by id under one mutex and turns inventory changes into wake-ups for long polls.
 * Serve creates, destroys, filters and cancels under mu_, but hands WaitForUpdatesEx to Wait. Wait
 * loops: it checks that its collector still stands, asks the inventory for updates since the
 * client's version, and sleeps on changed_ when there are none. Inventory changes, cancels,
 * destroys and Close all notify that one condition, so a woken wait has to work out for itself
 * what happened. The inventory must outlive this object.
 */
#include "testing/mgmt_collectors.h"

#include <libxml/tree.h>

#include <chrono>
#include <memory>

#include "testing/mgmt_replies.h"
#include "testing/mgmt_xml.h"

namespace peldor::testing {
namespace {

using namespace mgmt_xml;

MgmtWatch ReadWatch(xmlNode* spec) {
  MgmtWatch w;
  for (xmlNode* os : Children(spec, "objectSet")) {
    if (IsTrue(Child(os, "skip"))) continue;
    xmlNode* obj = Child(os, "obj");
    w.objects.push_back({Attribute(obj, "type"), Content(obj)});
  }
  for (xmlNode* ps : Children(spec, "propSet")) {
    MgmtWatch::Props p{Content(Child(ps, "type")), IsTrue(Child(ps, "all")), {}};
    for (xmlNode* path : Children(ps, "pathSet")) p.paths.push_back(Content(path));
    w.props.push_back(std::move(p));
  }
  return w;
}

}  // namespace

MgmtCollectors::MgmtCollectors(MgmtInventory& inventory) : inventory_(inventory) {
  inventory_.OnChange([this] {
    // Taking mu_ closes a gap: Wait holds it from reading the inventory until it sleeps, so a
    // change cannot notify in between and be missed.
    std::lock_guard lock(mu_);
    changed_.notify_all();
  });
}

MgmtCollectors::~MgmtCollectors() {
  // The callback captures this, so it is detached before the members it uses go away.
  inventory_.OnChange(nullptr);
  Close();
}

void MgmtCollectors::ExpireWaits(bool expire) {
  std::lock_guard lock(mu_);
  expire_ = expire;
}

void MgmtCollectors::SetTruncated(bool truncated) {
  std::lock_guard lock(mu_);
  truncated_ = truncated;
}

void MgmtCollectors::OnReported(std::function<void(const std::vector<MgmtRef>&)> fn) {
  std::lock_guard lock(mu_);
  on_reported_ = std::move(fn);
}

void MgmtCollectors::Close() {
  std::lock_guard lock(mu_);
  // Nothing resets the flag, so waits that arrive later are also answered with RequestCanceled.
  closed_ = true;
  changed_.notify_all();
}

std::optional<SoapReply> MgmtCollectors::Serve(const SoapRequest& req) {
  const std::string& method = req.operation;
  // Dispatched before the lock below, because Wait locks mu_ itself and the mutex is not
  // recursive.
  if (method == "WaitForUpdatesEx") return Wait(req);
  if (method != "CreatePropertyCollector" && method != "DestroyPropertyCollector" &&
      method != "CreateFilter" && method != "CancelWaitForUpdates") {
    return std::nullopt;
  }
  auto [doc, op] = mgmt_xml::Method(req.body, req.operation);
  if (op == nullptr) return MgmtFault("The request cannot be read", "InvalidRequest");
  std::string self = Content(Child(op, "_this"));

  std::lock_guard lock(mu_);
  if (method == "CreatePropertyCollector") {
    // The counter only goes up, so the id of a destroyed collector is not handed out again.
    std::string id = "session[collector]" + std::to_string(next_id_++);
    collectors_[id];
    return MgmtOk(
        "<CreatePropertyCollectorResponse xmlns=\"urn:dal25\"><returnval "
        "type=\"PropertyCollector\">" +
        id + "</returnval></CreatePropertyCollectorResponse>");
  }
  auto it = collectors_.find(self);
  if (it == collectors_.end())
    return MgmtFault("The object has already been deleted", "InvalidArgument");
  if (method == "CreateFilter") {
    // A filter is named by its position counted from 1, so the first is "<collector>-filter1".
    // Wait rebuilds the same name from its index, which holds as long as filters are only
    // appended.
    it->second.filters.push_back(ReadWatch(Child(op, "spec")));
    return MgmtOk("<CreateFilterResponse xmlns=\"urn:dal25\"><returnval type=\"PropertyFilter\">" +
                  self + "-filter" + std::to_string(it->second.filters.size()) +
                  "</returnval></CreateFilterResponse>");
  }
  if (method == "DestroyPropertyCollector") {
    collectors_.erase(it);
  } else {
    ++it->second.cancels;
  }
  changed_.notify_all();
  return MgmtEmpty(method);
}

SoapReply MgmtCollectors::Wait(const SoapRequest& req) {
  auto [doc, op] = mgmt_xml::Method(req.body, req.operation);
  if (op == nullptr) return MgmtFault("The request cannot be read", "InvalidRequest");
  std::string self = Content(Child(op, "_this"));
  std::string version = Content(Child(op, "version"));
  std::optional<std::chrono::seconds> max_wait;
  if (xmlNode* seconds = Child(Child(op, "options"), "maxWaitSeconds")) {
    max_wait = std::chrono::seconds(std::stoll(Content(seconds)));
  }
  // The version is the decimal number an earlier answer carried; an empty one counts as 0, the
  // start of the inventory's history.
  std::uint64_t since = version.empty() ? 0 : std::stoull(version);
  // Without maxWaitSeconds the wait lasts up to a day. With 0 the deadline has already passed, so
  // the loop looks once and then times out.
  auto deadline = std::chrono::steady_clock::now() + max_wait.value_or(std::chrono::hours(24));

  std::unique_lock lock(mu_);
  auto it = collectors_.find(self);
  if (it == collectors_.end())
    return MgmtFault("The object has already been deleted", "InvalidArgument");
  // A count rather than a flag lets a cancel end just the waits already running. A wait that began
  // at 2 ends when the count becomes 3, while the next one begins at 3 and is unaffected.
  const std::uint64_t cancels = it->second.cancels;
  for (;;) {
    // Looked up again on each round, since sleeping releases mu_ and a destroy may have erased the
    // entry the iterator pointed to.
    it = collectors_.find(self);
    if (closed_ || it == collectors_.end() || it->second.cancels != cancels) {
      return MgmtFault("The task was canceled by a user.", "RequestCanceled");
    }
    std::string filters;
    std::vector<MgmtRef> reported;
    // Read before the updates are collected: a change landing in between may be reported twice,
    // but it is not skipped by the next wait.
    std::uint64_t now = inventory_.Version();
    if (!expire_) {
      for (std::size_t i = 0; i < it->second.filters.size(); ++i) {
        const MgmtWatch& watch = it->second.filters[i];
        std::string objects = inventory_.Updates(watch, since);
        if (objects.empty()) continue;
        filters += "<filterSet><filter type=\"PropertyFilter\">" + self + "-filter" +
                   std::to_string(i + 1) + "</filter>" + objects + "</filterSet>";
        // Adds every object the filter watches, not just those that changed.
        reported.insert(reported.end(), watch.objects.begin(), watch.objects.end());
      }
    }
    if (!filters.empty()) {
      SoapReply reply =
          MgmtOk("<WaitForUpdatesExResponse xmlns=\"urn:dal25\"><returnval><version>" +
                 std::to_string(now) + "</version>" + filters +
                 (truncated_ ? "<truncated>true</truncated>" : "") +
                 "</returnval></WaitForUpdatesExResponse>");
      // Copied under the lock and called after it is released, so the callback may itself call
      // methods such as ExpireWaits without deadlock.
      auto on_reported = on_reported_;
      lock.unlock();
      if (on_reported) on_reported(reported);
      return reply;
    }
    // A wake without a timeout, even a spurious one, just goes round the loop and checks again.
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      return MgmtEmpty("WaitForUpdatesEx");
    }
  }
}

}  // namespace peldor::testing
