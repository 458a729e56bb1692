// The stub table and the stubs' exchanges: the rows against the API's list, the request each
// row writes, replies decoded into their records, and faults and statuses over the stand-in
// endpoint.
#include "torvane/dal25/methods/methods.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/io/io.h"
#include "testing/soap_endpoint.h"
#include "torvane/dal25/soap/client.h"
#include "torvane/dal25/soap/dal_fault_error.h"
#include "torvane/dal25/soap/errors.h"
#include "torvane/dal25/types/event.h"
#include "torvane/dal25/types/fault.h"
#include "torvane/dal25/types/held.h"
#include "torvane/dal25/types/host_data.h"
#include "torvane/dal25/types/method_records.h"
#include "torvane/dal25/types/registry.h"
#include "torvane/dal25/types/wrapper_method_records.h"
#include "torvane/dal25/xml/decoder.h"
#include "torvane/dal25/xml/encoder.h"

namespace peldor::torvane::dal25::methods {
namespace {

namespace reflect = base::reflect;

// The API's methods, as the management server documents them.
const char* const kApiMethods[] = {
    "AcquireCloneTicket",
    "AcquireGenericServiceTicket",
    "AcquireLocalTicket",
    "AcquireTicket",
    "AddDVPortgroup_Task",
    "AddHost_Task",
    "AddPortGroup",
    "AddServiceConsoleVirtualNic",
    "AddStandaloneHost_Task",
    "AddVirtualNic",
    "AddVirtualSwitch",
    "AnswerVM",
    "AttachDisk_Task",
    "AttachScsiLun",
    "CancelTask",
    "CancelWaitForUpdates",
    "CloneSession",
    "CloneVApp_Task",
    "CloneVM_Task",
    "ComputeDiskPartitionInfo",
    "CopyDatastoreFile_Task",
    "CopyVirtualDisk_Task",
    "CreateChildVM_Task",
    "CreateClusterEx",
    "CreateCollectorForEvents",
    "CreateDatacenter",
    "CreateDVS_Task",
    "CreateFilter",
    "CreateFolder",
    "CreateKelfsDatastore",
    "CreateLocalDatastore",
    "CreateNasDatastore",
    "CreatePropertyCollector",
    "CreateResourcePool",
    "CreateSnapshot_Task",
    "CreateStoragePod",
    "CreateUser",
    "CreateVApp",
    "CreateVirtualDisk_Task",
    "CreateVM_Task",
    "CurrentTime",
    "CustomizeVM_Task",
    "DeleteDatastoreFile_Task",
    "DeleteDurvObjects",
    "DeleteVirtualDisk_Task",
    "DeselectVnicForNicType",
    "Destroy_Task",
    "DestroyChildren",
    "DestroyCollector",
    "DestroyPropertyCollector",
    "DetachDisk_Task",
    "DisableRuleset",
    "DisconnectHost_Task",
    "EnableRuleset",
    "EnterMaintenanceMode_Task",
    "ExitMaintenanceMode_Task",
    "ExportVm",
    "FetchDVPorts",
    "FindByDnsName",
    "FindByIp",
    "GenerateCertificateSigningRequest",
    "GenerateCertificateSigningRequestByDn",
    "GetDurvObjExtAttrs",
    "HttpTrelvLeaseAbort",
    "HttpTrelvLeaseComplete",
    "HttpTrelvLeaseGetManifest",
    "HttpTrelvLeaseProgress",
    "ImportVApp",
    "InflateVirtualDisk_Task",
    "InstallServerCertificate",
    "InstantClone_Task",
    "ListCACertificateRevocationLists",
    "ListCACertificates",
    "Login",
    "LoginByToken",
    "LoginExtensionByCertificate",
    "Logout",
    "MakeDirectory",
    "MarkAsLocal_Task",
    "MarkAsNonLocal_Task",
    "MarkAsNonSsd_Task",
    "MarkAsSsd_Task",
    "MarkAsTemplate",
    "MarkAsVirtualMachine",
    "MigrateVM_Task",
    "MountToolsInstaller",
    "MoveDatastoreFile_Task",
    "MoveInto_Task",
    "MoveIntoFolder_Task",
    "MoveVirtualDisk_Task",
    "PlaceVm",
    "PowerOffVApp_Task",
    "PowerOffVM_Task",
    "PowerOnMultiVM_Task",
    "PowerOnVApp_Task",
    "PowerOnVM_Task",
    "PutUsbScanCodes",
    "QueryAvailableDisksForKelfs",
    "QueryChangedDiskAreas",
    "QueryConfigTarget",
    "QueryDateTime",
    "QueryDurvObjectUuidsByFilter",
    "QueryKelfsDatastoreCreateOptions",
    "QueryNetworkHint",
    "QueryOptions",
    "QueryUnresolvedKelfsVolume",
    "QueryVirtualDiskUuid",
    "ReadNextEvents",
    "ReadPreviousEvents",
    "RebootGuest",
    "ReconfigureComputeResource_Task",
    "ReconfigureDVPort_Task",
    "ReconfigureDVPortgroup_Task",
    "ReconfigureDvs_Task",
    "ReconfigVM_Task",
    "ReconnectHost_Task",
    "RefreshFirewall",
    "RefreshNetworkSystem",
    "RefreshStorageInfo",
    "RefreshStorageSystem",
    "RegisterVM_Task",
    "RelocateVM_Task",
    "RemoveAllSnapshots_Task",
    "RemoveDatastore",
    "RemovePortGroup",
    "RemoveServiceConsoleVirtualNic",
    "RemoveSnapshot_Task",
    "RemoveUser",
    "RemoveVirtualNic",
    "RemoveVirtualSwitch",
    "Rename_Task",
    "ReplaceCACertificatesAndCRLs",
    "RescanAllHba",
    "RescanKelfs",
    "ResetCollector",
    "ResetVM_Task",
    "ResignatureUnresolvedKelfsVolume_Task",
    "RestartService",
    "RestartServiceConsoleVirtualNic",
    "RetrieveDiskPartitionInfo",
    "RetrieveProperties",
    "RetrieveServiceContent",
    "RevertToCurrentSnapshot_Task",
    "RevertToSnapshot_Task",
    "RewindCollector",
    "SearchDatastore_Task",
    "SearchDatastoreSubFolders_Task",
    "SelectVnicForNicType",
    "SessionIsActive",
    "SetCollectorPageSize",
    "SetCustomValue",
    "SetLocale",
    "SetTaskDescription",
    "SetTaskState",
    "SetVirtualDiskUuid",
    "ShrinkVirtualDisk_Task",
    "ShutdownGuest",
    "StartService",
    "StopService",
    "SuspendVApp_Task",
    "SuspendVM_Task",
    "TerminateSession",
    "UnmountKelfsVolume",
    "UnmountToolsInstaller",
    "UnregisterVM",
    "UpdateConfig",
    "UpdateConsoleIpRouteConfig",
    "UpdateDateTime",
    "UpdateDateTimeConfig",
    "UpdateDiskPartitions",
    "UpdateDnsConfig",
    "UpdateDurv_Task",
    "UpdateIpRouteConfig",
    "UpdateIpRouteTableConfig",
    "UpdateNetworkConfig",
    "UpdateOptions",
    "UpdatePhysicalNicLinkSpeed",
    "UpdatePortGroup",
    "UpdateProgress",
    "UpdateServiceConsoleVirtualNic",
    "UpdateServicePolicy",
    "UpdateUser",
    "UpdateVAppConfig",
    "UpdateVirtualNic",
    "UpdateVirtualSwitch",
    "UpgradeTools_Task",
    "UpgradeVM_Task",
    "WaitForUpdatesEx",
};

// Compares the table with the list above in both directions and marshals an empty request from
// each row, which ties the row's element to what its body record really writes.
TEST(MethodTable, RowsAreTheApisMethodsAndWriteTheirOwnElement) {
  std::set<std::string> expected(std::begin(kApiMethods), std::end(kApiMethods));
  // A name entered twice in the list would collapse in the set and make it smaller than 188.
  ASSERT_EQ(expected.size(), 188u);
  std::set<std::string> stubs;
  std::size_t body_only = 0;
  for (const Method& row : Methods()) {
    if (row.Stub) {
      // The insertion has to succeed because a set hides repeats: a stub listed twice would still
      // pass the final comparison with the expected names.
      EXPECT_TRUE(stubs.insert(std::string(row.Name)).second) << row.Name;
    } else {
      // Refresh is counted apart and kept out of the stub names, since the expected list does not
      // contain it.
      ++body_only;
      EXPECT_EQ(row.Name, "Refresh");
      EXPECT_EQ(row.Element, "Refresh");
    }
    // SetCustomValue is the one row whose element differs from its name, by the lower-case first
    // letter.
    EXPECT_EQ(row.Element, row.Name == "SetCustomValue" ? "setCustomValue" : row.Name);
    std::unique_ptr<soap::HasFault> body = row.NewRequestBody();
    // The record refers to slots inside the body, so the body must stay alive until Marshal
    // returns.
    auto [text, err] = xml::Marshal(body->Record());
    ASSERT_FALSE(err) << row.Name << ": " << err.Text();
    // The text stops before the end of the _this tag because a type attribute may follow. It also
    // shows that a new, empty request still writes _this as its first child, in the API's
    // namespace.
    std::string opening = "<" + std::string(row.Element) + " xmlns=\"urn:dal25\"><_this";
    EXPECT_NE(text.find(opening), std::string::npos) << row.Name << ": " << text;
    EXPECT_EQ(body->Fault(), nullptr);
  }
  EXPECT_EQ(stubs, expected);
  EXPECT_EQ(body_only, 1u);
}

// Looks types up by the names a reply may carry in xsi:type, and checks the shape shared by the
// array wrappers.
TEST(TypeRegistry, ArraysNamesAndFamilies) {
  types::RegisterTypes();
  std::size_t arrays = 0;
  // A failed ASSERT in this lambda returns from the lambda only, so the remaining types are still
  // visited.
  types::ForEachType([&](std::string_view name, const reflect::Type* type) {
    if (!name.starts_with("ArrayOf")) return;
    ++arrays;
    ASSERT_EQ(type->kind, reflect::Kind::kStruct) << name;
    ASSERT_EQ(type->fields.size(), 1u) << name;
    // Dropping the seven letters of "ArrayOf" leaves the field's name: ArrayOfString must have a
    // single slice field called String.
    EXPECT_EQ(type->fields[0].name, name.substr(7)) << name;
    EXPECT_EQ(type->fields[0].type->kind, reflect::Kind::kSlice) << name;
  });
  // Keeps the loop above from passing without having checked anything, as it would if no name
  // began with ArrayOf.
  EXPECT_GT(arrays, 20u);

  // A name is found with or without the dal25 prefix, and both forms give the same descriptor.
  EXPECT_EQ(types::Types("dal25:ManagedObjectReference"),
            reflect::TypeOf<types::ManagedObjectReference>());
  EXPECT_EQ(types::Types("ManagedObjectReference"),
            reflect::TypeOf<types::ManagedObjectReference>());
  // An unknown name gives null, with or without a prefix; AnyType below is one of those.
  EXPECT_EQ(types::Types("dal25:Nope"), nullptr);
  EXPECT_EQ(types::Types("ArrayOfString"), reflect::TypeOf<types::ArrayOfString>());
  // A Base name leads to the record at the root of its family, so BaseMethodFault gives
  // MethodFault's own descriptor.
  EXPECT_EQ(types::Types("BaseMethodFault"), reflect::TypeOf<types::MethodFault>());
  EXPECT_EQ(types::Types("BaseEvent"), reflect::TypeOf<types::Event>());
  EXPECT_EQ(types::Types("AnyType"), nullptr);
  EXPECT_EQ(types::Types("HostSystemConnectionState"),
            reflect::TypeOf<types::HostSystemConnectionState>());
}

// Writes each request it is given and answers with a fixed body element.
class RecordingRoundTripper : public soap::RoundTripper {
 public:
  std::string reply_body;  // the content of the reply's Body element
  std::vector<std::string> requests;

  // Sends both bodies through the real encoder and decoder without a network. The request is kept
  // only once it has been encoded, so a marshalling error leaves requests unchanged.
  base::Error RoundTrip(const base::Context&, soap::HasFault& req, soap::HasFault& res) override {
    auto [text, err] = xml::Marshal(req.Record());
    if (err) return err;
    requests.push_back(text);
    // The xsi prefix is bound here once, so the replies in the cases can use xsi:type without
    // declaring it themselves.
    std::string doc =
        "<Body xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" + reply_body + "</Body>";
    xml::Decoder decoder(doc);
    // The decoder needs this lookup to turn an xsi:type name into a record; it must be set before
    // Decode runs.
    decoder.TypeFunc = types::Types;
    if (base::Error decode_err = decoder.Decode(res.Record())) return decode_err;
    // A stub looks only at the returned error and drops the reply body along with its fault, so a
    // decoded fault has to be returned as an error here.
    if (const soap::Fault* fault = res.Fault()) return soap::WrapSoapFault(*fault);
    return {};
  }
};

// Each case pairs a canned reply with the request text its stub must write. The lambdas hold rt,
// ctx and pc by reference and run only in the loop at the end, after that case's reply has been
// set.
TEST(Stubs, RepliesAreDecodedIntoTheirRecords) {
  types::RegisterTypes();
  const base::Context ctx = base::Context::Background();
  const types::ManagedObjectReference pc{"PropertyCollector", "propertyCollector"};
  RecordingRoundTripper rt;
  struct Case {
    std::string name;
    std::string reply;
    std::string request_element;  // expected in the written request
    // The checks on a response live in a void function, so a failed ASSERT ends that lambda alone
    // and the loop goes on to check the request that was written.
    std::function<void()> call;
  };
  std::vector<Case> cases;
  // An empty response element still gives a record: res is not null here, unlike the reply without
  // any response element tested further down.
  cases.push_back(
      {"Logout", R"(<LogoutResponse xmlns="urn:dal25"/>)",
       R"(<Logout xmlns="urn:dal25"><_this type="SessionManager">SessionManager</_this></Logout>)",
       [&] {
         auto [res, err] = Logout(ctx, rt, {{"SessionManager", "SessionManager"}});
         ASSERT_FALSE(err) << err.Text();
         EXPECT_NE(res, nullptr);
       }});
  // Repeated returnval elements become entries of one vector in document order. The expected
  // request ends at the opening specSet tag, so what an empty filter writes inside it is left
  // open.
  cases.push_back(
      {"RetrieveProperties",
       R"(<RetrievePropertiesResponse xmlns="urn:dal25"><returnval><obj type="HostSystem">host-1</obj>)"
       R"(<propSet><name>name</name><val xsi:type="xsd:string">h1</val></propSet></returnval>)"
       R"(<returnval><obj type="HostSystem">host-2</obj></returnval></RetrievePropertiesResponse>)",
       R"(<RetrieveProperties xmlns="urn:dal25"><_this type="PropertyCollector">propertyCollector</_this><specSet>)",
       [&] {
         types::RetrieveProperties req{pc, {types::PropertyFilterSpec{}}};
         auto [res, err] = RetrieveProperties(ctx, rt, req);
         ASSERT_FALSE(err) << err.Text();
         ASSERT_NE(res, nullptr);
         ASSERT_EQ(res->Returnval.size(), 2u);
         EXPECT_EQ(res->Returnval[1].Obj.Value, "host-2");
         ASSERT_EQ(res->Returnval[0].PropSet.size(), 1u);
         // The cast checks nothing by itself. It is right only because xsi:type="xsd:string" in
         // the reply makes the decoder store a std::string.
         const auto* name =
             static_cast<const std::string*>(res->Returnval[0].PropSet[0].Val.value());
         ASSERT_NE(name, nullptr);
         EXPECT_EQ(*name, "h1");
       }});
  // Both entries arrive as returnval elements, and only their xsi:type tells which event record
  // each one becomes.
  cases.push_back(
      {"ReadNextEvents",
       R"(<ReadNextEventsResponse xmlns="urn:dal25"><returnval xsi:type="HostConnectedEvent">)"
       R"(<key>1</key><chainId>1</chainId><createdTime>2024-05-01T12:00:00Z</createdTime><userName></userName>)"
       R"(<host><name>h1</name><host type="HostSystem">host-1</host></host></returnval>)"
       R"(<returnval xsi:type="VmMigratedEvent"><key>2</key><chainId>2</chainId>)"
       R"(<createdTime>2024-05-01T12:00:01Z</createdTime><userName>u</userName>)"
       R"(<host><name>h2</name><host type="HostSystem">host-2</host></host>)"
       R"(<vm><name>v</name><vm type="VirtualMachine">vm-7</vm></vm>)"
       R"(<sourceHost><name>h1</name><host type="HostSystem">host-1</host></sourceHost>)"
       R"(<sourceDatacenter><name>dc</name><datacenter type="Datacenter">dc-1</datacenter></sourceDatacenter>)"
       R"(<sourceDatastore><name>ds</name><datastore type="Datastore">ds-1</datastore></sourceDatastore>)"
       R"(</returnval></ReadNextEventsResponse>)",
       R"(<ReadNextEvents xmlns="urn:dal25"><_this type="EventHistoryCollector">session[1]</_this><maxCount>100</maxCount></ReadNextEvents>)",
       [&] {
         auto [res, err] = ReadNextEvents(ctx, rt, {{"EventHistoryCollector", "session[1]"}, 100});
         ASSERT_FALSE(err) << err.Text();
         ASSERT_NE(res, nullptr);
         ASSERT_EQ(res->Returnval.size(), 2u);
         // PartOf gives null when the held record has no part of the requested type, so these two
         // lines together show that the first entry is a connected event and not a migrated one.
         EXPECT_NE(types::PartOf<types::HostConnectedEvent>(res->Returnval[0]), nullptr);
         EXPECT_EQ(types::PartOf<types::VmMigratedEvent>(res->Returnval[0]), nullptr);
         const auto* migrated = types::PartOf<types::VmMigratedEvent>(res->Returnval[1]);
         ASSERT_NE(migrated, nullptr);
         EXPECT_EQ(migrated->SourceHost.Host.Value, "host-1");
         ASSERT_TRUE(migrated->SourceDatacenter.has_value());
         EXPECT_EQ(migrated->SourceDatacenter->Datacenter.Value, "dc-1");
         ASSERT_TRUE(migrated->SourceDatastore.has_value());
         EXPECT_EQ(migrated->SourceDatastore->Datastore.Value, "ds-1");
         ASSERT_TRUE(migrated->Vm.has_value());
         EXPECT_EQ(migrated->Vm->Vm.Value, "vm-7");
         // Key belongs to the base Event part, which is reached through the derived record; the
         // value 2 is that of the second entry.
         EXPECT_EQ(types::PartOf<types::Event>(res->Returnval[1])->Key, 2);
       }});
  // Of the two zeros in WaitOptions the first is written as maxWaitSeconds and the second is left
  // out, since options closes right after it. The empty response gives a record whose Returnval is
  // absent, not a null record.
  cases.push_back(
      {"WaitForUpdatesEx", R"(<WaitForUpdatesExResponse xmlns="urn:dal25"/>)",
       R"(<WaitForUpdatesEx xmlns="urn:dal25"><_this type="PropertyCollector">propertyCollector</_this><version>3</version><options><maxWaitSeconds>0</maxWaitSeconds></options></WaitForUpdatesEx>)",
       [&] {
         types::WaitForUpdatesEx req{pc, "3", types::WaitOptions{0, 0}};
         auto [res, err] = WaitForUpdatesEx(ctx, rt, req);
         ASSERT_FALSE(err) << err.Text();
         ASSERT_NE(res, nullptr);
         EXPECT_FALSE(res->Returnval.has_value());
       }});
  // The reply is matched against the element plus "Response", so it has to be
  // setCustomValueResponse with a small s, as in the request.
  cases.push_back(
      {"SetCustomValue", R"(<setCustomValueResponse xmlns="urn:dal25"/>)",
       R"(<setCustomValue xmlns="urn:dal25"><_this type="HostSystem">host-1</_this><key>owner</key><value>ops</value></setCustomValue>)",
       [&] {
         auto [res, err] = SetCustomValue(ctx, rt, {{"HostSystem", "host-1"}, "owner", "ops"});
         ASSERT_FALSE(err) << err.Text();
         EXPECT_NE(res, nullptr);
       }});
  // A returned reference takes its type from the attribute and its value from the text, here Task
  // and task-12.
  cases.push_back(
      {"PowerOnVM_Task",
       R"(<PowerOnVM_TaskResponse xmlns="urn:dal25"><returnval type="Task">task-12</returnval></PowerOnVM_TaskResponse>)",
       R"(<PowerOnVM_Task xmlns="urn:dal25"><_this type="VirtualMachine">vm-7</_this></PowerOnVM_Task>)",
       [&] {
         auto [res, err] = PowerOnVM_Task(ctx, rt, {{"VirtualMachine", "vm-7"}});
         ASSERT_FALSE(err) << err.Text();
         ASSERT_NE(res, nullptr);
         EXPECT_EQ(res->Returnval, (types::ManagedObjectReference{"Task", "task-12"}));
       }});
  // All cases share rt, so the reply is replaced and the old requests are cleared before each
  // call.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt.reply_body = c.reply;
    rt.requests.clear();
    c.call();
    // One stub call must make exactly one exchange. The assertion also guards the index on the
    // next line.
    ASSERT_EQ(rt.requests.size(), 1u);
    EXPECT_NE(rt.requests[0].find(c.request_element), std::string::npos) << rt.requests[0];
  }
}

// UnmarshalXML skips an element that is neither CurrentTimeResponse nor a fault, so decoding
// succeeds and Res is never filled. Callers therefore have to check for null even when there is no
// error.
TEST(Stubs, AReplyWithoutResponseOrFaultGivesAnAbsentResponse) {
  RecordingRoundTripper rt;
  rt.reply_body = R"(<SomethingElse xmlns="urn:dal25"/>)";
  auto [res, err] =
      CurrentTime(base::Context::Background(), rt, {{"ServiceInstance", "ServiceInstance"}});
  EXPECT_FALSE(err);
  EXPECT_EQ(res, nullptr);
}

// Namespace and Version together form the SOAPAction header, so these settings would send
// urn:dal25/7.0.
std::shared_ptr<soap::Client> ClientFor(const testing::SoapEndpoint& endpoint) {
  auto client = soap::NewClient(boost::urls::url(endpoint.Url()), false);
  client->Namespace = "urn:dal25";
  client->Version = "7.0";
  return client;
}

// Changing the client's namespace must alter the header only, because the body record carries its
// own namespace for the request element.
TEST(Stubs, TheRequestElementStaysInTheApisNamespace) {
  testing::SoapEndpoint endpoint;
  endpoint.AnswerWith(
      {200,
       {},
       testing::ResponseEnvelope(
           R"(<FindByIpResponse xmlns="urn:dal25"><returnval type="HostSystem">host-3</returnval></FindByIpResponse>)")});
  auto client = ClientFor(endpoint);
  // Replaces the value set by ClientFor before anything is sent, so that the two namespaces differ
  // and can be told apart in the request.
  client->Namespace = "urn:other";
  types::FindByIp req;
  req.This = {"SearchIndex", "SearchIndex"};
  req.Ip = "10.0.0.1";
  req.VmSearch = false;
  auto [res, err] = FindByIp(base::Context::Background(), *client, req);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_NE(res, nullptr);
  ASSERT_TRUE(res->Returnval.has_value());
  EXPECT_EQ(res->Returnval->Value, "host-3");
  auto requests = endpoint.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_THAT(
      requests[0].body,
      ::testing::HasSubstr(
          R"(<FindByIp xmlns="urn:dal25"><_this type="SearchIndex">SearchIndex</_this><ip>10.0.0.1</ip><vmSearch>false</vmSearch></FindByIp>)"));
  EXPECT_EQ(requests[0].operation_ns, "urn:dal25");
  // The header joins the client's namespace and version with a slash, while the operation's
  // namespace above remains urn:dal25.
  EXPECT_EQ(requests[0].header.Get("SOAPAction"), "urn:other/7.0");
}

// Runs one stub against a real endpoint for each way a 500 reply can end. A reply holding a fault
// gives a fault error; one without a fault gives a status error, even if its body is a well-formed
// response.
TEST(Stubs, FaultsAndStatusesOverTheWire) {
  constexpr std::string_view kNotAuthenticated =
      R"(<NotAuthenticatedFault xmlns="urn:dal25" xsi:type="NotAuthenticated"><privilegeId>System.View</privilegeId></NotAuthenticatedFault>)";
  // NoSuchFault is not a registered type, so this detail leaves the fault without a record and its
  // text is the same as with no detail at all.
  constexpr std::string_view kUnknown =
      R"(<NopeFault xmlns="urn:dal25" xsi:type="NoSuchFault"><x>1</x></NopeFault>)";
  struct Case {
    std::string name;
    testing::SoapReply reply;
    // The text after the fault code is the fault string if there is one, otherwise the name of the
    // detail's record, otherwise "unknown fault". With the same detail, "boom" gives
    // "ServerFaultCode: boom" and an empty string gives "ServerFaultCode: NotAuthenticated".
    std::string text;
    bool not_authenticated = false;
    bool status_error = false;
  } cases[] = {
      {"fault string",
       {500, {}, testing::FaultEnvelope("ServerFaultCode", "boom", kNotAuthenticated)},
       "ServerFaultCode: boom",
       true},
      {"detail only",
       {500, {}, testing::FaultEnvelope("ServerFaultCode", "", kNotAuthenticated)},
       "ServerFaultCode: NotAuthenticated",
       true},
      {"nothing",
       {500, {}, testing::FaultEnvelope("ServerFaultCode", "", "")},
       "ServerFaultCode: unknown fault"},
      {"unregistered detail",
       {500, {}, testing::FaultEnvelope("ServerFaultCode", "", kUnknown)},
       "ServerFaultCode: unknown fault"},
      {"500 without fault",
       {500, {}, testing::ResponseEnvelope(R"(<LogoutResponse xmlns="urn:dal25"/>)")},
       "POST \"/sdk\": 500 Internal Server Error",
       false,
       true},
  };
  testing::SoapEndpoint endpoint;
  // One client serves all the cases in turn, so an error from one reply must not affect the next
  // call.
  auto client = ClientFor(endpoint);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    endpoint.AnswerWith(c.reply);
    auto [res, err] =
        Logout(base::Context::Background(), *client, {{"SessionManager", "SessionManager"}});
    // No response comes back with an error, not even in the last case, where the 500 reply does
    // contain a LogoutResponse.
    EXPECT_EQ(res, nullptr);
    EXPECT_EQ(base::ErrorString(err), c.text);
    EXPECT_EQ(err.As<soap::statusError>() != nullptr, c.status_error);
    const auto* fault = err.As<soap::soapFaultError>();
    // Each case ends in exactly one of the two error types, so the absence of a status error
    // requires a fault error.
    EXPECT_EQ(fault != nullptr, !c.status_error);
    // A status error carries no fault, so the checks on the detail do not apply to it.
    if (fault == nullptr) continue;
    const auto* na = types::PartOf<types::NotAuthenticated>(fault->fault.DalFault());
    EXPECT_EQ(na != nullptr, c.not_authenticated);
    // NotAuthenticated has NoPermission as a part, so asking for the more general fault finds it
    // too. Code that handles NoPermission therefore also sees sessions that are not logged in.
    EXPECT_EQ(types::PartOf<types::NoPermission>(fault->fault.DalFault()) != nullptr,
              c.not_authenticated);
    // InvalidLogin is not a part of NotAuthenticated, so a lookup for it must come back null in
    // every case.
    EXPECT_EQ(types::PartOf<types::InvalidLogin>(fault->fault.DalFault()), nullptr);
  }
}

// Builds a fault by hand, without any XML, and checks that the error takes its text from the
// record's type name.
TEST(DalFaultError, NamesTheFaultsRecord) {
  types::RegisterTypes();
  types::BaseMethodFault fault;
  // The holder is given the descriptor of a shared_ptr and a pointer to such a shared_ptr, hence
  // the two nested make_shared calls: the inner one makes the fault, the outer one the pointer
  // that refers to it.
  fault.Set(reflect::TypeOf<std::shared_ptr<types::NoPermission>>(),
            std::make_shared<std::shared_ptr<types::NoPermission>>(
                std::make_shared<types::NoPermission>()));
  base::Error err = soap::NewDalFaultError(fault);
  EXPECT_EQ(err.Text(), "NoPermission");
  ASSERT_NE(err.As<soap::dalFaultError>(), nullptr);
  // The error keeps the whole fault, so it can still be examined as the base MethodFault as well
  // as by its own type.
  EXPECT_NE(types::PartOf<types::MethodFault>(err.As<soap::dalFaultError>()->Fault()), nullptr);
  // An empty holder has no type to name and gives the same words that end the text of a SOAP fault
  // without detail.
  EXPECT_EQ(soap::NewDalFaultError({}).Text(), "unknown fault");
}

}  // namespace
}  // namespace peldor::torvane::dal25::methods
