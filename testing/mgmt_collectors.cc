#include "testing/mgmt_collectors.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <memory>

#include "testing/mgmt_replies.h"
#include "testing/mgmt_xml.h"

namespace peldor::testing {
namespace {

using namespace mgmt_xml;

using Doc = std::unique_ptr<xmlDoc, void (*)(xmlDoc*)>;

// The request's method element, inside the document that owns it.
std::pair<Doc, xmlNode*> Operation(const SoapRequest& req) {
  Doc doc(xmlReadMemory(req.body.data(), static_cast<int>(req.body.size()), "request.xml", nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
          xmlFreeDoc);
  if (!doc) return {std::move(doc), nullptr};
  xmlNode* body = Child(xmlDocGetRootElement(doc.get()), "Body");
  return {std::move(doc), Child(body, req.operation)};
}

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
    std::lock_guard lock(mu_);
    changed_.notify_all();
  });
}

MgmtCollectors::~MgmtCollectors() {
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

void MgmtCollectors::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  changed_.notify_all();
}

std::optional<SoapReply> MgmtCollectors::Serve(const SoapRequest& req) {
  const std::string& method = req.operation;
  if (method == "WaitForUpdatesEx") return Wait(req);
  if (method != "CreatePropertyCollector" && method != "DestroyPropertyCollector" &&
      method != "CreateFilter" && method != "CancelWaitForUpdates") {
    return std::nullopt;
  }
  auto [doc, op] = Operation(req);
  if (op == nullptr) return MgmtFault("The request cannot be read", "InvalidRequest");
  std::string self = Content(Child(op, "_this"));

  std::lock_guard lock(mu_);
  if (method == "CreatePropertyCollector") {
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
  auto [doc, op] = Operation(req);
  if (op == nullptr) return MgmtFault("The request cannot be read", "InvalidRequest");
  std::string self = Content(Child(op, "_this"));
  std::string version = Content(Child(op, "version"));
  std::optional<std::chrono::seconds> max_wait;
  if (xmlNode* seconds = Child(Child(op, "options"), "maxWaitSeconds")) {
    max_wait = std::chrono::seconds(std::stoll(Content(seconds)));
  }
  std::uint64_t since = version.empty() ? 0 : std::stoull(version);
  auto deadline = std::chrono::steady_clock::now() + max_wait.value_or(std::chrono::hours(24));

  std::unique_lock lock(mu_);
  auto it = collectors_.find(self);
  if (it == collectors_.end())
    return MgmtFault("The object has already been deleted", "InvalidArgument");
  const std::uint64_t cancels = it->second.cancels;
  for (;;) {
    it = collectors_.find(self);
    if (closed_ || it == collectors_.end() || it->second.cancels != cancels) {
      return MgmtFault("The task was canceled by a user.", "RequestCanceled");
    }
    std::string filters;
    std::uint64_t now = inventory_.Version();
    if (!expire_) {
      for (std::size_t i = 0; i < it->second.filters.size(); ++i) {
        std::string objects = inventory_.Updates(it->second.filters[i], since);
        if (objects.empty()) continue;
        filters += "<filterSet><filter type=\"PropertyFilter\">" + self + "-filter" +
                   std::to_string(i + 1) + "</filter>" + objects + "</filterSet>";
      }
    }
    if (!filters.empty()) {
      return MgmtOk("<WaitForUpdatesExResponse xmlns=\"urn:dal25\"><returnval><version>" +
                    std::to_string(now) + "</version>" + filters +
                    (truncated_ ? "<truncated>true</truncated>" : "") +
                    "</returnval></WaitForUpdatesExResponse>");
    }
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      return MgmtEmpty("WaitForUpdatesEx");
    }
  }
}

}  // namespace peldor::testing
