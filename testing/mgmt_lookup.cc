/*
 * Answers searches with a single inventory lookup and option queries with a scan of the table
 * filled by SetOption. The mutex guards that table alone, as the inventory does its own locking.
 */
#include "testing/mgmt_lookup.h"

#include "testing/mgmt_replies.h"

namespace peldor::testing {

void MgmtLookup::SetOption(std::string key, MgmtValue value) {
  std::lock_guard lock(mu_);
  options_[std::move(key)] = std::move(value);
}

std::optional<SoapReply> MgmtLookup::Serve(const SoapRequest& req) {
  const std::string& method = req.operation;
  if (method == "FindByIp" || method == "FindByDnsName") {
    bool vm = MgmtArgument(req.body, "vmSearch") == "true";
    bool by_ip = method == "FindByIp";
    std::string wanted = MgmtArgument(req.body, by_ip ? "ip" : "dnsName");
    std::optional<MgmtRef> found =
        vm ? inventory_.Find("VirtualMachine", by_ip ? "guest.ipAddress" : "guest.hostName", wanted)
           : inventory_.Find("HostSystem", "name", wanted);
    std::string out = "<" + method + "Response xmlns=\"urn:dal25\">";
    // A search without a match is no fault: the response then simply has no returnval.
    if (found) out += "<returnval type=\"" + found->kind + "\">" + found->id + "</returnval>";
    return MgmtOk(out + "</" + method + "Response>");
  }
  if (method != "QueryOptions") return std::nullopt;
  std::string name = MgmtArgument(req.body, "name");
  std::string out = "<QueryOptionsResponse xmlns=\"urn:dal25\">";
  std::lock_guard lock(mu_);
  for (const auto& [key, value] : options_) {
    // The final dot makes a name a prefix: "a.b." selects "a.b.c", while "a.b" selects only the
    // key "a.b". The map's order makes the answer sorted by key.
    bool wanted = name.empty() || key == name || (name.ends_with('.') && key.starts_with(name));
    if (!wanted) continue;
    out += "<returnval xsi:type=\"OptionValue\"><key>" + key + "</key><value xsi:type=\"" +
           value.xsi_type + "\">" + value.inner + "</value></returnval>";
  }
  return MgmtOk(out + "</QueryOptionsResponse>");
}

}  // namespace peldor::testing
