/*
 * Answers host, network, storage and certificate requests from values that tests set or earlier
 * requests left behind. Serve tries the table of methods without result first, then compares the
 * method name branch by branch, and returns nothing for a name it does not know. The setters and
 * the simple branches share the members under mu_. New datastores, DURV ports and options go to
 * the inventory or the lookup instead, where property reads can find them, and those writes happen
 * without holding mu_.
 */
#include "testing/mgmt_host_managers.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string_view>

#include "testing/mgmt_replies.h"
#include "testing/mgmt_xml.h"

namespace peldor::testing {
namespace {

// The methods answered without result (or with an empty list).
const std::set<std::string, std::less<>>& NoResultManagerMethods() {
  // Serve looks here before anything else, so a name added to this set hides a branch of the same
  // name further down. The list queries can share it because a response without a returnval reads
  // as an empty list.
  static const std::set<std::string, std::less<>> methods = {
      "AddPortGroup",
      "AddVirtualSwitch",
      "RefreshNetworkSystem",
      "RemovePortGroup",
      "RemoveServiceConsoleVirtualNic",
      "RemoveVirtualNic",
      "RemoveVirtualSwitch",
      "RestartServiceConsoleVirtualNic",
      "UpdateConsoleIpRouteConfig",
      "UpdateDnsConfig",
      "UpdateIpRouteConfig",
      "UpdateIpRouteTableConfig",
      "UpdatePhysicalNicLinkSpeed",
      "UpdatePortGroup",
      "UpdateServiceConsoleVirtualNic",
      "UpdateVirtualNic",
      "UpdateVirtualSwitch",
      "DisableRuleset",
      "EnableRuleset",
      "RefreshFirewall",
      "StartService",
      "StopService",
      "RestartService",
      "UpdateServicePolicy",
      "UpdateDateTimeConfig",
      "CreateUser",
      "UpdateUser",
      "RemoveUser",
      "SelectVnicForNicType",
      "DeselectVnicForNicType",
      "UpdateDiskPartitions",
      "RescanAllHba",
      "RefreshStorageSystem",
      "RescanKelfs",
      "AttachScsiLun",
      "UnmountKelfsVolume",
      "RemoveDatastore",
      "ResetCollector",
      "RewindCollector",
      "SetCollectorPageSize",
      "InstallServerCertificate",
      "NotifyAffectedServices",
      // Lists the stand-in keeps empty.
      "QueryNetworkHint",
      "QueryUnresolvedKelfsVolume",
      "QueryAvailableDisksForKelfs",
      "QueryKelfsDatastoreCreateOptions",
  };
  return methods;
}

// Borrows the XML escaping of MgmtValue::Text, whose inner text is the escaped string. Plain text
// must pass through here once before it goes into a response.
std::string ManagerText(std::string_view text) { return MgmtValue::Text(text).inner; }

// Neither part is escaped: the caller hands over finished returnval elements, or an empty string
// for an answer without values.
std::string ManagerResponse(std::string_view method, std::string_view returnvals) {
  return "<" + std::string(method) + "Response xmlns=\"urn:dal25\">" + std::string(returnvals) +
         "</" + std::string(method) + "Response>";
}

std::string ManagerReturnval(std::string_view inner) {
  return "<returnval>" + std::string(inner) + "</returnval>";
}

// An empty vector gives an empty string. The entries are taken as XML, which suits the partition
// and port contents set by tests.
std::string ManagerReturnvals(const std::vector<std::string>& inners) {
  std::string out;
  for (const std::string& inner : inners) out += ManagerReturnval(inner);
  return out;
}

// The counterpart for plain strings, such as UUIDs and certificates, which are escaped one by one
// first.
std::string ManagerTexts(const std::vector<std::string>& texts) {
  std::vector<std::string> escaped;
  for (const std::string& t : texts) escaped.push_back(ManagerText(t));
  return ManagerReturnvals(escaped);
}

}  // namespace

// Replaces the device's whole list. The contents go into the answer as they are, so they must
// already be valid XML.
void MgmtHostManagers::SetPartitions(std::string device, std::vector<std::string> infos_xml) {
  std::lock_guard lock(mu_);
  partitions_[std::move(device)] = std::move(infos_xml);
}

void MgmtHostManagers::SetDurvObjects(std::vector<std::string> uuids) {
  std::lock_guard lock(mu_);
  durv_uuids_ = std::move(uuids);
}

// Given as plain text, since the answer escapes it.
void MgmtHostManagers::SetDurvObjectAttributes(std::string json) {
  std::lock_guard lock(mu_);
  durv_attributes_ = std::move(json);
}

void MgmtHostManagers::SetPorts(const MgmtRef& dvs, std::vector<std::string> ports_xml) {
  std::lock_guard lock(mu_);
  ports_[dvs] = std::move(ports_xml);
}

std::optional<SoapReply> MgmtHostManagers::Serve(const SoapRequest& req) {
  const std::string& method = req.operation;
  if (NoResultManagerMethods().contains(method)) return MgmtEmpty(method);
  // A request without a readable target falls back to an empty reference, so the per-manager maps
  // below still have a key to work with.
  const MgmtRef self = MgmtTarget(req.body).value_or(MgmtRef{});
  if (method == "UpdateDateTime") {
    std::lock_guard lock(mu_);
    // The text is kept as sent, without being parsed as a time.
    date_time_ = MgmtArgument(req.body, "dateTime");
    return MgmtEmpty(method);
  }
  if (method == "QueryDateTime") {
    std::lock_guard lock(mu_);
    return MgmtOk(ManagerResponse(method, ManagerReturnval(ManagerText(date_time_))));
  }
  if (method == "AddVirtualNic" || method == "AddServiceConsoleVirtualNic") {
    std::lock_guard lock(mu_);
    // Both methods draw from one counter, so a first call gets vmk10 and the next vmk11 whichever
    // of the two it uses. The lock keeps two threads from getting the same name.
    return MgmtOk(ManagerResponse(method, ManagerReturnval("vmk" + std::to_string(next_nic_++))));
  }
  if (method == "CreateLocalDatastore") {
    return CreateDatastore(req, MgmtArgument(req.body, "name"));
  }
  if (method == "CreateNasDatastore" || method == "CreateKelfsDatastore") {
    auto [doc, call] = mgmt_xml::Method(req.body, method);
    xmlNode* spec = mgmt_xml::Child(call, "spec");
    std::string name =
        method == "CreateNasDatastore"
            ? mgmt_xml::Content(mgmt_xml::Child(spec, "localPath"))
            : mgmt_xml::Content(mgmt_xml::Child(mgmt_xml::Child(spec, "kelfs"), "volumeName"));
    // mu_ must not be held at this call, because CreateDatastore locks it and the mutex is not
    // recursive.
    return CreateDatastore(req, name);
  }
  if (method == "RetrieveDiskPartitionInfo") {
    std::lock_guard lock(mu_);
    std::string vals;
    for (const std::string& device : MgmtArguments(req.body, "devicePath")) {
      // Values follow the order of the devices in the request, and a device that was not set adds
      // nothing. Asking for one unknown device and one with two infos gives two values.
      if (auto it = partitions_.find(device); it != partitions_.end()) {
        vals += ManagerReturnvals(it->second);
      }
    }
    return MgmtOk(ManagerResponse(method, vals));
  }
  if (method == "QueryDurvObjectUuidsByFilter") {
    const std::string limit_text = MgmtArgument(req.body, "limit");
    // from_chars leaves the 0 in place when the text is missing or not a number, and 0 means no
    // limit. A limit of 2 over five UUIDs gives the first two; over a single one it gives that
    // one.
    std::size_t limit = 0;
    std::from_chars(limit_text.data(), limit_text.data() + limit_text.size(), limit);
    std::lock_guard lock(mu_);
    // A copy, so that cutting it to the limit leaves the stored list whole for the next query.
    std::vector<std::string> uuids = durv_uuids_;
    if (limit > 0 && uuids.size() > limit) uuids.resize(limit);
    return MgmtOk(ManagerResponse(method, ManagerTexts(uuids)));
  }
  if (method == "GetDurvObjExtAttrs") {
    std::lock_guard lock(mu_);
    return MgmtOk(ManagerResponse(method, ManagerReturnval(ManagerText(durv_attributes_))));
  }
  // These two branches take no lock, since they write through the inventory, the tasks and the
  // lookup rather than this class's members.
  if (method == "UpdateDurv_Task") return UpdateDurv(req);
  if (method == "UpdateOptions") return UpdateOptions(req);
  if (method == "FetchDVPorts") {
    std::lock_guard lock(mu_);
    auto it = ports_.find(self);
    return MgmtOk(ManagerResponse(method, it == ports_.end() ? "" : ManagerReturnvals(it->second)));
  }
  if (method == "GenerateCertificateSigningRequest" ||
      method == "GenerateCertificateSigningRequestByDn") {
    // The result is readable text, not a real signing request: for a target with id "cm-1" and the
    // distinguished name "CN=a" it is "CSR for cm-1: CN=a". A test can thus check both the target
    // and the argument.
    const std::string asked =
        method == "GenerateCertificateSigningRequest"
            ? "useIpAddressAsCommonName=" + MgmtArgument(req.body, "useIpAddressAsCommonName")
            : MgmtArgument(req.body, "distinguishedName");
    return MgmtOk(ManagerResponse(
        method, ManagerReturnval(ManagerText("CSR for " + self.id + ": " + asked))));
  }
  if (method == "ReplaceCACertificatesAndCRLs") {
    std::lock_guard lock(mu_);
    // Certificates come first in the pair and revocation lists second. Both are replaced together,
    // so a request that sends no list clears the earlier one.
    ca_[self] = {MgmtArguments(req.body, "caCert"), MgmtArguments(req.body, "caCrl")};
    return MgmtEmpty(method);
  }
  if (method == "ListCACertificates" || method == "ListCACertificateRevocationLists") {
    std::lock_guard lock(mu_);
    auto it = ca_.find(self);
    if (it == ca_.end()) return MgmtEmpty(method);
    return MgmtOk(ManagerResponse(
        method,
        ManagerTexts(method == "ListCACertificates" ? it->second.first : it->second.second)));
  }
  return std::nullopt;
}

// Setting the name is what brings the datastore into the inventory; nothing else is set and no
// host is linked to it. Names are not compared, so asking twice for the same one gives two
// datastores with different ids.
SoapReply MgmtHostManagers::CreateDatastore(const SoapRequest& req, const std::string& name) {
  MgmtRef ds;
  {
    // The lock covers the counter alone. Set runs the inventory's change callback, which would
    // otherwise run with mu_ held and could block if it came back to this class.
    std::lock_guard lock(mu_);
    ds = {"Datastore", "datastore-h" + std::to_string(next_datastore_++)};
  }
  inventory_.Set(ds, "name", MgmtValue::Text(name));
  return MgmtOk(ManagerResponse(
      req.operation, "<returnval type=\"Datastore\">" + ManagerText(ds.id) + "</returnval>"));
}

// The ports are rebuilt rather than copied, because the request calls each element "port" while
// the property holds an array whose elements carry the type's name.
SoapReply MgmtHostManagers::UpdateDurv(const SoapRequest& req) {
  // The document is bound to a name so that it outlives the nodes read from it below.
  auto [doc, call] = mgmt_xml::Method(req.body, req.operation);
  std::string ports;
  xmlNode* network = mgmt_xml::Child(mgmt_xml::Child(call, "config"), "networkInfo");
  for (xmlNode* port : mgmt_xml::Children(network, "port")) {
    ports += "<DurvHostConfigInfoNetworkInfoPortConfig>";
    // A port sent without ipConfig is stored without one, rather than with empty addresses.
    if (xmlNode* ip = mgmt_xml::Child(port, "ipConfig")) {
      ports += "<ipConfig><upstreamIpAddress>" +
               ManagerText(mgmt_xml::Content(mgmt_xml::Child(ip, "upstreamIpAddress"))) +
               "</upstreamIpAddress><downstreamIpAddress>" +
               ManagerText(mgmt_xml::Content(mgmt_xml::Child(ip, "downstreamIpAddress"))) +
               "</downstreamIpAddress></ipConfig>";
    }
    ports += "<device>" + ManagerText(mgmt_xml::Content(mgmt_xml::Child(port, "device"))) +
             "</device></DurvHostConfigInfoNetworkInfoPortConfig>";
  }
  // A request without networkInfo leaves the stored ports alone, whereas an empty networkInfo
  // replaces them with an empty array.
  if (std::optional<MgmtRef> self = MgmtTarget(req.body); self && network != nullptr) {
    inventory_.Set(*self, "config.networkInfo.port",
                   MgmtValue::Raw("ArrayOfDurvHostConfigInfoNetworkInfoPortConfig", ports));
  }
  // The task starts after the property is written, so a client that sees it succeed can already
  // read the new ports.
  return *tasks_.Serve(req);
}

SoapReply MgmtHostManagers::UpdateOptions(const SoapRequest& req) {
  auto [doc, call] = mgmt_xml::Method(req.body, req.operation);
  for (xmlNode* changed : mgmt_xml::Children(call, "changedValue")) {
    // A changed value with no value element is stored as unset, which differs from an empty
    // string.
    xmlNode* value = mgmt_xml::Child(changed, "value");
    // The type comes from the request's own attribute, so a number sent as xsd:int is answered as
    // one. The text was read out of XML and has to be escaped again before it is stored.
    lookup_.SetOption(mgmt_xml::Content(mgmt_xml::Child(changed, "key")),
                      value == nullptr ? MgmtValue::Unset()
                                       : MgmtValue{mgmt_xml::Attribute(value, "type"),
                                                   "",
                                                   ManagerText(mgmt_xml::Content(value)),
                                                   {}});
  }
  return MgmtEmpty(req.operation);
}

}  // namespace peldor::testing
