/*
 * Drives a ByteStream over plain TCP against a raw socket on loopback, in one thread. The
 * asynchronous calls only start work: each test then runs the pair's io_context until nothing is
 * pending, and checks what the handlers stored.
 */
#include "base/http/stream/byte_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace peldor::base::http {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// A connected pair over loopback: the client side as a ByteStream, the server side as a socket.
struct Pair {
  // Comes first because the sockets below are built on it and must be destroyed before it.
  asio::io_context io;
  tcp::socket server{io};
  // Connect uses io and accepts into server, so this member must stay below both.
  ByteStream client = Connect();

  ByteStream Connect() {
    // Port 0 lets the system pick a free port, which local_endpoint then reports.
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    ByteStream::TcpStream stream(io);
    // The blocking connect can finish before accept is called, since the listening socket queues
    // the connection; one thread is enough.
    stream.socket().connect(acceptor.local_endpoint());
    acceptor.accept(server);
    return ByteStream::Tcp(std::move(stream));
  }
};

TEST(ByteStream, WritesLongBufferSequencesWholeAndReadsThemBack) {
  Pair p;
  // More buffers than one call takes: the write loop must go on with the rest.
  std::vector<std::string> parts;
  std::vector<asio::const_buffer> buffers;
  std::string expected;
  // 200 buffers at no more than 64 a call take at least four writes: 64, 64, 64 and 8.
  for (int i = 0; i < 200; ++i) parts.push_back("part " + std::to_string(i) + ";");
  // The buffers point into the strings of parts, so they are made once it has stopped growing; a
  // reallocation would leave them dangling.
  for (const std::string& part : parts) {
    buffers.push_back(asio::buffer(part));
    expected += part;
  }
  boost::system::error_code write_ec;
  std::size_t written = 0;
  asio::async_write(p.client, buffers, [&](boost::system::error_code ec, std::size_t n) {
    write_ec = ec;
    written = n;
    // Gives the server its end of file; without it the blocking read below would wait forever.
    p.client.shutdown();
  });
  // Nobody reads yet, so the text must fit the socket buffers for this to return; it is 1690
  // bytes.
  p.io.run();
  EXPECT_FALSE(write_ec);
  EXPECT_EQ(written, expected.size());

  std::string received;
  boost::system::error_code read_ec;
  asio::read(p.server, asio::dynamic_buffer(received), read_ec);
  EXPECT_EQ(read_ec, asio::error::eof);
  EXPECT_EQ(received, expected);
}

TEST(ByteStream, ReadsWhatThePeerSends) {
  Pair p;
  asio::write(p.server, asio::buffer(std::string_view("hello")));
  p.server.shutdown(tcp::socket::shutdown_send);
  std::string received;
  boost::system::error_code read_ec;
  asio::async_read(p.client, asio::dynamic_buffer(received),
                   [&](boost::system::error_code ec, std::size_t) { read_ec = ec; });
  p.io.run();
  EXPECT_EQ(read_ec, asio::error::eof);
  EXPECT_EQ(received, "hello");
}

TEST(ByteStream, PlainStreamHasNoTlsAndItsHandshakeSucceeds) {
  Pair p;
  EXPECT_FALSE(p.client.tls());
  bool done = false;
  // The handler is posted, not called here, so done turns true only inside run.
  p.client.async_handshake(asio::ssl::stream_base::client, [&](boost::system::error_code ec) {
    EXPECT_FALSE(ec);
    done = true;
  });
  p.io.run();
  EXPECT_TRUE(done);
}

TEST(ByteStream, ReadPastItsTimeLimitEndsWithTimeout) {
  Pair p;
  // Set before the read starts, because Beast applies the limit to operations begun after it.
  p.client.expires_after(std::chrono::milliseconds(20));
  char byte = 0;
  boost::system::error_code read_ec;
  p.client.async_read_some(asio::buffer(&byte, 1),
                           [&](boost::system::error_code ec, std::size_t) { read_ec = ec; });
  p.io.run();
  EXPECT_EQ(read_ec, boost::beast::error::timeout);
}

TEST(ByteStream, CancelEndsAReadInFlight) {
  Pair p;
  char byte = 0;
  boost::system::error_code read_ec;
  p.client.async_read_some(asio::buffer(&byte, 1),
                           [&](boost::system::error_code ec, std::size_t) { read_ec = ec; });
  // Posted, so the cancel runs inside the loop while the read is waiting; the peer sends nothing
  // that could end it.
  asio::post(p.io, [&] { p.client.cancel(); });
  p.io.run();
  EXPECT_EQ(read_ec, asio::error::operation_aborted);
}

}  // namespace
}  // namespace peldor::base::http
