// File transfers against the stand-in endpoint: uploads, downloads, files and their progress.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "base/clock/clock.h"
#include "base/http/client/body_reader.h"
#include "testing/collecting_sink.h"
#include "testing/raw_http_peer.h"
#include "testing/soap_endpoint.h"
#include "testing/waits_for_the_peer.h"
#include "torvane/dal25/progress/reader_report.h"
#include "torvane/dal25/soap/client.h"

namespace peldor::torvane::dal25::soap {
namespace {

std::shared_ptr<Client> ClientForUrl(std::string_view url, ClientOptions options = {}) {
  return NewClient(boost::urls::url(url), false, std::move(options));
}

base::http::Cookie Ticket(std::string value) {
  base::http::Cookie cookie;
  cookie.name = "lease";
  cookie.value = std::move(value);
  return cookie;
}

// The temporary directory is the one of the stand-ins (tls_ca.h).
std::string WriteFile(const testing::TempDir& dir, const std::string& name,
                      std::string_view content) {
  std::string path = dir.File(name);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Uploads the same file twice, without and with parameters, then compares the two requests the
// endpoint recorded. The first reply sets a session cookie, so the second request can show the
// jar's cookie and the ticket together.
TEST(TransferTest, UploadFileSendsAPutOfTheFile) {
  testing::TempDir dir;
  std::string file = WriteFile(dir, "disk.vmdk", "0123456789");
  testing::SoapEndpoint endpoint;
  endpoint.AnswerWith({201, {{"Set-Cookie", "tuvora_soap_session=s1; Path=/"}}, "stored"});
  auto client = ClientForUrl(endpoint.Url());
  auto u = boost::urls::url(endpoint.Url("/folder/disk.vmdk?dsName=ds1"));
  ASSERT_FALSE(client->UploadFile(base::Context::Background(), file, u, nullptr));

  // With parameters: their fields beside the request's own, the ticket beside the jar's cookie.
  Upload param = DefaultUpload;
  param.Headers = {{"Content-Type", "application/x-vmdk"}, {"Overwrite", "t"}};
  param.Ticket = Ticket("t 1");
  ASSERT_FALSE(client->UploadFile(base::Context::Background(), file, u, &param));
  // UploadFile writes the size it measured into the caller's parameters.
  EXPECT_EQ(param.ContentLength, 10);

  auto requests = endpoint.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const testing::SoapRequest& got : requests) {
    EXPECT_EQ(got.method, "PUT");
    EXPECT_EQ(got.path, "/folder/disk.vmdk");
    EXPECT_EQ(got.query, "dsName=ds1");
    EXPECT_EQ(got.body, "0123456789");
    EXPECT_EQ(got.header.Get("Content-Length"), "10");
    EXPECT_EQ(got.header.Get("User-Agent"), "");
  }
  EXPECT_EQ(requests[0].header.Values("Content-Type"),
            std::vector<std::string>{"application/octet-stream"});
  EXPECT_EQ(requests[0].header.Get("Cookie"), "");
  EXPECT_EQ(requests[1].header.Values("Content-Type"),
            (std::vector<std::string>{"application/octet-stream", "application/x-vmdk"}));
  EXPECT_EQ(requests[1].header.Get("Overwrite"), "t");
  // Both cookies share one field; the ticket's value is quoted because of its space.
  EXPECT_EQ(requests[1].header.Values("Cookie"),
            std::vector<std::string>{"tuvora_soap_session=s1; lease=\"t 1\""});
}

// The reply is judged by its exact status: 202 and 204 are errors as well, although they are
// success codes in HTTP. The error text is the code and reason, with nothing of the body.
TEST(TransferTest, UploadSucceedsOnlyWith200Or201) {
  testing::SoapEndpoint endpoint;
  auto client = ClientForUrl(endpoint.Url());
  struct Case {
    int status;
    std::string want;
  } cases[] = {
      {200, ""},
      {201, ""},
      {202, "202 Accepted"},
      {204, "204 No Content"},
      {500, "500 Internal Server Error"},
  };
  for (const Case& c : cases) {
    endpoint.AnswerWith({c.status, {}, c.status == 204 ? "" : "a reply body"});
    base::io::StringReader source("abc");
    Upload param = DefaultUpload;
    param.ContentLength = 3;
    base::Error err = client->Upload(base::Context::Background(), source,
                                     boost::urls::url(endpoint.Url("/f")), param);
    EXPECT_EQ(err ? err.Text() : "", c.want) << c.status;
  }
  EXPECT_EQ(endpoint.Requests().back().body, "abc");
}

// Two failures at different steps: the missing file fails in the size lookup, before a connection
// is tried; the file that exists gets as far as port 1 of the local host, where the connection is
// refused.
TEST(TransferTest, UploadFailuresAreReturned) {
  testing::TempDir dir;
  auto client = ClientForUrl("http://127.0.0.1:1/sdk");
  std::string missing = dir.File("missing");
  EXPECT_EQ(client
                ->UploadFile(base::Context::Background(), missing,
                             boost::urls::url("http://127.0.0.1:1/f"), nullptr)
                .Text(),
            "stat " + missing + ": no such file or directory");
  base::Error refused = client->UploadFile(base::Context::Background(), WriteFile(dir, "x", "x"),
                                           boost::urls::url("http://127.0.0.1:1/f"), nullptr);
  EXPECT_EQ(base::http::KindOf(refused), base::http::FailureKind::kRefused) << refused.Text();
}

// The source is tied to the first body byte the peer receives and notes whether that came before
// its last read, so a client that gathered the whole body before sending would not pass. The
// length of 2 lets the progress reader work out the final 100 percent.
TEST(TransferTest, AnUploadStreamsItsSource) {
  testing::RawHttpPeer peer;
  auto client = ClientForUrl(peer.Url());
  testing::WaitsForThePeer source(peer.FirstBodyByte());
  auto sink = std::make_shared<testing::CollectingSink>();
  Upload param = DefaultUpload;
  param.ContentLength = 2;
  param.Progress = sink;
  ASSERT_FALSE(
      client->Upload(base::Context::Background(), source, boost::urls::url(peer.Url()), param));
  EXPECT_TRUE(source.peer_read_before_last);
  auto reports = sink->WaitClosed();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back()->Percentage(), 100);
  EXPECT_FALSE(reports.back()->Error());
}

// One endpoint answers by path, so the test can compare a sized reply, a chunked one and two error
// statuses. Download turns a status other than 200 into an error that names the URL, while
// DownloadRequest hands the reply over and leaves the status to its caller.
TEST(TransferTest, DownloadGivesTheBodyAndItsLength) {
  testing::SoapEndpoint endpoint;
  endpoint.Answer([](const testing::SoapRequest& req) {
    if (req.path == "/missing") return testing::SoapReply{404, {}, "no such file"};
    if (req.path == "/broken") return testing::SoapReply{500, {}, "server broke"};
    testing::SoapReply reply{200, {}, "file bytes"};
    // A chunked reply has no Content-Length field, which is why its length is expected to be -1.
    reply.chunked = req.path == "/chunked";
    return reply;
  });
  auto client = ClientForUrl(endpoint.Url());
  auto url = [&](std::string_view path) { return boost::urls::url(endpoint.Url(path)); };
  const auto ctx = base::Context::Background();

  struct Case {
    std::string path;
    std::string body;
    std::int64_t length;
  } cases[] = {{"/sized", "file bytes", 10}, {"/chunked", "file bytes", -1}};
  for (const Case& c : cases) {
    auto [got, err] = client->Download(ctx, url(c.path), DefaultDownload);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(got.Length, c.length) << c.path;
    EXPECT_EQ(base::io::ReadAll(*got.Body).value, c.body) << c.path;
  }
  EXPECT_EQ(endpoint.Requests().back().header.Get("Accept-Encoding"), "identity");
  EXPECT_EQ(endpoint.Requests().back().method, "GET");

  EXPECT_EQ(client->Download(ctx, url("/missing"), DefaultDownload).err.Text(),
            "download(" + endpoint.Url("/missing") + "): 404 Not Found");

  auto [reply, err] = client->DownloadRequest(ctx, url("/broken"), DefaultDownload);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(reply.status, 500);
  base::http::BodyReader body(reply);
  EXPECT_EQ(base::io::ReadAll(body).value, "server broke");
}

// Keeps what it is given and counts the writes.
class CountingWriter final : public base::io::Writer {
 public:
  base::Error Write(std::string_view data) override {
    ++writes;
    got += data;
    return {};
  }
  int writes = 0;
  std::string got;
};

TEST(TransferTest, DownloadFileWritesTheFileTheSecondDestinationAndReports) {
  testing::TempDir dir;
  std::string content;
  // Numbers in rising order, so a lost, repeated or swapped piece would change the text; the loop
  // stops once the size reaches 307200 bytes.
  for (int i = 0; content.size() < 300 * 1024; ++i) content += std::to_string(i) + ",";
  testing::SoapEndpoint endpoint;
  endpoint.AnswerWith({200, {}, content});
  auto client = ClientForUrl(endpoint.Url());
  auto sink = std::make_shared<testing::CollectingSink>();
  CountingWriter copy;
  Download param = DefaultDownload;
  param.Progress = sink;
  param.Writer = &copy;
  param.Ticket = Ticket("t1");
  std::string file = dir.File("out.bin");

  // The mask belongs to the whole process and limits the mode of new files. Fixing it at 022 makes
  // the expected 0644 independent of the environment, and it is put back before the first
  // assertion that could leave the test.
  mode_t old_mask = umask(022);
  base::Error err = client->DownloadFile(base::Context::Background(), file,
                                         boost::urls::url(endpoint.Url("/f")), &param);
  umask(old_mask);
  ASSERT_FALSE(err) << err.Text();

  EXPECT_EQ(ReadFile(file), content);
  EXPECT_EQ(copy.got, content);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(endpoint.Requests().back().header.Get("Cookie"), "lease=t1");

  // One report per read: each read of data was one write, then the end of the data; then the
  // final report.
  auto reports = sink->WaitClosed();
  // With 5 writes, for example, there are 5 reports for data, 1 for the end and 1 final, 7 in all.
  ASSERT_EQ(reports.size(), static_cast<std::size_t>(copy.writes) + 2);
  const auto& last = dynamic_cast<const progress::ReaderReport&>(*reports.back());
  EXPECT_EQ(last.Position(), static_cast<std::int64_t>(content.size()));
  EXPECT_EQ(last.Size(), static_cast<std::int64_t>(content.size()));
  EXPECT_FALSE(last.Error());
}

// A short write of the second destination ends the copy.
class FullDisk final : public base::io::Writer {
 public:
  base::Error Write(std::string_view) override { return base::Error::New("short write"); }
};

// The second destination gets each piece before the file, so its failure leaves the file created
// but empty. The final report has to carry the same error the call returns.
TEST(TransferTest, WriteFileStopsAtTheFirstFailure) {
  testing::TempDir dir;
  auto client = ClientForUrl("http://127.0.0.1:1/sdk");
  const auto ctx = base::Context::Background();
  base::io::StringReader source("data");
  FullDisk full;
  auto sink = std::make_shared<testing::CollectingSink>();
  std::string file = dir.File("f");
  EXPECT_EQ(client->WriteFile(ctx, file, source, 4, sink, &full).Text(), "short write");
  EXPECT_EQ(ReadFile(file), "");
  auto reports = sink->WaitClosed();
  ASSERT_EQ(reports.size(), 2u);  // the read, then the final report
  EXPECT_EQ(reports.back()->Error().Text(), "short write");

  // The directory "none" does not exist, so creating the file fails and the call returns before
  // reading the source.
  std::string nowhere = dir.File("none/f");
  EXPECT_EQ(client->WriteFile(ctx, nowhere, source, 4, nullptr, nullptr).Text(),
            "open " + nowhere + ": no such file or directory");
}

// Linux lists each thread of the process as a numbered directory here; "." and ".." are skipped by
// their first character. Each comparison adds 1 or 0.
int Threads() {
  int n = 0;
  DIR* d = opendir("/proc/self/task");
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

// Signals its first read.
class SignalsFirstRead final : public base::io::Reader {
 public:
  explicit SignalsFirstRead(std::string_view data) : inner_(data) {}
  base::Result<std::size_t> Read(std::span<char> buf) override {
    auto r = inner_.Read(buf);
    // The signal comes after the inner read, so a waiter knows that data has been fetched. The
    // exchange lets one call through, because setting a promise twice throws std::future_error.
    if (!read_.exchange(true)) first_read.set_value();
    return r;
  }
  std::promise<void> first_read;

 private:
  base::io::StringReader inner_;
  std::atomic<bool> read_ = false;
};

// Nobody takes from the sink's queue, so the write blocks on its first report. Cancelling the
// context releases it: the reports stop, but the copy goes on to the end without an error, and the
// helper threads are gone once the call has returned.
TEST(TransferTest, ASinkThatTakesNothingStallsTheWriteUntilTheContextEnds) {
  testing::TempDir dir;
  base::FakeClock clock;
  auto client = ClientForUrl("http://127.0.0.1:1/sdk", ClientOptions{.Clock = &clock});
  progress::ReportQueue never_taken;
  // The lambda returns a copy of the queue object; the check on never_taken below relies on copies
  // sharing one queue.
  auto sink = std::make_shared<progress::SinkFunc>([&] { return never_taken; });
  SignalsFirstRead source("stalled bytes");
  std::string file = dir.File("f");
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  // Counted before the writer thread starts and again after it is joined, so a difference would
  // come from threads WriteFile left behind.
  const int before = Threads();

  // Atomic because this thread reads it while the writer may be setting it. The plain err is read
  // after join, which orders the two accesses.
  std::atomic<bool> returned = false;
  base::Error err;
  std::thread writer([&] {
    err = client->WriteFile(ctx, file, source, 13, sink, nullptr);
    returned = true;
  });
  source.first_read.get_future().wait();
  EXPECT_FALSE(returned);  // its first report waits for a taker
  cancel();
  writer.join();

  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(ReadFile(file), "stalled bytes");
  EXPECT_TRUE(never_taken.IsClosed());
  EXPECT_EQ(Threads(), before);  // the reader's tee and meter are gone
}

}  // namespace
}  // namespace peldor::torvane::dal25::soap
