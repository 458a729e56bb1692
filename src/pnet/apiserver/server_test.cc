/*
 * Runs the server shape against real sockets and real signals of the test process. A Fixture owns
 * the options, a recording sink and the server; a typical test runs Serve on a std::async task,
 * waits for the sink to record the "serving" event, sends requests, and ends the run with Shutdown
 * or a signal. It then checks Serve's result, the recorded events and what was written back into
 * the options. The death tests at the end cover the paths on which the sink ends the process.
 */
#include "pnet/apiserver/server.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/http/client/client.h"
#include "base/proc/signal_hub.h"
#include "base/stdlog/stdlog.h"
#include "testing/broken_listener.h"
#include "testing/temp_dir.h"

namespace peldor::pnet::apiserver {
namespace {

using namespace std::chrono_literals;
namespace http = base::http;

// Every thread of this program, started after this, leaves SIGINT and SIGTERM to the signal
// hub, so the tests may signal the process.
const bool kSignalsBlocked = [] {
  // A new thread inherits the signal mask of the thread that creates it, so this has to run as a
  // static initialiser, before main and the tests start any.
  base::proc::BlockTerminationSignals();
  return true;
}();

// Records the events, and lets a test wait for one.
class RecordingSink final : public EventSink {
 public:
  void Serving(std::string_view scheme, std::string_view address) override {
    Add("serving " + std::string(scheme) + "://" + std::string(address));
  }
  void Stopped(std::string_view scheme, std::string_view address) override {
    Add("stopped " + std::string(scheme) + "://" + std::string(address));
  }
  void Interrupted() override { Add("interrupted"); }
  void AlreadyShuttingDown() override { Add("already shutting down"); }
  void ShutdownFailed(const base::Error& err) override { Add("shutdown failed: " + err.Text()); }
  // Ends the process itself, as [[noreturn]] demands; the death tests match the text it writes.
  [[noreturn]] void Fatal(const std::string& text) override { base::stdlog::Fatal(text); }
  [[noreturn]] void ListenerFailed(const base::Error& err) override {
    base::stdlog::Fatal("listener failed: " + err.Text());
  }

  std::vector<std::string> Events() const {
    // Returns a copy made under the lock, so a test can go through it while server tasks are still
    // adding events.
    std::lock_guard lock(mu_);
    return events_;
  }
  // Waits (bounded) until `event` has been recorded `times` times.
  bool WaitFor(const std::string& event, int times = 1) const {
    std::unique_lock lock(mu_);
    // The predicate is tested before the first wait, so an event recorded earlier counts too. The
    // result is false if the count is not reached within 60 seconds.
    return changed_.wait_for(
        lock, 60s, [&] { return std::count(events_.begin(), events_.end(), event) >= times; });
  }

 private:
  void Add(std::string event) {
    {
      std::lock_guard lock(mu_);
      events_.push_back(std::move(event));
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    changed_.notify_all();
  }
  // Mutable because the const readers have to lock it and wait.
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<std::string> events_;
};

void Hello(const base::Context&, const http::Request& request, http::ResponseWriter& w) {
  std::ignore = w.Write("hello " + request.path);
}

struct Fixture {
  // The server points into options and refers to sink, so both are declared before it and are
  // destroyed after it.
  http::RestServerOptions options;
  RecordingSink sink;
  std::unique_ptr<Server> server;

  Fixture() { options.Host = "127.0.0.1"; }
  Server& Make(bool listenOnHost = true) {
    // The record holds pointers into this fixture, which must therefore stay in place while the
    // server lives.
    server = std::make_unique<Server>(OptionSet{.listeners = &options,
                                                .socket_path = &options.SocketPath,
                                                .port = &options.Port,
                                                .tls_port = &options.TLSPort,
                                                .listen_on_host = listenOnHost},
                                      sink);
    return *server;
  }
};

http::ClientRequest GetOf(std::string url) {
  http::ClientRequest request;
  request.url = std::move(url);
  return request;
}

std::string Get(const std::string& url) {
  auto client = http::NewClient({});
  auto [response, err] = client->Do(base::Context::Background(), GetOf(url));
  EXPECT_FALSE(err) << err.Text();
  return response.body;
}

TEST(ApiServerShape, ByDefaultOnePlainListenerServesAtTheBoundAddressUntilShutdown) {
  Fixture f;
  Server& s = f.Make();
  // An Error tests true when it holds a failure, so ASSERT_FALSE here means that listening
  // succeeded.
  ASSERT_FALSE(s.Listen());
  auto [http, err] = s.HTTPListener();
  ASSERT_FALSE(err);
  ASSERT_TRUE(http.has_value());
  EXPECT_GT(f.options.Port, 0);
  EXPECT_EQ(http->address, "127.0.0.1:" + std::to_string(f.options.Port));
  // A scheme that is not enabled gives an empty address and no error.
  EXPECT_FALSE(s.UnixListener().value.has_value());
  EXPECT_FALSE(s.TLSListener().value.has_value());

  // Atomic because the hook runs on the task that runs Serve, not on this thread.
  std::atomic<bool> clean = false;
  auto served =
      std::async(std::launch::async, [&] { return s.Serve(Hello, [&] { clean = true; }); });
  const std::string url = "http://" + http->address;
  ASSERT_TRUE(f.sink.WaitFor("serving http://" + http->address));
  EXPECT_EQ(Get(url + "/x"), "hello /x");
  ASSERT_FALSE(s.Shutdown());
  ASSERT_EQ(served.wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(served.get());
  EXPECT_TRUE(clean);
  // The list is exact: a shutdown asked for by a call, and not by a signal, records no
  // "interrupted".
  EXPECT_EQ(f.sink.Events(), (std::vector<std::string>{"serving http://" + http->address,
                                                       "stopped http://" + http->address}));
}

TEST(ApiServerShape, AnIPv6HostIsBracketedAndTheOptionsTakeTheBoundAddress) {
  Fixture f;
  f.options.Host = "::1";
  Server& s = f.Make();
  // No Listen before this: the getter opens the sockets itself.
  auto [http, err] = s.HTTPListener();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(http->address, "[::1]:" + std::to_string(f.options.Port));
  // The address carries brackets, but the host is written back without them.
  EXPECT_EQ(f.options.Host, "::1");
}

TEST(ApiServerShape, TlsSettingsTakeTheirPlainTwinsOnlyWhenHttpsIsEnabled) {
  for (bool https : {false, true}) {
    Fixture f;
    f.options.EnabledListeners = {https ? "https" : "http"};
    f.options.ReadTimeout = 10s;
    // Set explicitly, so it must survive in both rounds, while the TLS values left at zero follow
    // their twins in the https round.
    f.options.TLSWriteTimeout = 7s;
    f.options.ListenLimit = 3;
    Server& s = f.Make();
    // Succeeds for https without any certificate, since the certificate options are not looked at
    // until Serve.
    ASSERT_FALSE(s.Listen());
    EXPECT_EQ(f.options.TLSReadTimeout, https ? base::Duration(10s) : base::Duration::zero());
    EXPECT_EQ(f.options.TLSWriteTimeout, base::Duration(7s));
    EXPECT_EQ(f.options.TLSListenLimit, https ? 3 : 0);
    // The test leaves KeepAlive alone, so the three minutes are the default of the option record,
    // copied to the TLS value.
    EXPECT_EQ(f.options.TLSKeepAlive, https ? base::Duration(3min) : base::Duration::zero());
    EXPECT_EQ(f.options.TLSHost, https ? "127.0.0.1" : "");
    EXPECT_EQ(s.TLSListener().value.has_value(), https);
    EXPECT_EQ(s.HTTPListener().value.has_value(), !https);
  }
}

TEST(ApiServerShape, WithoutTheHostOptionTheListenerTakesEveryInterface) {
  Fixture f;
  f.options.Host = "192.0.2.1";  // not an address of this machine: binding it would fail
  Server& s = f.Make(/*listenOnHost=*/false);
  auto served = std::async(std::launch::async, [&] { return s.Serve(Hello); });
  // This may run before or after Serve has opened the sockets; whichever takes the lock first
  // binds, and the other finds them open.
  auto [http, err] = s.HTTPListener();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(f.options.Host, "192.0.2.1");
  // A listener on every interface is reachable through loopback, whatever Host says.
  EXPECT_EQ(Get("http://127.0.0.1:" + std::to_string(http->port) + "/any"), "hello /any");
  ASSERT_FALSE(s.Shutdown());
  EXPECT_FALSE(served.get());
}

TEST(ApiServerShape, UnknownSchemesOpenNothingAndAnyNumberOfShutdownsEndServe) {
  Fixture f;
  // A list that is not empty replaces the default schemes, so http is not opened either.
  f.options.EnabledListeners = {"ftp"};
  Server& s = f.Make();
  // Serve has nothing to serve here, but it still waits for the shutdown.
  auto served = std::async(std::launch::async, [&] { return s.Serve(Hello); });
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i) {
    // These calls may come before Serve has started; the shutdown then stays raised, and Serve's
    // wait returns at once.
    callers.emplace_back([&] { EXPECT_FALSE(s.Shutdown()); });
  }
  for (auto& t : callers) t.join();
  ASSERT_EQ(served.wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(served.get());
  EXPECT_TRUE(f.sink.Events().empty());
}

TEST(ApiServerShape, AFileLeftAtTheSocketPathFailsListenAndServe) {
  testing::TempDir dir;
  Fixture f;
  f.options.EnabledListeners = {"unix"};
  f.options.SocketPath = dir.Write("left.sock", "");
  Server& s = f.Make();
  // Called directly and not on a task, because Serve returns the bind error before it reaches its
  // wait.
  base::Error err = s.Serve(Hello);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("listen unix " + f.options.SocketPath), std::string::npos)
      << err.Text();
  // The failed attempt left the server marked as not listening, so the getter binds again and
  // returns an error, not an empty address.
  EXPECT_TRUE(s.UnixListener().err);
}

TEST(ApiServerShape, AListenerPastTheGracePeriodIsReportedAndTheCleanHookSkipped) {
  Fixture f;
  // Short, because the handler below holds its request for the whole grace period.
  f.options.GracefulTimeout = 100ms;
  Server& s = f.Make();
  std::promise<void> entered;
  auto [http, err] = s.HTTPListener();
  ASSERT_FALSE(err);
  // A plain bool is enough: it is read after served.get(), which orders the task's writes before
  // the read.
  bool clean = false;
  auto served = std::async(std::launch::async, [&] {
    return s.Serve(
        [&](const base::Context& ctx, const http::Request&, http::ResponseWriter&) {
          // A promise can be set once, which fits the single request this test sends.
          entered.set_value();
          ctx.Wait();  // holds its request until the server gives up on it
        },
        [&] { clean = true; });
  });
  auto client = http::NewClient({});
  auto request = std::async(std::launch::async, [&] {
    return client->Do(base::Context::Background(), GetOf("http://" + http->address + "/"));
  });
  // The request must be inside the handler before the shutdown starts; an idle listener would stop
  // in time and the clean hook would run.
  entered.get_future().wait();
  ASSERT_FALSE(s.Shutdown());
  ASSERT_EQ(served.wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(served.get());
  EXPECT_FALSE(clean);
  EXPECT_TRUE(f.sink.WaitFor("shutdown failed: context deadline exceeded"));
  // A listener that overran its time is still reported as stopped, after its error.
  EXPECT_TRUE(f.sink.WaitFor("stopped http://" + http->address));
  // The outcome of the cut-off request does not matter, so it is waited for but not checked.
  request.wait();
}

TEST(ApiServerShape, TheFirstSignalShutsDownAndLaterOnesAreOnlyReported) {
  Fixture f;
  Server& s = f.Make();
  auto served = std::async(std::launch::async, [&] { return s.Serve(Hello); });
  auto [http, err] = s.HTTPListener();
  ASSERT_FALSE(err);
  ASSERT_TRUE(f.sink.WaitFor("serving http://" + http->address));
  // Safe to send now: Serve takes over the signals before it reports a listener as serving.
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  ASSERT_EQ(served.wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(served.get());
  EXPECT_TRUE(f.sink.WaitFor("interrupted"));
  // Serve has returned, but the server object still exists and goes on reporting signals.
  ASSERT_EQ(kill(getpid(), SIGINT), 0);
  EXPECT_TRUE(f.sink.WaitFor("already shutting down"));
  // Sent after the SIGINT has been recorded, so a count of two can come from this signal alone.
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  EXPECT_TRUE(f.sink.WaitFor("already shutting down", 2));
  EXPECT_FALSE(s.Shutdown());
  const std::vector<std::string> events = f.sink.Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "interrupted"), 1);
}

// Start-up starts its servers one after the other: a signal that comes after the first has
// started and before the next one starts stops the next one too, as soon as it starts.
TEST(ApiServerShape, AServerOfARunThatStartsAfterASignalStopsAtOnce) {
  // Both servers read their signals from this one run, which is how the second learns of a signal
  // sent before it started.
  const std::shared_ptr<base::proc::SignalSource> run = base::proc::SignalHub::Process().NewRun();
  Fixture early;
  Fixture late;
  Server& first = early.Make();
  Server& second = late.Make();
  first.SetSignals(run);
  second.SetSignals(run);
  auto firstServed = std::async(std::launch::async, [&] { return first.Serve(Hello); });
  auto [http, err] = first.HTTPListener();
  ASSERT_FALSE(err);
  ASSERT_TRUE(early.sink.WaitFor("serving http://" + http->address));
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  ASSERT_EQ(firstServed.wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(firstServed.get());

  // No further signal is sent, so what stops this server has to be the SIGTERM from before.
  auto secondServed = std::async(std::launch::async, [&] { return second.Serve(Hello); });
  const bool stopped = secondServed.wait_for(60s) == std::future_status::ready;
  // The future of std::async waits for its task when destroyed, so without this call a failing
  // assertion below would hang instead of ending the test.
  if (!stopped) std::ignore = second.Shutdown();  // lets the test end
  ASSERT_TRUE(stopped) << "the second server missed the signal";
  EXPECT_FALSE(secondServed.get());
  // The address is still available after Serve has ended, because Serve takes the socket and
  // leaves the address.
  auto [secondHttp, secondErr] = second.HTTPListener();
  ASSERT_FALSE(secondErr);
  // It did start: it served, took the signal as its own first one (while it was starting its
  // listener, so the two come in either order), and stopped.
  std::vector<std::string> events = late.sink.Events();
  // Sorting puts "interrupted" before "serving" and "stopped", whatever order they were recorded
  // in.
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events,
            (std::vector<std::string>{"interrupted", "serving http://" + secondHttp->address,
                                      "stopped http://" + secondHttp->address}));
}

// A program run again in the same process begins a new run: the signal that ended the earlier
// run does not stop the servers of the next.
TEST(ApiServerShape, ASignalOfAnEarlierRunDoesNotStopTheServersOfTheNext) {
  {
    // The block ends the first server and its run before the second fixture is made.
    const std::shared_ptr<base::proc::SignalSource> run = base::proc::SignalHub::Process().NewRun();
    Fixture f;
    Server& s = f.Make();
    s.SetSignals(run);
    auto served = std::async(std::launch::async, [&] { return s.Serve(Hello); });
    ASSERT_TRUE(f.sink.WaitFor("serving http://" + s.HTTPListener().value->address));
    ASSERT_EQ(kill(getpid(), SIGTERM), 0);
    ASSERT_EQ(served.wait_for(60s), std::future_status::ready);
  }
  Fixture f;
  Server& s = f.Make();
  // This run is created after the SIGTERM, so that signal is not part of it.
  s.SetSignals(base::proc::SignalHub::Process().NewRun());
  auto served = std::async(std::launch::async, [&] { return s.Serve(Hello); });
  const std::string address = s.HTTPListener().value->address;
  ASSERT_TRUE(f.sink.WaitFor("serving http://" + address));
  // An answered request shows that the server is still serving and did not merely start.
  EXPECT_EQ(Get("http://" + address + "/again"), "hello /again");
  ASSERT_FALSE(s.Shutdown());
  ASSERT_EQ(served.wait_for(60s), std::future_status::ready);
  EXPECT_FALSE(served.get());
  const std::vector<std::string> events = f.sink.Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), "interrupted"), 0);
}

TEST(ApiServerShape, TheMissingCertificateTextNamesWhatIsMissing) {
  http::ListenerOptions o;
  // The other pointers stay null, which is fine here: the function reads the listener options and
  // the two flag names.
  OptionSet set{.listeners = &o};
  EXPECT_EQ(MissingCertificateText(set),
            "the required flags `--tls-certificate` and `--tls-key` were not specified");
  o.TLSCertificateKey = "k.pem";
  EXPECT_EQ(MissingCertificateText(set), "the required flag `--tls-certificate` was not specified");
  // Assigning resets the values in place, so the pointer held by set stays valid.
  o = {};
  o.TLSCertificate = "c.pem";
  EXPECT_EQ(MissingCertificateText(set), "the required flag `--tls-key` was not specified");
  // With both files named the last text is left, a case Serve does not reach because it asks for
  // the text when at least one is missing.
  o.TLSCertificateKey = "k.pem";
  EXPECT_EQ(MissingCertificateText(set), "no certificate was configured for TLS");
  o = {};
  // The names are given without dashes; the function adds the dashes and the backticks.
  set.tls_certificate_flag = "jsonrpc-tls-certificate";
  set.tls_key_flag = "jsonrpc-tls-key";
  EXPECT_EQ(MissingCertificateText(set),
            "the required flags `--jsonrpc-tls-certificate` and `--jsonrpc-tls-key` were not "
            "specified");
}

TEST(ApiServerShapeDeathTest, HttpsWithoutCertificateEndsTheProcessAfterBinding) {
  // The threadsafe style runs the test binary afresh for the child process instead of continuing
  // from a bare fork, which matters once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Fixture f;
        f.options.EnabledListeners = {"https"};
        f.options.TLSCertificateKey = "key.pem";
        Server& s = f.Make();
        std::ignore = s.Serve(Hello);
      },
      ::testing::ExitedWithCode(1), "the required flag `--tls-certificate` was not specified");
}

TEST(ApiServerShapeDeathTest, AListenerThatCanAcceptNoMoreEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto serveAndBreak = [] {
    Fixture f;
    Server& s = f.Make();
    const auto http = s.HTTPListener().value;
    // Serve needs a thread of its own so that this one can break the socket under it.
    std::jthread serving([&] { std::ignore = s.Serve(Hello); });
    f.sink.WaitFor("serving http://" + http->address);
    testing::BreakListener(http->port);
    // Keeps the child alive while the accept error travels through the engine's callback to the
    // sink, which ends the process.
    std::this_thread::sleep_for(60s);
  };
  // The port is chosen at run time, so the pattern accepts any digits.
  EXPECT_EXIT(serveAndBreak(), ::testing::ExitedWithCode(1),
              "listener failed: accept tcp 127.0.0.1:[0-9]+: Invalid argument");
}

}  // namespace
}  // namespace peldor::pnet::apiserver
