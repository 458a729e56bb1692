// A stand-in for the file address of the management server and of its hosts,
// "/folder/<path>?dcPath=<datacenter>&dsName=<datastore>", over a test directory that holds one
// folder per datastore: the file "<path>" of the datastore "ds1" is "<root>/ds1/<path>".
//
// GET and HEAD answer the file (200 with its length; "Range: bytes=N-" gives 206 with
// "Content-Range", or 416 when N lies past the end); PUT and POST (streamed uploads) write the
// body into the file (201 when it is new, 200 when it was replaced; its folder must exist). A
// missing file or folder gives 404, a request without "dsName" or with a ".." element 400.
// When a test asks for it, answers go without "Content-Length" (chunked), "Content-Range" gives
// "*" as the total, and a request without the cookie "tuvora_cgi_ticket" gets 401. Every
// request is recorded.
//
// The same files can be served by a listener of its own (Listen, TLS with a certificate of the
// test's choice, on any loopback address and port) and behind another server's route (Handler).
// Safe to query and to change from any thread while it serves.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/http/header.h"
#include "base/http/server/server.h"
#include "testing/tls_ca.h"

namespace peldor::testing {

struct FileRequest {
  std::string method;
  std::string path;
  std::string query;
  base::http::Header header;
  std::string body;
  // Where the client connected to ("ip:port").
  std::string local_address;
  // The value of the cookie "tuvora_cgi_ticket", or empty.
  std::string ticket;
};

struct FileListenOptions {
  // TLS with this certificate, which must outlive the server; plain HTTP when null.
  const IssuedCert* tls = nullptr;
  std::string host = "127.0.0.1";
  // 0 lets the system pick.
  int port = 0;
};

class FileServer {
 public:
  explicit FileServer(std::string root);
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  // Starts a listener of its own; the port it listens on, or the failure to listen.
  base::Result<int> Listen(const FileListenOptions& options);
  // Serves the files for another server (each request is recorded here too).
  base::http::Handler Handler() const;

  // Whether a request needs the cookie "tuvora_cgi_ticket".
  void RequireTicket(bool required);
  // Whether a whole file's answer leaves out "Content-Length" and goes chunked.
  void OmitLength(bool omit);
  // Whether "Content-Range" gives "*" instead of the file's size.
  void HideRangeTotal(bool hide);
  std::vector<FileRequest> Requests() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::unique_ptr<base::http::Server> server_;
};

}  // namespace peldor::testing
