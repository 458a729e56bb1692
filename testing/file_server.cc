/*
 * Serves and stores files below a root directory over HTTP. A request enters through the handler
 * into State::Serve, which records it, checks the ticket, maps the path and the datastore name to
 * a file, and passes it on to Get or Put. The handler and the FileServer share one State, so
 * switches flipped by a test act on requests that arrive later. The mutex guards the switches and
 * the record of requests and is not held during file access.
 */
#include "testing/file_server.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <tuple>

namespace peldor::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTicketCookie = "tuvora_cgi_ticket";

// The value of the cookie `name` in the request's Cookie headers, or empty.
std::string CookieValue(const base::http::Header& header, std::string_view name) {
  for (const std::string& line : header.Values("Cookie")) {
    std::string_view rest = line;
    while (!rest.empty()) {
      // Without a further ';' this is npos, and substr then takes the whole rest as the last pair.
      const std::size_t end = rest.find(';');
      std::string_view pair = rest.substr(0, end);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      // The '=' must follow the name directly, so a cookie whose name merely begins with it does
      // not match. The size test comes first to keep the index in range.
      if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
        return std::string(pair.substr(name.size() + 1));
      }
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  return "";
}

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// `s` with "%XX" decoded, and "+" as a blank when `plus` is set.
std::string Unescape(std::string_view s, bool plus) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Needs two hex digits after the '%': "%2F" gives 2 * 16 + 15 = 47, a '/'. A cut-off "%2" or a
    // bad "%zz" is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else if (plus && s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

// The first value of the query parameter `key`; none when it is missing.
std::optional<std::string> QueryValue(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    std::string_view pair = query.substr(0, end);
    const std::size_t eq = pair.find('=');
    // Keys are decoded before they are compared. A key without '=' counts as present with an empty
    // value, unlike a missing key.
    if (Unescape(pair.substr(0, eq), true) == key) {
      return eq == std::string_view::npos ? std::string() : Unescape(pair.substr(eq + 1), true);
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return std::nullopt;
}

void Answer(base::http::ResponseWriter& w, int status, std::string_view text = {}) {
  w.header().Set("Content-Type", "text/plain");
  w.WriteHeader(status);
  if (!text.empty()) std::ignore = w.Write(text);
}

}  // namespace

// Owned jointly by the FileServer and the handlers it gives out. The root is set in the
// constructor, before a handler exists, and is read without the lock.
struct FileServer::State {
  fs::path root;
  mutable std::mutex mu;
  bool require_ticket = false;
  bool omit_length = false;
  bool hide_range_total = false;
  std::vector<FileRequest> requests;

  void Serve(const base::http::Request& r, base::http::ResponseWriter& w);
  void Get(const fs::path& file, const base::http::Request& r, base::http::ResponseWriter& w);
  void Put(const fs::path& file, const base::http::Request& r, base::http::ResponseWriter& w);
};

void FileServer::State::Serve(const base::http::Request& r, base::http::ResponseWriter& w) {
  FileRequest rec{r.method,
                  r.path,
                  r.query,
                  r.header,
                  r.body,
                  r.local_address,
                  CookieValue(r.header, kTicketCookie)};
  bool need_ticket = false;
  {
    std::lock_guard lock(mu);
    // Recorded before any check, so requests answered with 401, 400 or 405 appear in Requests()
    // too.
    requests.push_back(rec);
    need_ticket = require_ticket;
  }
  // Any non-empty ticket value passes; the value itself is not compared.
  if (need_ticket && rec.ticket.empty()) return Answer(w, 401, "no service ticket");
  constexpr std::string_view kPrefix = "/folder/";
  std::optional<std::string> datastore = QueryValue(r.query, "dsName");
  if (!std::string_view(r.path).starts_with(kPrefix) || !datastore || datastore->empty()) {
    return Answer(w, 400, "want /folder/<path>?dsName=<datastore>");
  }
  // "/folder/vm%201/a.txt?dsName=ds1" becomes "ds1/vm 1/a.txt". A '+' in the path stays a plus,
  // since it means a blank in queries only.
  const fs::path relative = fs::path(*datastore) / Unescape(r.path.substr(kPrefix.size()), false);
  for (const fs::path& part : relative) {
    // Runs on the decoded path, so "%2e%2e" is refused like "..". Joining an absolute path would
    // replace the datastore folder, as with "/folder//x"; its root element is caught here.
    if (part == ".." || part.is_absolute()) return Answer(w, 400, "bad path");
  }
  const fs::path file = root / relative;
  if (r.method == "GET" || r.method == "HEAD") return Get(file, r, w);
  if (r.method == "PUT" || r.method == "POST") return Put(file, r, w);
  Answer(w, 405, "method not allowed");
}

void FileServer::State::Get(const fs::path& file, const base::http::Request& r,
                            base::http::ResponseWriter& w) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return Answer(w, 404, "no such file");
  std::ifstream in(file, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string range = r.header.Get("Range");
  bool chunked = false;
  bool hide_total = false;
  {
    // Both switches are copied under one lock, so a change in the middle of a request cannot mix
    // old and new settings in its answer.
    std::lock_guard lock(mu);
    chunked = omit_length;
    hide_total = hide_range_total;
  }
  w.header().Set("Content-Type", "application/octet-stream");
  if (range.empty()) {
    if (chunked) {
      w.WriteHeader(200);
      std::ignore = w.Flush();  // the answer goes chunked, without a length
    } else {
      w.header().Set("Content-Length", std::to_string(data.size()));
      w.WriteHeader(200);
    }
    std::ignore = w.Write(data);
    return;
  }
  // Only the open-ended form "bytes=N-" that resumed reads send.
  constexpr std::string_view kBytes = "bytes=";
  std::size_t from = 0;
  const std::string_view digits =
      range.size() > kBytes.size() ? std::string_view(range).substr(kBytes.size()) : "";
  const char* last = digits.empty() ? nullptr : digits.data() + digits.size() - 1;
  // For "bytes=100-" the digits are "100-", and the parse has to stop exactly at the final '-'.
  // "bytes=100-200" fails since it does not end in '-', and "bytes=-" since it holds no number.
  // The size test also keeps the null `last` from being read.
  if (!range.starts_with(kBytes) || digits.size() < 2 || *last != '-' ||
      std::from_chars(digits.data(), last, from).ptr != last) {
    return Answer(w, 400, "want Range: bytes=N-");
  }
  const std::string size = std::to_string(data.size());
  // An offset equal to the size is refused too, so an empty file has no valid range. This keeps
  // the subtractions below from wrapping around.
  if (from >= data.size()) {
    w.header().Set("Content-Range", "bytes */" + size);
    return Answer(w, 416, "range not satisfiable");
  }
  // For a file of 10 bytes and "bytes=4-" this gives "bytes 4-9/10" with a length of 6; the end
  // position is inclusive.
  w.header().Set("Content-Range", "bytes " + std::to_string(from) + "-" +
                                      std::to_string(data.size() - 1) + "/" +
                                      (hide_total ? std::string("*") : size));
  w.header().Set("Content-Length", std::to_string(data.size() - from));
  w.WriteHeader(206);
  std::ignore = w.Write(std::string_view(data).substr(from));
}

void FileServer::State::Put(const fs::path& file, const base::http::Request& r,
                            base::http::ResponseWriter& w) {
  std::error_code ec;
  if (!fs::is_directory(file.parent_path(), ec)) return Answer(w, 404, "no such folder");
  // Has to be asked before the stream is opened, because opening creates the file and 201 would
  // never be answered.
  const bool existed = fs::exists(file, ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(r.body.data(), static_cast<std::streamsize>(r.body.size()));
  // Closing flushes the buffer, so the check that follows covers a failed open, a failed write and
  // a failed flush alike.
  out.close();
  if (!out) return Answer(w, 500, "cannot write the file");
  Answer(w, existed ? 200 : 201);
}

FileServer::FileServer(std::string root) : state_(std::make_shared<State>()) {
  state_->root = std::move(root);
}

FileServer::~FileServer() = default;

base::Result<int> FileServer::Listen(const FileListenOptions& options) {
  base::http::ServerConfig config;
  config.io_threads = 1;
  config.handler = Handler();
  // Calling Listen again replaces the earlier server, while the recorded requests and switches
  // live on in the shared state.
  server_ = base::http::NewServer(std::move(config));
  base::http::ListenerConfig listener;
  listener.host = options.host;
  listener.port = options.port;
  listener.read_timeout = std::chrono::seconds(60);
  if (options.tls != nullptr) {
    listener.tls = base::http::TlsSettings{options.tls->cert_path, options.tls->key_path, ""};
  }
  auto [bound, err] = server_->Listen(listener);
  if (err) return {0, err};
  // The port actually bound, which matters when the options ask for port 0.
  return {bound.port, {}};
}

base::http::Handler FileServer::Handler() const {
  // Captures the shared state and not `this`, so a handler installed in another server stays valid
  // after the FileServer is gone.
  return [state = state_](const base::Context&, const base::http::Request& r,
                          base::http::ResponseWriter& w) { state->Serve(r, w); };
}

void FileServer::RequireTicket(bool required) {
  std::lock_guard lock(state_->mu);
  state_->require_ticket = required;
}

void FileServer::OmitLength(bool omit) {
  std::lock_guard lock(state_->mu);
  state_->omit_length = omit;
}

void FileServer::HideRangeTotal(bool hide) {
  std::lock_guard lock(state_->mu);
  state_->hide_range_total = hide;
}

std::vector<FileRequest> FileServer::Requests() const {
  // The list is copied under the lock, so the caller's copy does not change as further requests
  // arrive.
  std::lock_guard lock(state_->mu);
  return state_->requests;
}

}  // namespace peldor::testing
