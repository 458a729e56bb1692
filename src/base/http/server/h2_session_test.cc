// One HTTP/2 session of the server engine driven step by step, over a socket pair whose server end
// holds little before its writes wait: the test knows what the session has done between its
// steps, and when its socket writes are held up.
#include "base/http/server/h2_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nghttp2/nghttp2.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "testing/h2_client.h"

namespace peldor::base::http::engine {
namespace {

using testing::H2Wire;

// A request's HEADERS frame, ending its stream: GET https://localhost`path`, in HPACK without its
// dynamic table, so frames may be made in any order.
std::string Get(std::int32_t stream, const std::string& path) {
  std::string block = "\x82\x87";  // :method GET, :scheme https
  block += "\x01\x09localhost";    // :authority, a literal not indexed
  block += '\x04';                 // :path, likewise
  block += static_cast<char>(path.size());
  block += path;
  return H2Wire::Encode(NGHTTP2_HEADERS, NGHTTP2_FLAG_END_HEADERS | NGHTTP2_FLAG_END_STREAM, stream,
                        block);
}

// The frames of `bytes`, whole ones only.
std::vector<H2Wire::Frame> Frames(std::string_view bytes) {
  std::vector<H2Wire::Frame> frames;
  while (std::optional<H2Wire::Frame> frame = H2Wire::TakeFrame(bytes)) {
    frames.push_back(std::move(*frame));
  }
  return frames;
}

class H2SessionTest : public ::testing::Test {
 protected:
  // Starts a session whose handlers never block and answer `answer(path)`.
  void Start(std::function<std::string(const std::string&)> answer) {
    ServerConfig config;
    config.handler_may_block = false;
    config.handler = [this, answer = std::move(answer)](const Context&, const Request& r,
                                                        ResponseWriter& w) {
      ran_.insert(r.path);
      std::ignore = w.Write(answer(r.path));
    };
    core_ = std::make_unique<ServerCore>(std::move(config));
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    client_ = fds[1];
    ASSERT_EQ(::fcntl(client_, F_SETFL, O_NONBLOCK), 0);
    // The server's writes wait once a few kilobytes are on their way.
    const int small = 4096;
    ASSERT_EQ(::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    asio::local::stream_protocol::socket socket(io_);
    socket.assign(asio::local::stream_protocol(), fds[0]);
    stream_ = std::make_unique<ByteStream>(ByteStream::Unix(
        ByteStream::UnixStream(asio::local::stream_protocol::socket(std::move(socket)))));
    connection_.remote_address = "@";
    session_ =
        std::make_shared<H2Session>(*core_, listener_, *stream_, io_.get_executor(), connection_);
    asio::co_spawn(io_, session_->Run(), [this](std::exception_ptr) { ended_ = true; });
    Settle();
  }

  ~H2SessionTest() override {
    if (client_ >= 0) ::close(client_);
    session_.reset();
    io_.run();
  }

  // Runs the session until it waits for its socket: for bytes to come, or room to write.
  void Settle() {
    while (io_.poll() > 0) {
    }
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    Settle();
  }

  // Takes what the server sends until the session has ended (or a generous while has passed:
  // the test then fails on what it lacks).
  std::string ReadUntilEnd() {
    std::string in;
    char buf[16384];
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ended_ && std::chrono::steady_clock::now() < limit) {
      for (ssize_t n; (n = ::recv(client_, buf, sizeof buf, 0)) > 0;) {
        in.append(buf, static_cast<std::size_t>(n));
      }
      io_.run_one_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended_);
    for (ssize_t n; (n = ::recv(client_, buf, sizeof buf, 0)) > 0;) {
      in.append(buf, static_cast<std::size_t>(n));
    }
    return in;
  }

  asio::io_context io_;
  std::unique_ptr<ServerCore> core_;
  ListenerConfig listener_;
  Request connection_;
  std::unique_ptr<ByteStream> stream_;
  std::shared_ptr<H2Session> session_;
  int client_ = -1;
  bool ended_ = false;
  std::set<std::string> ran_;
};

TEST_F(H2SessionTest, StreamsThatComeAfterAGracefulStopIsDecidedAreRefusedUnrun) {
  const std::string big(1 << 20, 'x');
  Start([&](const std::string& path) { return path == "/1" ? big : std::string("ok"); });
  // The client opens its windows wide and reads nothing for now: the big answer's writes wait.
  Send(H2Wire::Preface() + H2Wire::Settings({{NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, 0x7fffffff}}) +
       H2Wire::WindowUpdate(0, 0x7fffffff - 65535) + Get(1, "/1"));
  ASSERT_TRUE(ran_.contains("/1"));
  // The stop's GOAWAY waits behind them, and the next streams come before it has gone.
  session_->Stop(false);
  Settle();
  Send(Get(3, "/3") + Get(5, "/5"));
  const std::vector<H2Wire::Frame> frames = Frames(ReadUntilEnd());

  std::optional<std::pair<std::int32_t, std::uint32_t>> goaway;
  std::size_t body = 0;
  bool ended = false;
  std::set<std::int32_t> answered;
  for (const H2Wire::Frame& frame : frames) {
    if (frame.type == NGHTTP2_GOAWAY) goaway = H2Wire::GoAwayOf(frame);
    if (frame.type == NGHTTP2_HEADERS) answered.insert(frame.stream);
    if (frame.type == NGHTTP2_DATA && frame.stream == 1) {
      body += frame.payload.size();
      ended = (frame.flags & NGHTTP2_FLAG_END_STREAM) != 0;
    }
  }
  ASSERT_TRUE(goaway);
  EXPECT_EQ(goaway->first, 1);
  EXPECT_EQ(goaway->second, static_cast<std::uint32_t>(NGHTTP2_NO_ERROR));
  EXPECT_EQ(body, big.size());
  EXPECT_TRUE(ended);
  // Streams 3 and 5 are above the GOAWAY's last stream: the client may send them again.
  EXPECT_EQ(answered, std::set<std::int32_t>{1});
  EXPECT_EQ(ran_, std::set<std::string>{"/1"});
}

}  // namespace
}  // namespace peldor::base::http::engine
