// Writing an answer to a TCP connection straight from the thread that made it (a handler's pool
// thread), without handing the bytes to the connection's I/O thread, which meanwhile only reads
// from the socket. Internal to the engine.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

#include "base/asio/asio.h"
#include "base/errors/error.h"

namespace peldor::base::http::engine {

// Writes all of `data` (its pieces in order) to the non-blocking socket `fd`, waiting for room
// while the socket is full, until `deadline` when one is set. Fails when the connection is gone
// or the deadline passed; what was written of the answer then is unknown.
Error WriteAll(int fd, std::span<const boost::asio::const_buffer> data,
               std::optional<std::chrono::steady_clock::time_point> deadline);

// Writes what `fd` takes of `data` at once, without waiting; the number of bytes written (0 when
// the socket is full or in error: the caller then writes the rest the usual way, which reports
// the error).
std::size_t WriteNow(int fd, std::span<const boost::asio::const_buffer> data);

}  // namespace peldor::base::http::engine
