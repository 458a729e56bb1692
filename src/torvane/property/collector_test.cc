// The property collector's reads against the stand-in management server: the one filter spec a
// Retrieve sends, the destinations it loads, and the two steps of a filtered read.
#include "torvane/property/collector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/background.h"
#include "torvane/dal25/mo/entities.h"
#include "torvane/property/stand_in_test_util.h"

namespace peldor::torvane::property {
namespace {

using ::testing::HasSubstr;
using testing::MgmtRef;
using testing::MgmtValue;

using peldor::testing::kCtx;

// Counts the places where `part` starts in `text`. The search resumes one character further on, so
// overlapping occurrences count too.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// Gives each test a logged-in client on a server holding three hosts, each in a different power
// state, and one virtual machine. The differing states let a filter pick out a single host, and
// the machine supplies a second kind of object.
class CollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& inv = server_.Inventory();
    const char* power[] = {"poweredOn", "poweredOff", "standBy"};
    for (int i = 1; i <= 3; ++i) {
      MgmtRef host{"HostSystem", "host-" + std::to_string(i)};
      inv.Set(host, "name", MgmtValue::Text("esx-" + std::to_string(i)));
      // `i` starts at 1 for the names, hence i - 1 for the table: host-1 is poweredOn, host-2
      // poweredOff, host-3 standBy.
      inv.Set(host, "runtime.powerState", MgmtValue::Enum("HostSystemPowerState", power[i - 1]));
    }
    inv.Set({"VirtualMachine", "vm-1"}, "name", MgmtValue::Text("web"));
    client_ = LoggedInClient(server_);
  }

  // Declared before the client, so it is destroyed after it.
  testing::MgmtServer server_;
  std::shared_ptr<dal25::Client> client_;
  const std::vector<types::ManagedObjectReference> hosts_ = {
      {"HostSystem", "host-1"}, {"HostSystem", "host-2"}, {"HostSystem", "host-3"}};
};

// The error alone would not show that the check precedes the request, so the server's record of
// requests is examined too.
TEST_F(CollectorTest, NoReferencesSendsNothing) {
  std::vector<types::ObjectContent> contents;
  base::Error err = DefaultCollector(client_).Retrieve(kCtx, {}, {"name"}, &contents);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "object references is empty");
  EXPECT_TRUE(server_.Requests("RetrieveProperties").empty());
}

// The machine stands between the two hosts, so host-2 has to find the HostSystem specification
// made for host-1 although it is not the latest one.
TEST_F(CollectorTest, OnePropertySpecPerKindAndExplicitSkip) {
  std::vector<types::ObjectContent> contents;
  std::vector<types::ManagedObjectReference> objs = {
      {"HostSystem", "host-1"}, {"VirtualMachine", "vm-1"}, {"HostSystem", "host-2"}};
  ASSERT_FALSE(DefaultCollector(client_).Retrieve(kCtx, objs, {}, &contents));

  auto requests = server_.Requests("RetrieveProperties");
  ASSERT_EQ(requests.size(), 1u);
  const std::string& body = requests[0].body;
  EXPECT_THAT(body, HasSubstr(R"(<_this type="PropertyCollector">propertyCollector</_this>)"));
  EXPECT_EQ(Count(body, "<specSet>"), 1u);
  // Three objects of two kinds: two property specifications here, three object specifications
  // below.
  EXPECT_EQ(Count(body, "<propSet>"), 2u);
  EXPECT_THAT(body, HasSubstr("<propSet><type>HostSystem</type><all>true</all></propSet>"
                              "<propSet><type>VirtualMachine</type><all>true</all></propSet>"));
  // The flag has to be written out even though it is false.
  EXPECT_EQ(Count(body, "<skip>false</skip></objectSet>"), 3u);
  EXPECT_THAT(body, HasSubstr(R"(<objectSet><obj type="VirtualMachine">vm-1</obj>)"
                              "<skip>false</skip></objectSet>"));

  // Raw contents arrive as the server sent them.
  ASSERT_EQ(contents.size(), 3u);
  EXPECT_EQ(contents[1].Obj, (types::ManagedObjectReference{"VirtualMachine", "vm-1"}));
  // An empty path list asked for all properties, so the host brings both that SetUp gave it, the
  // name and then the power state.
  ASSERT_EQ(contents[0].PropSet.size(), 2u);
  EXPECT_EQ(contents[0].PropSet[1].Name, "runtime.powerState");
  EXPECT_EQ(contents[0].PropSet[1].Val.type()->name, "HostSystemPowerState");
}

TEST_F(CollectorTest, PathsLoadIntoRecords) {
  std::vector<dal25::mo::HostSystem> loaded;
  ASSERT_FALSE(DefaultCollector(client_).Retrieve(kCtx, hosts_, {"name"}, &loaded));
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[2].Name, "esx-3");
  // host-3 is standBy in the inventory, but the state was not among the paths, so the record keeps
  // its empty default.
  EXPECT_EQ(loaded[2].Runtime.PowerState.value, "");
  EXPECT_THAT(server_.Requests("RetrieveProperties")[0].body,
              HasSubstr("<propSet><type>HostSystem</type><pathSet>name</pathSet></propSet>"));

  // A single record as destination, where the read above loaded a list.
  dal25::mo::VirtualMachine vm;
  ASSERT_FALSE(
      DefaultCollector(client_).RetrieveOne(kCtx, {"VirtualMachine", "vm-1"}, {"name"}, &vm));
  EXPECT_EQ(vm.Name, "web");
}

TEST_F(CollectorTest, FilteredReads) {
  Collector pc = DefaultCollector(client_);

  // Starts with one marked record, so that clearing or overwriting the destination would show.
  std::vector<dal25::mo::HostSystem> none(1);
  none[0].Name = "untouched";
  Filter nobody;
  nobody.Set("runtime.powerState", "suspended");
  ASSERT_FALSE(pc.RetrieveWithFilter(kCtx, hosts_, {"name"}, &none, nobody));
  // The one request is the filter's own read; with no host in the "suspended" state, the second is
  // not sent.
  EXPECT_EQ(server_.Requests("RetrieveProperties").size(), 1u);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].Name, "untouched");

  std::vector<dal25::mo::HostSystem> off;
  Filter powered_off;
  powered_off.Set("runtime.powerState", "poweredOff");
  ASSERT_FALSE(pc.RetrieveWithFilter(kCtx, hosts_, {"name"}, &off, powered_off));
  auto requests = server_.Requests("RetrieveProperties");
  // One request from the first filtered read and two from this one, so index 1 is the selection
  // and index 2 the read of the match.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_THAT(requests[1].body, HasSubstr("<pathSet>runtime.powerState</pathSet>"));
  // Of the three hosts, host-2 alone is poweredOff and goes into the second step.
  EXPECT_EQ(Count(requests[2].body, "<objectSet>"), 1u);
  EXPECT_THAT(requests[2].body, HasSubstr(R"(<obj type="HostSystem">host-2</obj>)"));
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].Name, "esx-2");
}

// The server answers the read with a fault; its message must reach the caller and the destination
// must stay empty.
TEST_F(CollectorTest, FailuresAreReturnedUnchanged) {
  server_.Inject("RetrieveProperties", testing::MgmtServer::NotAuthenticatedFault());
  std::vector<types::ObjectContent> contents;
  base::Error err = DefaultCollector(client_).Retrieve(kCtx, hosts_, {}, &contents);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Text(), HasSubstr("The session is not authenticated."));
  EXPECT_TRUE(contents.empty());
}

}  // namespace
}  // namespace peldor::torvane::property
