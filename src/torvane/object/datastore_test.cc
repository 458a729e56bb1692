// Datastores against the stand-in management server and the file address over a test
// directory: attached hosts, file lookups, service tickets and file transfers.
#include "torvane/object/datastore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/http/client/thumbprint.h"
#include "testing/background.h"
#include "testing/file_server.h"
#include "testing/mgmt_replies.h"
#include "testing/mgmt_server.h"
#include "testing/temp_dir.h"
#include "testing/tls_ca.h"
#include "torvane/dal25/types/held.h"
#include "torvane/object/compute_resource.h"
#include "torvane/property/stand_in_test_util.h"

namespace peldor::torvane::object {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::MgmtRef;
using testing::MgmtValue;
using ::testing::Not;

using peldor::testing::kCtx;

// Ds() spells out the same kind and id, so properties set on this reference are the ones its calls
// read.
const MgmtRef kDatastore{"Datastore", "datastore-1"};

// Builds one entry of the datastore's "host" property. The host id and `inner` go into the XML
// unescaped, so `inner` must be well-formed elements.
std::string Mount(const std::string& host, const std::string& inner) {
  return "<DatastoreHostMount><key type=\"HostSystem\">" + host + "</key><mountInfo>" + inner +
         "</mountInfo></DatastoreHostMount>";
}

// A mount that counts as attached: writable, mounted and accessible. The tests spoil one of these
// to have a host left out.
constexpr const char* kUsable =
    "<accessMode>readWrite</accessMode><mounted>true</mounted><accessible>true</accessible>";

// One management interface with the address `ip`.
MgmtValue ManagementNic(const std::string& ip) {
  // selectedVnic repeats the candidate's key, "vmk0-key", and not its device name, so the one
  // interface is both offered and selected.
  return MgmtValue::Raw("ArrayOfVirtualNicManagerNetConfig",
                        "<VirtualNicManagerNetConfig><nicType>management</nicType>"
                        "<multiSelectAllowed>true</multiSelectAllowed><candidateVnic>"
                        "<device>vmk0</device><key>vmk0-key</key><portgroup>pg</portgroup>"
                        "<spec><ip><dhcp>false</dhcp><ipAddress>" +
                            ip +
                            "</ipAddress></ip></spec></candidateVnic>"
                            "<selectedVnic>vmk0-key</selectedVnic></VirtualNicManagerNetConfig>");
}

// Makes the parent folders first, as an ofstream does not create them. The stream is a temporary
// that closes at the end of its statement, so the data is written out before the test goes on.
void WriteFile(const std::filesystem::path& file, const std::string& data) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << data;
}

// A file that cannot be opened reads as empty text, so a comparison with non-empty text also shows
// that the file exists.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Puts a management server and a file server over one temporary directory. The datastore ds1 is
// the folder "ds1" in it, so a file written there is seen by searches and by transfers alike. Each
// test starts with two usable hosts, host-1 and host-7, and a logged-in client; tests then
// overwrite single inventory properties to set up their case.
class DatastoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root() / "ds1");
    // Datastore URLs keep the scheme, host and port of the client's address and put the file under
    // "/folder/", so they arrive at the management server, which hands them to the file server
    // here.
    server_.Pass("/folder/", files_.Handler());
    server_.ServeDatastores(dir_.path());
    auto& inv = server_.Inventory();
    inv.Set(kDatastore, "browser", MgmtValue::Ref({"HostDatastoreBrowser", "browser-1"}));
    inv.Set(kDatastore, "summary.type", MgmtValue::Text("VMFS"));
    inv.Set(kDatastore, "host",
            MgmtValue::Raw("ArrayOfDatastoreHostMount",
                           Mount("host-1", kUsable) + Mount("host-7", kUsable)));
    AddHost("host-1", "connected", "poweredOn");
    AddHost("host-7", "connected", "poweredOn");
    client_ = Client();
  }

  std::filesystem::path root() const { return dir_.path(); }
  testing::MgmtInventory& inv() { return server_.Inventory(); }

  // The query becomes part of the client's address, which is how a test turns on a switch such as
  // "?TORVANE_USE_SERVICE_TICKET=true" for one client.
  std::shared_ptr<dal25::Client> Client(const std::string& query = "") const {
    return property::LoggedInClient(server_, server_.Url("/sdk" + query));
  }

  // Calling this again for a known id replaces its states, as the attached hosts test does for
  // host-1 and host-7. The name is the id plus ".example.test", which expected inventory paths and
  // URL hosts rely on.
  void AddHost(const std::string& id, const std::string& connection, const std::string& power) {
    auto& inv = server_.Inventory();
    inv.Set({"HostSystem", id}, "name", MgmtValue::Text(id + ".example.test"));
    inv.Set({"HostSystem", id}, "runtime.connectionState",
            MgmtValue::Enum("HostSystemConnectionState", connection));
    inv.Set({"HostSystem", id}, "runtime.powerState",
            MgmtValue::Enum("HostSystemPowerState", power));
  }

  // Uses the fixture's client when none is given. The inventory path is set by hand, and its last
  // element supplies the "ds1" seen in the expected paths and URLs.
  Datastore Ds(std::shared_ptr<dal25::Client> client = nullptr) const {
    Datastore ds = NewDatastore(client ? client : client_, {"Datastore", "datastore-1"});
    ds.SetInventoryPath("/dc1/datastore/ds1");
    return ds;
  }

  // Must stay before files_, whose initializer reads the directory's path. Members are destroyed
  // in reverse order, so the directory also outlives both servers.
  testing::TempDir dir_;
  testing::FileServer files_{dir_.path()};
  testing::MgmtServer server_;
  std::shared_ptr<dal25::Client> client_;
};

TEST_F(DatastoreTest, AttachedHostsAreUsableNow) {
  auto& inv = server_.Inventory();
  // Hosts 2 to 6 each differ from a usable host in one point: disconnected, powered off, not
  // mounted, accessible left out, read-only. An absent accessible value thus counts as not
  // accessible. Only host-1 and host-7 may remain.
  struct Host {
    const char* id;
    const char* connection;
    const char* power;
    std::string mount;
  } hosts[] = {
      {"host-1", "connected", "poweredOn", kUsable},
      {"host-2", "disconnected", "poweredOn", kUsable},
      {"host-3", "connected", "poweredOff", kUsable},
      {"host-4", "connected", "poweredOn",
       "<accessMode>readWrite</accessMode><mounted>false</mounted><accessible>true</accessible>"},
      {"host-5", "connected", "poweredOn",
       "<accessMode>readWrite</accessMode><mounted>true</mounted>"},
      {"host-6", "connected", "poweredOn",
       "<accessMode>readOnly</accessMode><mounted>true</mounted><accessible>true</accessible>"},
      {"host-7", "connected", "poweredOn", kUsable},
  };
  std::string mounts;
  for (const Host& h : hosts) {
    AddHost(h.id, h.connection, h.power);
    mounts += Mount(h.id, h.mount);
  }
  // Replaces the two mounts from SetUp with the seven of the table.
  inv.Set(kDatastore, "host", MgmtValue::Raw("ArrayOfDatastoreHostMount", mounts));

  auto [attached, err] = Ds().AttachedHosts(kCtx);
  ASSERT_FALSE(err) << err.Text();
  std::vector<std::string> ids;
  for (const HostSystem& h : attached) {
    ids.push_back(h.Reference().Value);
    // Hosts found through the mounts carry no inventory path, unlike those found through a cluster
    // below.
    EXPECT_EQ(h.InventoryPath, "");
    EXPECT_EQ(h.Client(), client_);
  }
  EXPECT_THAT(ids, ElementsAre("host-1", "host-7"));
  // Both states are asked for in one request, not one request per state.
  EXPECT_THAT(server_.Requests("RetrieveProperties").back().body,
              HasSubstr("<pathSet>runtime.connectionState</pathSet>"
                        "<pathSet>runtime.powerState</pathSet>"));

  // The cluster's hosts in the cluster's order, with their paths.
  const MgmtRef cluster{"ClusterComputeResource", "domain-c1"};
  // host-2 belongs to the cluster but is disconnected, so two of the three remain. Their order,
  // host-7 before host-1, is the reverse of the mounts' order and shows which list leads.
  inv.Set(cluster, "host",
          MgmtValue::Refs(
              {{"HostSystem", "host-7"}, {"HostSystem", "host-2"}, {"HostSystem", "host-1"}}));
  ClusterComputeResource c = NewClusterComputeResource(client_, {cluster.kind, cluster.id});
  c.SetInventoryPath("/dc1/host/c1");
  auto [in_cluster, cluster_err] = Ds().AttachedClusterHosts(kCtx, c);
  ASSERT_FALSE(cluster_err) << cluster_err.Text();
  ASSERT_EQ(in_cluster.size(), 2u);
  // The path is the cluster's own path followed by the host's name property.
  EXPECT_EQ(in_cluster[0].InventoryPath, "/dc1/host/c1/host-7.example.test");
  EXPECT_EQ(in_cluster[1].Reference().Value, "host-1");

  // With no mounts at all the call reports an error and not an empty list, so a caller has to
  // handle "no hosts" as a failure.
  inv.Set(kDatastore, "host", MgmtValue::Raw("ArrayOfDatastoreHostMount", ""));
  EXPECT_EQ(Ds().AttachedHosts(kCtx).err.Text(), "object references is empty");
}

TEST_F(DatastoreTest, TypeAndBrowser) {
  auto [type, err] = Ds().Type(kCtx);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(type, "VMFS");
  auto [browser, browser_err] = Ds().Browser(kCtx);
  ASSERT_FALSE(browser_err) << browser_err.Text();
  EXPECT_EQ(browser.Reference(),
            (types::ManagedObjectReference{"HostDatastoreBrowser", "browser-1"}));

  // Without a search spec the element is left out of the request altogether: the expected text
  // closes the call straight after datastorePath.
  auto [sub, sub_err] = browser.SearchDatastoreSubFolders(kCtx, "[ds1] a", std::nullopt);
  ASSERT_FALSE(sub_err) << sub_err.Text();
  EXPECT_THAT(server_.Requests("SearchDatastoreSubFolders_Task").back().body,
              HasSubstr(R"(<_this type="HostDatastoreBrowser">browser-1</_this>)"
                        "<datastorePath>[ds1] a</datastorePath></SearchDatastoreSubFolders_Task>"));
}

TEST_F(DatastoreTest, Stat) {
  // No folder "a" yet.
  auto [none, dir_err] = Ds().Stat(kCtx, "a/b.txt");
  ASSERT_TRUE(dir_err);
  EXPECT_EQ(dir_err.Text(), "cannot stat '[ds1] a': No such directory");
  EXPECT_NE(dir_err.As<DatastoreNoSuchDirectoryError>(), nullptr);
  const std::string search = server_.Requests("SearchDatastore_Task").back().body;
  EXPECT_THAT(search, HasSubstr("<datastorePath>[ds1] a</datastorePath>"));
  // All four detail flags are requested, and the pattern is the last element alone, since the
  // folder is already in datastorePath.
  EXPECT_THAT(search, HasSubstr("<details><fileType>true</fileType><fileSize>true</fileSize>"
                                "<modification>true</modification><fileOwner>true</fileOwner>"
                                "</details><matchPattern>b.txt</matchPattern>"));

  WriteFile(root() / "ds1" / "a" / "b.txt", "abc");
  // A second file in the same folder, so the result below is right only if the pattern narrows the
  // search to "b.txt".
  WriteFile(root() / "ds1" / "a" / "c.txt", "other");
  auto [info, err] = Ds().Stat(kCtx, "a/b.txt");
  ASSERT_FALSE(err) << err.Text();
  const auto* file = types::PartOf<types::FileInfo>(info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Path, "b.txt");
  EXPECT_EQ(file->FileSize, 3);

  // The folder is searched in its cleaned form, "a", and is found, so this is the missing file
  // error. Its text keeps the double slash, as it is built from the path the caller gave.
  auto [missing, file_err] = Ds().Stat(kCtx, "a//missing.txt");
  ASSERT_TRUE(file_err);
  EXPECT_EQ(file_err.Text(), "cannot stat '[ds1] a//missing.txt': No such file");
  EXPECT_NE(file_err.As<DatastoreNoSuchFileError>(), nullptr);

  // A file in the root searches the datastore's folder ".".
  WriteFile(root() / "ds1" / "top.log", "x");
  auto [top, top_err] = Ds().Stat(kCtx, "top.log");
  ASSERT_FALSE(top_err) << top_err.Text();
  EXPECT_THAT(server_.Requests("SearchDatastore_Task").back().body,
              HasSubstr("<datastorePath>[ds1] .</datastorePath>"));

  // Other failures come back as they are.
  server_.Inject("SearchDatastore_Task", testing::MgmtFault("no access", "NoPermission"));
  // The file exists by now, so the injected fault is the only cause of failure. It is not a
  // FileNotFound, so it must not turn into the missing directory error.
  auto [denied, denied_err] = Ds().Stat(kCtx, "a/b.txt");
  ASSERT_TRUE(denied_err);
  EXPECT_THAT(denied_err.Text(), HasSubstr("no access"));
  EXPECT_EQ(denied_err.As<DatastoreNoSuchDirectoryError>(), nullptr);
}

TEST_F(DatastoreTest, NoTicketWithoutSwitchOrHost) {
  // Counted after the login in SetUp, so a request made by ServiceTicket itself would change the
  // number.
  const std::size_t before = server_.Requests().size();
  auto [t, err] = Ds().ServiceTicket(kCtx, "a/b.txt", "GET");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(t.URL.buffer(), server_.Url("/folder/a/b.txt?dcPath=&dsName=ds1"));
  EXPECT_FALSE(t.Ticket.has_value());
  EXPECT_EQ(server_.Requests().size(), before) << "nothing is asked of the server";

  // Against a single host, the switch does nothing.
  testing::MgmtServiceContent host_agent;
  // Set before the next client logs in, so the new api type is in force for all that this client
  // does.
  host_agent.api_type = "HostAgent";
  server_.SetServiceContent(host_agent);
  auto on_host = Client("?TORVANE_USE_SERVICE_TICKET=true");
  EXPECT_FALSE(Ds(on_host).ServiceTicket(kCtx, "a", "GET").value.Ticket.has_value());
  EXPECT_TRUE(server_.Requests("AcquireGenericServiceTicket").empty());
}

TEST_F(DatastoreTest, TicketForTheHostInTheContext) {
  auto& inv = server_.Inventory();
  inv.Set({"HostSystem", "host-1"}, "config.virtualNicManagerInfo.netConfig",
          ManagementNic("10.1.2.3"));
  server_.SetTicketThumbprint("AA:BB");
  // A host in the context is enough to get a ticket: client_ has no switch in its address.
  const base::Context ctx =
      Datastore::HostContext(kCtx, NewHostSystem(client_, {"HostSystem", "host-1"}));

  // HEAD, GET and PUT become "httpHead", "httpGet" and "httpPut". The other two are appended to
  // "http" as written, so "post" gives "httppost" with a small p.
  struct Case {
    const char* method;
    const char* want;
  } methods[] = {{"HEAD", "httpHead"},
                 {"GET", "httpGet"},
                 {"PUT", "httpPut"},
                 {"post", "httppost"},
                 {"x", "httpx"}};
  for (const Case& m : methods) {
    auto [t, err] = Ds().ServiceTicket(ctx, "a/b.txt", m.method);
    ASSERT_FALSE(err) << err.Text();
    // A ticketed address points at the host over https, without the management server's port, and
    // has no dcPath; only dsName is left in the query.
    EXPECT_EQ(t.URL.buffer(), "https://10.1.2.3/folder/a/b.txt?dsName=ds1");
    ASSERT_TRUE(t.Ticket.has_value());
    EXPECT_EQ(t.Ticket->name, "tuvora_cgi_ticket");
    EXPECT_THAT(t.Ticket->value, HasSubstr("cst-"));
    const std::string body = server_.Requests("AcquireGenericServiceTicket").back().body;
    EXPECT_THAT(body, HasSubstr(std::string("<method>") + m.want + "</method>"));
    // The ticket is requested for the same address that is returned, query included.
    EXPECT_THAT(body, HasSubstr("<url>https://10.1.2.3/folder/a/b.txt?dsName=ds1</url>"));
  }
  // The thumbprint that came with the ticket is recorded on the client under the host's address,
  // ready for the transfer that follows.
  EXPECT_EQ(client_->SoapClient->Thumbprint("10.1.2.3"), "AA:BB");

  // An empty method gets no ticket.
  const std::size_t tickets = server_.Requests("AcquireGenericServiceTicket").size();
  EXPECT_TRUE(Ds().ServiceTicket(ctx, "a/b.txt", "").err);
  // An unchanged count shows that the empty method is refused before a ticket is requested.
  EXPECT_EQ(server_.Requests("AcquireGenericServiceTicket").size(), tickets);

  // An IPv6 address goes in brackets; a host without management address goes by its name.
  inv.Set({"HostSystem", "host-1"}, "config.virtualNicManagerInfo.netConfig",
          ManagementNic("fe80::1"));
  auto [v6, v6_err] = Ds().ServiceTicket(ctx, "f", "GET");
  ASSERT_FALSE(v6_err) << v6_err.Text();
  EXPECT_EQ(v6.URL.buffer(), "https://[fe80::1]/folder/f?dsName=ds1");
  // The key has the brackets too, matching the host as it is written in the URL.
  EXPECT_EQ(client_->SoapClient->Thumbprint("[fe80::1]"), "AA:BB");
  // Takes the management address away, leaving the name property from AddHost to fall back on.
  inv.Set({"HostSystem", "host-1"}, "config.virtualNicManagerInfo.netConfig", MgmtValue::Unset());
  auto [named, named_err] = Ds().ServiceTicket(ctx, "f", "GET");
  ASSERT_FALSE(named_err) << named_err.Text();
  EXPECT_EQ(named.URL.encoded_host(), "host-1.example.test");

  // The host name of the ticket replaces the address only when switched on.
  auto with_names = Client("?TORVANE_USE_SERVICE_TICKET_HOSTNAME=1");
  const base::Context named_ctx =
      Datastore::HostContext(kCtx, NewHostSystem(with_names, {"HostSystem", "host-1"}));
  auto [by_name, by_name_err] = Ds(with_names).ServiceTicket(named_ctx, "f", "GET");
  ASSERT_FALSE(by_name_err) << by_name_err.Text();
  // This address can only come from the ticket's reply: in the inventory the host has nothing but
  // its name left at this point.
  EXPECT_EQ(by_name.URL.buffer(), "https://127.0.0.1/folder/f?dsName=ds1");
  // Here the key includes ":443", while the thumbprints above were found under the bare address. A
  // change to how the keys are formed has to keep both cases apart.
  EXPECT_EQ(with_names->SoapClient->Thumbprint("127.0.0.1:443"), "AA:BB");
}

TEST_F(DatastoreTest, TicketSwitchedOnPicksAnAttachedHost) {
  auto& inv = server_.Inventory();
  inv.Set({"HostSystem", "host-1"}, "config.virtualNicManagerInfo.netConfig",
          ManagementNic("10.0.0.1"));
  // Either attached host may be picked, so both need an address, and the check below accepts both.
  inv.Set({"HostSystem", "host-7"}, "config.virtualNicManagerInfo.netConfig",
          ManagementNic("10.0.0.7"));
  auto switched = Client("?TORVANE_USE_SERVICE_TICKET=true");
  auto [t, err] = Ds(switched).ServiceTicket(kCtx, "a.txt", "PUT");
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(t.Ticket.has_value());
  EXPECT_THAT(std::string(t.URL.encoded_host()), ::testing::AnyOf("10.0.0.1", "10.0.0.7"));
  EXPECT_THAT(server_.Requests("AcquireGenericServiceTicket").back().body,
              HasSubstr("<method>httpPut</method>"));

  // No attached host: no ticket.
  inv.Set(kDatastore, "host",
          MgmtValue::Raw("ArrayOfDatastoreHostMount",
                         Mount("host-1", "<accessMode>readOnly</accessMode>")));
  // The single read-only mount leaves no usable host. That is no failure here: the call falls back
  // to the plain address, recognizable by its dcPath.
  auto [none, none_err] = Ds(switched).ServiceTicket(kCtx, "a.txt", "PUT");
  ASSERT_FALSE(none_err) << none_err.Text();
  EXPECT_FALSE(none.Ticket.has_value());
  EXPECT_THAT(none.URL.buffer(), HasSubstr("dcPath="));
}

TEST_F(DatastoreTest, TicketSwitchFromTheEnvironment) {
  inv().Set({"HostSystem", "host-1"}, "config.virtualNicManagerInfo.netConfig",
            ManagementNic("10.0.0.1"));
  // Leaves one mount, so the host to be picked is the one whose address was just set.
  inv().Set(kDatastore, "host",
            MgmtValue::Raw("ArrayOfDatastoreHostMount", Mount("host-1", kUsable)));
  // Only "1" and lower-case "true" turn the switch on; "TRUE", "yes" and an empty value leave it
  // off.
  struct Case {
    const char* value;
    bool ticket;
  } cases[] = {{"1", true}, {"true", true}, {"TRUE", false}, {"yes", false}, {"", false}};
  for (const Case& c : cases) {
    ::setenv("TORVANE_USE_SERVICE_TICKET", c.value, 1);
    // client_ was made before the variable was set, so a ticket here shows that the environment is
    // read at the time of the call. The variable is removed before the assertions, since a failing
    // ASSERT returns at once and would leave it set for later tests.
    auto [t, err] = Ds().ServiceTicket(kCtx, "a.txt", "GET");
    ::unsetenv("TORVANE_USE_SERVICE_TICKET");
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(t.Ticket.has_value(), c.ticket) << c.value;
  }
}

TEST_F(DatastoreTest, TransfersRoundTripThroughTheFileAddress) {
  WriteFile(dir_.path() + "/local.bin", "xyz");
  dal25::soap::Upload upload = dal25::soap::DefaultUpload;
  base::http::Cookie stale;
  stale.name = "tuvora_cgi_ticket";
  stale.value = "stale";
  // A ticket put in by the caller; the checks below show that it is neither sent nor removed from
  // these options.
  upload.Ticket = stale;
  // An error counts as true, so this expects a failure: the folder "up" does not exist until the
  // next statement, and uploading does not create it.
  EXPECT_TRUE(Ds().UploadFile(kCtx, dir_.path() + "/local.bin", "up/file.bin", &upload))
      << "the folder must exist";
  std::filesystem::create_directories(root() / "ds1" / "up");
  base::Error up_err = Ds().UploadFile(kCtx, dir_.path() + "/local.bin", "up/file.bin", &upload);
  ASSERT_FALSE(up_err) << up_err.Text();
  EXPECT_EQ(ReadFile(root() / "ds1" / "up" / "file.bin"), "xyz");
  // Neither the file's length, 3, nor the dropped ticket is written back, so the same options can
  // serve another call.
  EXPECT_EQ(upload.ContentLength, 0) << "the caller's options stay as they were";
  EXPECT_EQ(upload.Ticket->value, "stale");
  testing::FileRequest put = files_.Requests().back();
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(put.query, "dcPath=&dsName=ds1");
  EXPECT_EQ(put.ticket, "") << "no ticket is used, the caller's included";

  // Options may be null for both directions; the check on the last request below shows that a
  // download then uses GET.
  base::Error down_err = Ds().DownloadFile(kCtx, "up/file.bin", dir_.path() + "/back.bin", nullptr);
  ASSERT_FALSE(down_err) << down_err.Text();
  EXPECT_EQ(ReadFile(dir_.path() + "/back.bin"), "xyz");

  base::io::StringReader body("streamed");
  ASSERT_FALSE(Ds().Upload(kCtx, body, "up/s.txt", nullptr));
  auto [download, err] = Ds().Download(kCtx, "up/s.txt", nullptr);
  ASSERT_FALSE(err) << err.Text();
  // The upload came from a reader and not from a file, yet the stored size is known: "streamed"
  // has 8 bytes.
  EXPECT_EQ(download.Length, 8);
  EXPECT_EQ(base::io::ReadAll(*download.Body).value, "streamed");
  EXPECT_EQ(files_.Requests().back().method, "GET");

  auto [gone, gone_err] = Ds().Download(kCtx, "up/none.txt", nullptr);
  ASSERT_TRUE(gone_err);
  // Download turns a status such as 404 into an error, so callers need not look at the status
  // themselves.
  EXPECT_THAT(gone_err.Text(), HasSubstr("404"));
}

TEST_F(DatastoreTest, FileAddressAnswersRanges) {
  WriteFile(root() / "ds1" / "r.txt", "0123456789");
  // "bytes=4-" means from offset 4 to the end. Of ten bytes that is 4 to 9, and the 10 after the
  // slash is the full size.
  dal25::soap::Download get{.Method = "GET", .Headers = {{"Range", "bytes=4-"}}};
  auto [partial, err] = client_->SoapClient->DownloadRequest(kCtx, Ds().NewURL("r.txt"), get);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(partial.status, 206);
  EXPECT_EQ(partial.header.Get("Content-Range"), "bytes 4-9/10");
  // The last valid offset is 9, so a range from 10 has nothing to give, and the reply names only
  // the full size.
  get.Headers["Range"] = "bytes=10-";
  auto [past, past_err] = client_->SoapClient->DownloadRequest(kCtx, Ds().NewURL("r.txt"), get);
  // DownloadRequest hands the response back as it came: 416 here and 400 below arrive without an
  // error, unlike the 404 from Download in the test above.
  ASSERT_FALSE(past_err) << past_err.Text();
  EXPECT_EQ(past.status, 416);
  EXPECT_EQ(past.header.Get("Content-Range"), "bytes */10");
  // "../x" would lead out of the datastore's folder, and the file server answers it with 400.
  auto [escape, escape_err] =
      client_->SoapClient->DownloadRequest(kCtx, Ds().NewURL("../x"), dal25::soap::DefaultDownload);
  ASSERT_FALSE(escape_err) << escape_err.Text();
  EXPECT_EQ(escape.status, 400);
}

// A file address of a host: its own listener on port 443 of a loopback address of its own, as
// a ticketed address carries no port. Binding a port below 1024 needs the privilege to; without
// it the test is skipped.
class HostFileAddress {
 public:
  // Tries up to 20 random loopback addresses, second number 20 to 219 and the last two 1 to 250,
  // since port 443 may be taken on one of them. Success fills address_ and ends the loop. A
  // permission error ends it at once, as another address would not help. Other errors lead to the
  // next attempt, so after 20 of them both strings are empty.
  explicit HostFileAddress(testing::FileServer& files) {
    std::mt19937 random{std::random_device{}()};
    for (int attempt = 0; attempt < 20 && address_.empty(); ++attempt) {
      const std::string host = "127." + std::to_string(random() % 200 + 20) + "." +
                               std::to_string(random() % 250 + 1) + "." +
                               std::to_string(random() % 250 + 1);
      auto [port, err] = files.Listen({&cert_, host, 443});
      // The search text in the other branch lacks its first letter so that it matches "Permission"
      // and "permission" alike.
      if (!err) {
        address_ = host;
      } else if (err.Text().find("ermission") != std::string::npos) {
        denied_ = err.Text();
        return;
      }
    }
  }
  const std::string& address() const { return address_; }
  const std::string& denied() const { return denied_; }
  // Computed from the certificate the listener presents, so it is the value the ticket has to
  // carry for the connection to be accepted.
  std::string thumbprint() const { return base::http::ThumbprintSHA1(cert_.der); }

 private:
  // Comes before cert_, whose initializer issues from it. Both are complete when the constructor's
  // body passes a pointer to cert_ to the listener.
  testing::TestCa ca_{"host file address ca"};
  testing::IssuedCert cert_ = ca_.Issue();
  // Stays empty when no listener could be started, which the test takes as the sign to skip.
  std::string address_;
  std::string denied_;
};

TEST_F(DatastoreTest, DownloadFromTheHostWithATicket) {
  // A second file server over the same directory, so the file written for the datastore is also
  // what the host serves. Its own request list shows which of the two was contacted.
  testing::FileServer host_files(dir_.path());
  HostFileAddress host(host_files);
  if (host.address().empty()) GTEST_SKIP() << "no loopback port 443: " << host.denied();
  host_files.RequireTicket(true);
  WriteFile(root() / "ds1" / "h.txt", "hello");
  server_.Inventory().Set({"HostSystem", "host-1"}, "config.virtualNicManagerInfo.netConfig",
                          ManagementNic(host.address()));
  // The host's certificate is trusted by the ticket's thumbprint alone.
  server_.SetTicketThumbprint(host.thumbprint());
  const base::Context ctx =
      Datastore::HostContext(kCtx, NewHostSystem(client_, {"HostSystem", "host-1"}));

  // HEAD brings no content, so the length 5 of "hello" comes from the reply's headers. The ticket
  // has to match the method, hence "httpHead".
  dal25::soap::Download head{.Method = "HEAD"};
  auto [body, err] = Ds().Download(ctx, "h.txt", &head);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(body.Length, 5);
  EXPECT_THAT(server_.Requests("AcquireGenericServiceTicket").back().body,
              HasSubstr("<method>httpHead</method>"));
  ASSERT_FALSE(host_files.Requests().empty());
  const testing::FileRequest req = host_files.Requests().back();
  EXPECT_EQ(req.method, "HEAD");
  EXPECT_EQ(req.query, "dsName=ds1");
  EXPECT_THAT(req.ticket, HasSubstr("cst-"));
  // The ticket was used for the request but not stored in the caller's options.
  EXPECT_FALSE(head.Ticket.has_value());
  EXPECT_EQ(client_->SoapClient->Thumbprint(host.address()), host.thumbprint());

  // Null options make this a GET to the same host, which, unlike the HEAD above, transfers the
  // content itself.
  base::Error file_err = Ds().DownloadFile(ctx, "h.txt", dir_.path() + "/h.copy", nullptr);
  ASSERT_FALSE(file_err) << file_err.Text();
  EXPECT_EQ(ReadFile(dir_.path() + "/h.copy"), "hello");
}

}  // namespace
}  // namespace peldor::torvane::object
