/*
 * Keeps a table of certificate thumbprints by host and port, filled by hand, from files or from
 * another table. Set, Get and the file loader pass hosts through HostWithPort, so "h" and "h:443"
 * share an entry. A mutex guards the map.
 */
#include "torvane/dal25/soap/thumbprints.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace peldor::torvane::dal25::soap {
namespace {

// Lines of a thumbprint file are at most this long.
constexpr std::size_t kMaxLine = 64 * 1024;

}  // namespace

std::string HostWithPort(std::string_view host) {
  auto colon = host.rfind(':');
  auto bracket = host.rfind(']');
  // A colon counts as a port separator only after any bracket: "[::1]" becomes "[::1]:443", while
  // "[::1]:8443" stays as it is.
  bool has_port =
      colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
  return has_port ? std::string(host) : std::string(host) + ":443";
}

void Thumbprints::Set(std::string_view host, std::string_view thumbprint) {
  std::string key = HostWithPort(host);
  std::lock_guard lock(hostsMu);
  if (thumbprint.empty()) {
    hosts.erase(key);
  } else {
    hosts[key] = std::string(thumbprint);
  }
}

std::string Thumbprints::Get(std::string_view host) const {
  std::string key = HostWithPort(host);
  std::lock_guard lock(hostsMu);
  auto it = hosts.find(key);
  return it == hosts.end() ? "" : it->second;
}

// Reads a colon-separated list in order and stops at the first error. Entries set before the error
// stay in the table.
base::Error Thumbprints::Load(std::string_view files) {
  if (files.empty()) return {};
  while (true) {
    auto sep = files.find(':');
    if (base::Error err = LoadFile(std::string(files.substr(0, sep)))) return err;
    if (sep == std::string_view::npos) return {};
    files.remove_prefix(sep + 1);
  }
}

base::Error Thumbprints::LoadFile(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "r");
  if (file == nullptr) {
    // A file that does not exist counts as empty.
    if (errno == ENOENT) return {};
    return base::Error::New("open " + name + ": " + std::strerror(errno));
  }
  // Two bytes more than the longest line, for its newline and the terminating zero.
  std::vector<char> buf(kMaxLine + 2);
  base::Error err;
  while (std::fgets(buf.data(), static_cast<int>(buf.size()), file) != nullptr) {
    std::string_view line(buf.data());
    // The last line of a file may lack its newline. Elsewhere a missing newline means that the
    // line did not fit.
    bool complete = line.ends_with('\n') || std::feof(file);
    if (!complete || line.size() > kMaxLine + 1) {
      err = base::Error::New("read " + name + ": bufio.Scanner: token too long");
      break;
    }
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto blank = line.find(' ');
    // A line without a blank is skipped, and one with nothing after the blank removes the host's
    // entry.
    if (blank != std::string_view::npos) Set(line.substr(0, blank), line.substr(blank + 1));
  }
  if (!err && std::ferror(file))
    err = base::Error::New("read " + name + ": " + std::strerror(errno));
  std::fclose(file);
  return err;
}

void Thumbprints::CopyFrom(const Thumbprints& other) {
  std::map<std::string, std::string, std::less<>> copy;
  {
    // The other table's lock is released before this one's is taken, so two tables copying from
    // each other cannot deadlock.
    std::lock_guard lock(other.hostsMu);
    copy = other.hosts;
  }
  std::lock_guard lock(hostsMu);
  for (auto& [host, thumbprint] : copy) hosts[host] = std::move(thumbprint);
}

}  // namespace peldor::torvane::dal25::soap
