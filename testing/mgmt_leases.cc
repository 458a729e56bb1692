/*
 * Keeps a lease's state, information and error as properties of an inventory object, so clients
 * read them through the same property queries as any other object's. A test moves the lease along
 * with the setters, while Serve answers the lease owner's calls and writes the state itself on
 * completion and abort. Only the reported percentages are stored here, under this class's own
 * mutex.
 */
#include "testing/mgmt_leases.h"

#include <charconv>

#include "testing/mgmt_replies.h"

namespace peldor::testing {
namespace {

constexpr std::string_view kLeaseKind = "HttpTrelvLease";

// The inventory's escaping of text.
std::string Escape(std::string_view text) { return MgmtValue::Text(text).inner; }

std::string Element(std::string_view name, std::string_view text) {
  return "<" + std::string(name) + ">" + Escape(text) + "</" + std::string(name) + ">";
}

}  // namespace

MgmtRef MgmtLeases::Add(const std::string& id) {
  MgmtRef lease{std::string(kLeaseKind), id};
  SetState(lease, "initializing");
  return lease;
}

void MgmtLeases::SetState(const MgmtRef& lease, std::string_view state) {
  inventory_.Set(lease, "state", MgmtValue::Enum("HttpTrelvLeaseState", state));
}

void MgmtLeases::SetInfo(const MgmtRef& lease, const std::vector<MgmtLeaseDevice>& devices,
                         std::int64_t total_kb) {
  std::string inner = "<lease type=\"" + Escape(lease.kind) + "\">" + Escape(lease.id) + "</lease>";
  for (const MgmtLeaseDevice& d : devices) {
    inner += "<deviceUrl>" + Element("key", d.key) + Element("importKey", d.import_key) +
             Element("url", d.url) + Element("sslThumbprint", d.ssl_thumbprint);
    // An empty target id or a size of 0 leaves its element out altogether, so the client sees an
    // absent value and not an empty one.
    if (!d.target_id.empty()) inner += Element("targetId", d.target_id);
    if (d.file_size != 0) inner += Element("fileSize", std::to_string(d.file_size));
    inner += "</deviceUrl>";
  }
  inner +=
      Element("totalDiskCapacityInKB", std::to_string(total_kb)) + Element("leaseTimeout", "300");
  inventory_.Set(lease, "info", MgmtValue::Raw("HttpTrelvLeaseInfo", inner));
}

void MgmtLeases::SetError(const MgmtRef& lease, std::string_view fault_type,
                          std::string_view message) {
  inventory_.Set(lease, "error",
                 MgmtValue::Raw("LocalizedMethodFault", "<fault xsi:type=\"" + Escape(fault_type) +
                                                            "\"></fault>" +
                                                            Element("localizedMessage", message)));
}

std::vector<int> MgmtLeases::Reported(const MgmtRef& lease) const {
  std::lock_guard lock(mu_);
  auto it = reported_.find(lease);
  // The list is copied while the lock is held, so later reports do not alter it; a lease without
  // reports gives an empty list.
  return it == reported_.end() ? std::vector<int>{} : it->second;
}

std::optional<SoapReply> MgmtLeases::Serve(const SoapRequest& req) {
  const std::string& method = req.operation;
  if (method != "HttpTrelvLeaseProgress" && method != "HttpTrelvLeaseComplete" &&
      method != "HttpTrelvLeaseAbort" && method != "HttpTrelvLeaseGetManifest") {
    return std::nullopt;
  }
  std::optional<MgmtRef> lease = MgmtTarget(req.body);
  // An object of another kind gets the same fault as an unknown lease, even when the inventory
  // holds it.
  if (!lease || lease->kind != kLeaseKind || !inventory_.Has(*lease)) {
    return MgmtFault("The object has already been deleted or has not been completely created",
                     "ManagedObjectNotFound");
  }
  if (method == "HttpTrelvLeaseProgress") {
    const std::string text = MgmtArgument(req.body, "percent");
    // Stays 0 when the text does not begin with a number; "45" is recorded as 45.
    int percent = 0;
    std::from_chars(text.data(), text.data() + text.size(), percent);
    // Locked in this branch alone: SetState below triggers the inventory's change callback, which
    // may call Reported, and that takes the same mutex.
    std::lock_guard lock(mu_);
    reported_[*lease].push_back(percent);
  } else if (method == "HttpTrelvLeaseComplete") {
    SetState(*lease, "done");
  } else if (method == "HttpTrelvLeaseAbort") {
    SetState(*lease, "error");
  }
  // HttpTrelvLeaseGetManifest matches no branch above and comes straight here, with nothing
  // changed.
  return MgmtEmpty(method);
}

}  // namespace peldor::testing
