// One libcurl transfer of the HTTP client, and the callbacks libcurl calls while it runs.
// Internal to the client: the pool prepares and drives transfers, the client waits on them.
#pragma once

#include <curl/curl.h>
#include <openssl/x509.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/client/chain_check.h"
#include "base/http/client/client.h"
#include "base/http/client/client_tls.h"
#include "base/http/header.h"
#include "base/io/io.h"
#include "base/sync/chan.h"

namespace peldor::base::http::transfer {

// Pieces of a request body read ahead of the transfer, and the size of each.
constexpr std::size_t kUploadPieces = 4;
constexpr std::size_t kUploadPieceBytes = 64 * 1024;

// One request on its way. Created on the caller's thread, then owned by the loop until done.
struct Transfer {
  CURLM* multi = nullptr;  // the pool's multi handle it was added to; loop thread only
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  // The current hop's URL (the request's own until a redirect is followed).
  std::string url;
  std::string method;  // the request's, named in errors whichever hop fails
  std::string body;
  // Given cookies, sent in one Cookie field with the jar's.
  std::string cookies;
  char errbuf[CURL_ERROR_SIZE] = {};

  // TLS, read while a connection is set up: the settings snapshot taken when the request was
  // made and the store of the authorities it trusts (shared by the client's connections).
  std::shared_ptr<const ClientTlsConfig> tls;
  std::shared_ptr<X509_STORE> trust;
  // The client's thumbprint hook when a pin may rescue a handshake (verification on), else
  // null. Its connections' names are then checked here, each against its hop's `host`, every
  // failure noted in `chain`. When they are all an untrusted authority or a name that does not
  // match and a pin is stored for the hop's `peer`, the hop starts again with
  // `second_handshake`: verification off, no client certificate, and the leaf's thumbprint
  // compared with the pin. The hop's request was not sent, so no host receives it twice.
  const std::function<std::string(std::string_view)>* thumbprint = nullptr;
  std::string host;
  std::string peer;  // "host:port" as the thumbprint hook was asked
  std::string pin;
  ChainCheck chain;
  bool second_handshake = false;
  bool pin_mismatch = false;

  // Redirects, followed here hop by hop rather than by libcurl, so that each hop's connection
  // is set up for its own host. `next_url` is set while the answer is one to follow (its body is
  // not kept); `origin` is the first URL's, kept once the first redirect is followed; `now_get`
  // once a redirect turned the request into a GET without body.
  int max_redirects = 0;
  int redirects = 0;
  std::string next_url;
  std::string origin;
  bool now_get = false;
  // The header fields for hops outside `origin`, made when the first such hop needs them.
  curl_slist* foreign_headers = nullptr;
  // Ends every hop: the request's time-out or its context's deadline, whichever comes first.
  std::optional<Time> deadline;
  // Why the transfer cannot go on, when the reason is its own (a redirect it cannot follow).
  std::string failure;

  // A body read from a source: the caller's thread reads it into `upload`, the read callback
  // takes the pieces. `source_failed` makes the callback abort instead of ending the body.
  std::optional<Chan<std::string>> upload;
  std::string upload_piece;
  std::size_t upload_offset = 0;
  std::atomic<bool> source_failed = false;

  // The answer.
  int status = 0;
  std::string status_text;
  Header header;
  std::string response_body;
  std::int64_t max_body = 0;
  bool too_large = false;
  bool header_done = false;

  // Streaming: pieces go to `chunks`; `on_header` fires once when the final header is in.
  bool streaming = false;
  std::optional<Chan<std::string>> chunks;
  std::function<void()> on_header;

  // The "host:port" whose connections it counts among those kept open after their transfers;
  // empty when its connection closes after it or nothing is counted. Loop thread only.
  std::string keeps_for;

  // Directions libcurl was told to pause (CURLPAUSE_RECV, CURLPAUSE_SEND); loop thread only.
  int paused = 0;

  // Completion, called once on the loop thread.
  std::function<void(Error)> on_done;
  bool finished = false;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    curl_slist_free_all(foreign_headers);
  }

  // Loop thread, from a callback: libcurl was told to pause `direction`; the loop resumes it.
  void Pause(int direction);

  // `method "url": ` as every error of this transfer starts, with the URL of the hop that failed.
  std::string Prefix() const { return method + " \"" + url + "\": "; }
};

Error Failure(FailureKind kind, int code, const std::string& text, Error cause = {});
// The error of a transfer libcurl ended with `code`.
Error Classify(Transfer& t, CURLcode code);
// The error of a transfer whose body source failed with `cause`.
Error SourceError(const Transfer& t, const Error& cause);

// Verification, roots and client certificate of a transfer, from its settings snapshot and the
// client's thumbprint hook (which must outlive the transfer).
void SetUpTls(Transfer& t, const std::function<std::string(std::string_view)>& thumbprint);
// Before each hop: its connections are checked against its host, from the first handshake on.
void StartHopTls(Transfer& t);
// Loop thread: true when the hop failed in its first handshake in a way a pin may overrule (an
// untrusted authority or a name that does not match) and a pin is stored for the hop's peer: the
// hop is then to run again, its second handshake comparing the pin. Sets it up for that.
bool PrepareSecondHandshake(Transfer& t);

// The host and port of a URL, the port defaulted from the scheme.
std::pair<std::string, std::string> HostPort(std::string_view url);

// libcurl's callbacks, with the transfer as their user pointer.
size_t OnHeaderLine(char* data, size_t size, size_t n, void* userp);
size_t OnBody(char* data, size_t size, size_t n, void* userp);
size_t OnUpload(char* data, size_t size, size_t n, void* userp);

// Caller's thread: reads the request body's source into the transfer until the source ends or
// fails, or the transfer ends (then its outcome tells why). Returns the source's failure.
Error FeedBody(const Context& ctx, io::Reader& source, Transfer& t);

}  // namespace peldor::base::http::transfer
