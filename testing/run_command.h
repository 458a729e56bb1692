// For tests that probe a server the way an operator would, with a command-line tool (the openssl
// TLS client): runs a shell command and keeps what it printed.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace peldor::testing {

// What a shell command printed on its standard output and its exit status (-1 when it did not
// exit).
struct CommandOutput {
  std::string out;
  int status = -1;
};

inline CommandOutput RunCommand(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  CommandOutput result;
  if (pipe == nullptr) return result;
  std::array<char, 4096> chunk{};
  while (size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) {
    result.out.append(chunk.data(), n);
  }
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Sends `request` (a whole HTTP request, written as printf(1) reads it: "\\r\\n" for a line
// end) to the loopback TLS port with "openssl s_client" and `clientOptions`, and waits for the
// server to close; what s_client printed, standard error included, and its status. A handshake
// that the server refuses shows no answer.
inline CommandOutput OverTls(int port, const std::string& request,
                             const std::string& clientOptions = "") {
  return RunCommand("printf '" + request + "' | openssl s_client -connect 127.0.0.1:" +
                    std::to_string(port) + " -ign_eof " + clientOptions + " 2>&1");
}

}  // namespace peldor::testing
