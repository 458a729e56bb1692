// Datastore paths and file addresses: parsing and writing "[ds] path", a datastore's paths and
// URLs, and the lookup errors' texts.
#include "torvane/object/datastore_path.h"

#include <gtest/gtest.h>

#include "torvane/dal25/client.h"
#include "torvane/object/datastore.h"

namespace peldor::torvane::object {
namespace {

TEST(DatastorePath, ParseAndWrite) {
  // In rows with ok false the last three fields are not read; the loop checks the preset values
  // instead.
  struct Case {
    const char* text;
    bool ok;
    const char* datastore;
    const char* path;
    const char* written;
  } cases[] = {
      {"[ds1] a/b.txt", true, "ds1", "a/b.txt", "[ds1] a/b.txt"},
      {"  [ds1]   a/b.txt \t", true, "ds1", "a/b.txt", "[ds1] a/b.txt"},
      {"[ds1]a", true, "ds1", "a", "[ds1] a"},
      {"[ds1]", true, "ds1", "", "[ds1]"},
      {"[ my ds ] x", true, " my ds ", "x", "[ my ds ] x"},
      {"[] x", true, "", "x", "[] x"},
      {"[a]b] c", true, "a", "b] c", "[a] b] c"},
      {"", false, "", "", ""},
      {"ds1] x", false, "", "", ""},
      {"[ds1 x", false, "", "", ""},
      {"x [ds1] y", false, "", "", ""},
  };
  for (const Case& c : cases) {
    // Starts from non-empty values, so a failed parse that touched either field would show.
    DatastorePath p{"keep", "this"};
    EXPECT_EQ(p.FromString(c.text), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(p.Datastore, "keep") << c.text;
      EXPECT_EQ(p.Path, "this") << c.text;
      continue;
    }
    EXPECT_EQ(p.Datastore, c.datastore) << c.text;
    EXPECT_EQ(p.Path, c.path) << c.text;
    EXPECT_EQ(p.String(), c.written) << c.text;
  }
}

TEST(DatastorePath, IsQDSK) {
  EXPECT_TRUE((DatastorePath{"ds1", "vm/disk.qdsk"}).IsQDSK());
  EXPECT_TRUE((DatastorePath{"ds1", "disk.qdsk"}).IsQDSK());
  // The extension is taken from the last element, here "f", so a folder named "x.qdsk" does not
  // count.
  EXPECT_FALSE((DatastorePath{"ds1", "x.qdsk/f"}).IsQDSK());
  // Only the text from the last dot on is compared, here ".lck".
  EXPECT_FALSE((DatastorePath{"ds1", "vm/disk.qdsk.lck"}).IsQDSK());
  EXPECT_FALSE((DatastorePath{"ds1", "vm/disk.QDSK"}).IsQDSK());
  EXPECT_FALSE((DatastorePath{"ds1", ""}).IsQDSK());
}

TEST(DatastorePath, LookupErrors) {
  base::Error dir = NewDatastoreNoSuchDirectoryError("stat", "[ds1] a");
  EXPECT_EQ(dir.Text(), "cannot stat '[ds1] a': No such directory");
  ASSERT_NE(dir.As<DatastoreNoSuchDirectoryError>(), nullptr);
  EXPECT_EQ(dir.As<DatastoreNoSuchDirectoryError>()->subject, "[ds1] a");
  // The texts differ by one word, but the payload types are distinct: asking for the other type
  // gives null.
  EXPECT_EQ(dir.As<DatastoreNoSuchFileError>(), nullptr);
  base::Error file = NewDatastoreNoSuchFileError("stat", "[ds1] a/b.txt");
  EXPECT_EQ(file.Text(), "cannot stat '[ds1] a/b.txt': No such file");
  ASSERT_NE(file.As<DatastoreNoSuchFileError>(), nullptr);
  EXPECT_EQ(file.As<DatastoreNoSuchFileError>()->verb, "stat");
}

// A datastore on a client of `url`, made without a server.
Datastore DatastoreOn(const std::string& url, const std::string& inventory_path) {
  auto client = std::make_shared<dal25::Client>();
  client->SoapClient = dal25::soap::NewClient(boost::urls::url(url), false);
  Datastore ds = NewDatastore(client, {"Datastore", "datastore-2"});
  // The last element becomes the datastore's name: "/dc1/datastore/ds2" gives "ds2", and an empty
  // path gives an empty name.
  ds.SetInventoryPath(inventory_path);
  return ds;
}

TEST(Datastore, PathsOnTheDatastore) {
  const Datastore ds = DatastoreOn("https://127.0.0.1:8443/sdk", "/dc1/datastore/ds2");
  // A path that already names a datastore keeps that name, "ds1" and not "ds2", and comes back
  // with normal spacing.
  EXPECT_EQ(ds.Path("  [ds1]   a/b.txt "), "[ds1] a/b.txt");
  EXPECT_EQ(ds.Path("a/b.txt"), "[ds2] a/b.txt");
  EXPECT_EQ(ds.Path(""), "[ds2]");
  const Datastore unnamed = DatastoreOn("https://127.0.0.1:8443/sdk", "");
  EXPECT_EQ(unnamed.Path("a/b.txt"), "[] a/b.txt");
}

TEST(Datastore, NewURLKeepsOnlySchemeAndHost) {
  Datastore ds =
      DatastoreOn("https://user:pw@127.0.0.1:8443/sdk?TORVANE_USE_SERVICE_TICKET=1", "/dc1/ds/ds1");
  // The login, the "/sdk" path and the query of the client's address are dropped, while the port
  // stays with the host. An unset datacenter path still yields an empty dcPath.
  EXPECT_EQ(ds.NewURL("a/b.txt").buffer(),
            "https://127.0.0.1:8443/folder/a/b.txt?dcPath=&dsName=ds1");
  ds.DatacenterPath = "/dc 1/x&y";
  // Path and query are escaped by different rules: a blank becomes "%20" in the path but "+" in
  // the query, and a slash stays as it is in the path but becomes "%2F" in the query.
  EXPECT_EQ(ds.NewURL("vm 1/[x].txt").buffer(),
            "https://127.0.0.1:8443/folder/vm%201/%5Bx%5D.txt?dcPath=%2Fdc+1%2Fx%26y&dsName=ds1");
  const Datastore plain = DatastoreOn("http://[::1]/sdk", "ds3");
  auto [u, err] = plain.URL(base::Context::Background(), nullptr, "f");
  EXPECT_FALSE(err);
  // URL gives the same form as NewURL, and the IPv6 host keeps its brackets.
  EXPECT_EQ(u.buffer(), "http://[::1]/folder/f?dcPath=&dsName=ds3");
}

}  // namespace
}  // namespace peldor::torvane::object
