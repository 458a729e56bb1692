#include "base/http/client/client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "base/http/client/multi_loop.h"
#include "base/http/client/thumbprint.h"
#include "base/http/proxy.h"
#include "base/strings/strings.h"

namespace peldor::base::http {
namespace {

long Millis(Duration d) {
  return static_cast<long>(std::chrono::ceil<std::chrono::milliseconds>(d).count());
}

// "host:port" of a URL, the port defaulted from the scheme.
std::pair<std::string, std::string> HostPort(std::string_view url) {
  auto sep = url.find("://");
  std::string scheme(url.substr(0, sep == std::string_view::npos ? 0 : sep));
  std::string_view rest = sep == std::string_view::npos ? url : url.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string host, port;
  if (!rest.empty() && rest.front() == '[') {
    auto close = rest.find(']');
    host = std::string(rest.substr(1, close - 1));
    if (close + 1 < rest.size() && rest[close + 1] == ':') port = rest.substr(close + 2);
  } else if (auto colon = rest.rfind(':'); colon != std::string_view::npos) {
    host = std::string(rest.substr(0, colon));
    port = std::string(rest.substr(colon + 1));
  } else {
    host = std::string(rest);
  }
  if (port.empty()) port = scheme == "https" ? "443" : "80";
  return {host, port};
}

class Pool;

// One request on its way. Created on the caller's thread, then owned by the loop until done.
struct Transfer {
  Pool* pool = nullptr;
  CURLM* multi = nullptr;  // the pool's multi handle it was added to; loop thread only
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string url;
  std::string method;
  std::string body;
  char errbuf[CURL_ERROR_SIZE] = {};

  // TLS, read while a connection is set up: the settings snapshot taken when the request was
  // made and the pin, checked by the verify callback.
  std::shared_ptr<const ClientTlsConfig> tls;
  std::string host;
  std::string peer;  // "host:port" as the thumbprint hook was asked
  std::string pin;
  bool chain_error = false;
  bool leaf_error = false;
  bool pin_mismatch = false;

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

  // Directions libcurl was told to pause (CURLPAUSE_RECV, CURLPAUSE_SEND); loop thread only.
  int paused = 0;

  // Completion, called once on the loop thread.
  std::function<void(Error)> on_done;
  bool finished = false;

  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
  }
};

Error Failure(FailureKind kind, int code, const std::string& text, Error cause = {}) {
  return Error::WithPayload(text, ClientFailure{kind, code, "", ""}, std::move(cause));
}

Error Classify(Transfer& t, CURLcode code) {
  std::string prefix = t.method + " \"" + t.url + "\": ";
  if (t.pin_mismatch) {
    return Error::WithPayload(
        prefix + "the peer's certificate does not have the pinned thumbprint " + t.pin,
        ClientFailure{FailureKind::kThumbprintMismatch, code, t.peer, t.pin});
  }
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return Failure(
        FailureKind::kOther, code,
        prefix + "the response body is larger than " + std::to_string(t.max_body) + " bytes");
  }
  std::string detail = t.errbuf[0] ? t.errbuf : curl_easy_strerror(code);
  while (!detail.empty() && detail.back() == '\n') detail.pop_back();
  std::string text = prefix + detail;
  long os_errno = 0;
  curl_easy_getinfo(t.easy, CURLINFO_OS_ERRNO, &os_errno);
  FailureKind kind = FailureKind::kOther;
  bool asn1 = detail.find("ASN1") != std::string::npos || detail.find("asn1") != std::string::npos;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      kind = FailureKind::kTimeout;
      break;
    case CURLE_SSL_CERTPROBLEM:
      kind = FailureKind::kBadCertificate;
      break;
    case CURLE_COULDNT_CONNECT:
      kind = os_errno == ECONNREFUSED ? FailureKind::kRefused : FailureKind::kNetwork;
      break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
      kind = FailureKind::kNetwork;
      break;
    default:
      kind = asn1 ? FailureKind::kBadCertificate : FailureKind::kOther;
  }
  if (kind == FailureKind::kOther && asn1) kind = FailureKind::kBadCertificate;
  return Failure(kind, code, text);
}

// The verify callback of a pinned peer: the usual checks, then the pin as the last word, but
// never for a certificate outside its validity period.
int VerifyPinned(int preverify_ok, X509_STORE_CTX* store) {
  auto* ssl =
      static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* t = static_cast<Transfer*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  if (t == nullptr) return preverify_ok;
  int depth = X509_STORE_CTX_get_error_depth(store);
  if (depth > 0) {
    if (!preverify_ok) {
      t->chain_error = true;
      X509_STORE_CTX_set_error(store, X509_V_OK);
    }
    return 1;
  }
  X509* leaf = X509_STORE_CTX_get_current_cert(store);
  if (X509_cmp_current_time(X509_get0_notAfter(leaf)) < 0 ||
      X509_cmp_current_time(X509_get0_notBefore(leaf)) > 0) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_HAS_EXPIRED);
    return 0;
  }
  if (!preverify_ok) t->leaf_error = true;
  unsigned char ip[16];
  bool is_ip =
      inet_pton(AF_INET, t->host.c_str(), ip) == 1 || inet_pton(AF_INET6, t->host.c_str(), ip) == 1;
  bool host_ok = is_ip ? X509_check_ip_asc(leaf, t->host.c_str(), 0) == 1
                       : X509_check_host(leaf, t->host.c_str(), t->host.size(), 0, nullptr) == 1;
  if (preverify_ok && !t->chain_error && !t->leaf_error && host_ok) return 1;
  unsigned char* der = nullptr;
  int n = i2d_X509(leaf, &der);
  std::string thumb = n > 0 ? ThumbprintSHA1(std::string_view(reinterpret_cast<char*>(der),
                                                              static_cast<std::size_t>(n)))
                            : "";
  OPENSSL_free(der);
  if (thumb == t->pin) {
    X509_STORE_CTX_set_error(store, X509_V_OK);
    return 1;
  }
  t->pin_mismatch = true;
  if (preverify_ok) X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
  return 0;
}

X509_STORE* StoreFromPem(const std::string& pem) {
  X509_STORE* store = X509_STORE_new();
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);
    X509_free(cert);
  }
  ERR_clear_error();
  BIO_free(bio);
  return store;
}

CURLcode SetUpTls(CURL*, void* ssl_ctx, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  auto* ctx = static_cast<SSL_CTX*>(ssl_ctx);
  if (t->tls->roots == RootsMode::kPem) {
    SSL_CTX_set_cert_store(ctx, StoreFromPem(t->tls->roots_pem));
  } else if (t->tls->roots == RootsMode::kNone) {
    SSL_CTX_set_cert_store(ctx, X509_STORE_new());
  }
  if (!t->pin.empty()) {
    SSL_CTX_set_app_data(ctx, t);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, VerifyPinned);
  }
  return CURLE_OK;
}

size_t OnHeaderLine(char* data, size_t size, size_t n, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    t->header = Header();
    auto sp = line.find(' ');
    t->status =
        sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    t->status_text = sp == std::string_view::npos
                         ? ""
                         : std::string(strings::Trim(line.substr(sp + 1), " \t\r\n"));
    return size * n;
  }
  std::string trimmed = std::string(strings::Trim(line, " \t\r\n"));
  if (trimmed.empty()) {
    bool interim = t->status / 100 == 1;
    bool redirect = (t->status == 301 || t->status == 302 || t->status == 303 || t->status == 307 ||
                     t->status == 308) &&
                    t->header.Has("Location");
    if (!interim && !redirect && !t->header_done) {
      t->header_done = true;
      if (t->on_header) t->on_header();
    }
    return size * n;
  }
  auto colon = trimmed.find(':');
  if (colon != std::string::npos) {
    t->header.Add(
        trimmed.substr(0, colon),
        std::string(strings::Trim(std::string_view(trimmed).substr(colon + 1), " \t\r\n")));
  }
  return size * n;
}

size_t OnBody(char* data, size_t size, size_t n, void* userp);
size_t OnUpload(char* data, size_t size, size_t n, void* userp);

// Pieces of a request body read ahead of the transfer, and the size of each.
constexpr std::size_t kUploadPieces = 4;
constexpr std::size_t kUploadPieceBytes = 64 * 1024;

// Runs `fn` on the loop thread and waits for it.
void RunOnLoop(const std::function<void()>& fn) {
  std::promise<void> ran;
  MultiLoop::Shared().Post([&] {
    fn();
    ran.set_value();
  });
  ran.get_future().wait();
}

class Pool final : public MultiOwner {
 public:
  explicit Pool(const ClientConfig& config) : config_(config) {
    env_ = ProxyEnvironment::Read();
    system_roots_ = SystemRootsEnvironment::Read();
    RunOnLoop([this] { multi_ = NewMulti(); });
  }

  ~Pool() override {
    RunOnLoop([this] {
      auto active = std::move(active_);
      for (auto& [easy, t] : active) {
        curl_multi_remove_handle(t->multi, easy);
        Finish(*t, Failure(FailureKind::kCancelled, 0, "client closed"));
      }
      for (CURLM* multi : retiring_) Cleanup(multi);
      Cleanup(multi_);
    });
  }

  // Caller's thread: a transfer ready to go, or an error for a request that cannot be made.
  Result<std::shared_ptr<Transfer>> Prepare(const Context& ctx, ClientRequest req) {
    auto t = std::make_shared<Transfer>();
    t->pool = this;
    t->url = std::move(req.url);
    t->method = req.method.empty() ? "GET" : std::move(req.method);
    t->body = std::move(req.body);
    t->tls = config_.tls ? config_.tls->Get() : std::make_shared<const ClientTlsConfig>();
    CURL* e = t->easy = curl_easy_init();
    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, config_.max_redirects > 0 ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(config_.max_redirects));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                     Millis(config_.connect_timeout + config_.tls_handshake_timeout));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    long keepalive = std::max(1L, Millis(config_.tcp_keepalive) / 1000);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, keepalive);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, keepalive);
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN,
                     std::max(1L, Millis(config_.idle_conn_timeout) / 1000));

    long timeout = config_.timeout > Duration::zero() ? Millis(config_.timeout) : 0;
    if (auto deadline = ctx.Deadline()) {
      long left = Millis(*deadline - SystemClock().Now());
      if (left <= 0) {
        return {nullptr, Failure(FailureKind::kTimeout, 0,
                                 t->method + " \"" + t->url + "\": context deadline exceeded",
                                 DeadlineExceeded)};
      }
      timeout = timeout == 0 ? left : std::min(timeout, left);
    }
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout);

    // The proxy is always set explicitly, "" for none, so libcurl never reads the environment.
    std::string proxy = config_.proxy_url;
    std::string no_proxy;
    if (proxy.empty() && config_.proxy_from_environment) {
      proxy = env_.ProxyFor(t->url);
      no_proxy = env_.CurlNoProxy();
    }
    curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(e, CURLOPT_NOPROXY, no_proxy.c_str());
    if (!proxy.empty()) curl_easy_setopt(e, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);

    SetUpTransferTls(*t);

    if (config_.cookie_jar) {
      curl_easy_setopt(e, CURLOPT_SHARE, config_.cookie_jar->CurlShare());
      curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");
    }

    // Method and body.
    if (req.body_source != nullptr) {
      t->upload.emplace(kUploadPieces);
      curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(e, CURLOPT_READFUNCTION, OnUpload);
      curl_easy_setopt(e, CURLOPT_READDATA, t.get());
      curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(req.content_length));
      if (t->method != "PUT") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t->method.c_str());
    } else if (t->method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (t->method == "GET" && t->body.empty()) {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
      if (t->method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t->method.c_str());
    }

    bool has_encoding = false;
    std::string cookies;
    for (const auto& [name, value] : req.header.Fields()) {
      if (strings::EqualFold(name, "Cookie")) {
        cookies += cookies.empty() ? value : "; " + value;
        continue;
      }
      has_encoding = has_encoding || strings::EqualFold(name, "Accept-Encoding");
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      t->headers = curl_slist_append(t->headers, line.c_str());
    }
    if (!req.header.Has("Content-Type") && !t->body.empty()) {
      t->headers = curl_slist_append(t->headers, "Content-Type:");
    }
    t->headers = curl_slist_append(t->headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    if (!has_encoding) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip");
    // Given cookies join the jar's in one Cookie field: as a field of their own, libcurl would
    // send the jar's in a second one.
    if (!cookies.empty()) curl_easy_setopt(e, CURLOPT_COOKIE, cookies.c_str());

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    return {t, {}};
  }

  // Caller's thread, before Launch: a streamed response is not limited here.
  void LimitBody(Transfer& t) const {
    if (config_.max_response_bytes <= 0) return;
    t.max_body = config_.max_response_bytes;
    curl_easy_setopt(t.easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(config_.max_response_bytes));
  }

  // Any thread: starts the transfer on the loop, ends it when `ctx` ends.
  DoneCallback Launch(const Context& ctx, std::shared_ptr<Transfer> t) {
    MultiLoop::Shared().Post([this, t] {
      t->multi = multi_;
      ++in_flight_[multi_];
      active_[t->easy] = t;
      curl_multi_add_handle(multi_, t->easy);
      MultiLoop::Shared().Kick(multi_);
    });
    return ctx.OnDone([this, t, ctx] {
      Error cause = ctx.Err();
      MultiLoop::Shared().Post([this, t, cause] {
        if (!Remove(*t)) return;
        bool deadline = cause == DeadlineExceeded;
        Finish(*t, Failure(deadline ? FailureKind::kTimeout : FailureKind::kCancelled, 0,
                           t->method + " \"" + t->url + "\": " + ErrorString(cause), cause));
      });
    });
  }

  // Any thread: later transfers go to a fresh multi handle; the current one, with its cache of
  // idle connections, is cleaned up once the transfers it still carries have ended.
  void CloseIdle() {
    RunOnLoop([this] {
      CURLM* old = multi_;
      multi_ = NewMulti();
      if (in_flight_[old] == 0) {
        Cleanup(old);
      } else {
        retiring_.insert(old);
      }
    });
  }

  void OnDone(CURLMsg* msg) override {
    auto it = active_.find(msg->easy_handle);
    if (it == active_.end()) return;
    std::shared_ptr<Transfer> t = it->second;
    CURLcode code = msg->data.result;
    Remove(*t);
    if (config_.cookie_jar) config_.cookie_jar->AfterTransfer();
    Finish(*t, code == CURLE_OK ? Error() : Classify(*t, code));
  }

  bool ResumePaused() override {
    bool left = false;
    for (auto& [easy, t] : active_) {
      if (t->paused == 0) continue;
      int want = t->paused;
      if ((want & CURLPAUSE_RECV) != 0 &&
          (t->chunks->IsClosed() || t->chunks->Len() < t->chunks->Cap())) {
        want &= ~CURLPAUSE_RECV;
      }
      if ((want & CURLPAUSE_SEND) != 0 && (t->upload->IsClosed() || t->upload->Len() > 0)) {
        want &= ~CURLPAUSE_SEND;
      }
      if (want != t->paused) {
        t->paused = want;
        curl_easy_pause(easy, want);
      }
      left = left || t->paused != 0;
    }
    return left;
  }

  // Loop thread, from a callback: the transfer paused `direction` (CURLPAUSE_RECV or _SEND).
  void Paused(Transfer& t, int direction) {
    t.paused |= direction;
    MultiLoop::Shared().MarkPaused(t.multi);
  }

 private:
  void SetUpTransferTls(Transfer& t) const {
    CURL* e = t.easy;
    const ClientTlsConfig& tls = *t.tls;
    auto [host, port] = HostPort(t.url);
    t.host = host;
    if (tls.insecure_skip_verify) {
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    } else {
      if (config_.thumbprint) {
        bool v6 = host.find(':') != std::string::npos;
        t.peer = (v6 ? "[" + host + "]" : host) + ":" + port;
        t.pin = config_.thumbprint(t.peer);
      }
      // With a pin the host name is checked in the verify callback, which may overrule it.
      curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, t.pin.empty() ? 2L : 0L);
      // A resumed session skips the verify callback: a pinned peer proves itself every time.
      if (!t.pin.empty()) curl_easy_setopt(e, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    }
    if (tls.roots == RootsMode::kSystem) {
      if (!system_roots_.cert_file.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, system_roots_.cert_file.c_str());
      }
      if (!system_roots_.cert_dir.empty()) {
        curl_easy_setopt(e, CURLOPT_CAPATH, system_roots_.cert_dir.c_str());
      }
    }
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, SetUpTls);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &t);
    if (tls.certificate) {
      curl_blob cert{const_cast<char*>(tls.certificate->cert_pem.data()),
                     tls.certificate->cert_pem.size(), CURL_BLOB_COPY};
      curl_blob key{const_cast<char*>(tls.certificate->key_pem.data()),
                    tls.certificate->key_pem.size(), CURL_BLOB_COPY};
      curl_easy_setopt(e, CURLOPT_SSLCERT_BLOB, &cert);
      curl_easy_setopt(e, CURLOPT_SSLCERTTYPE, "PEM");
      curl_easy_setopt(e, CURLOPT_SSLKEY_BLOB, &key);
      curl_easy_setopt(e, CURLOPT_SSLKEYTYPE, "PEM");
    }
  }

  CURLM* NewMulti() {
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(config_.max_idle_conns));
    if (config_.max_conns_per_host > 0) {
      curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS,
                        static_cast<long>(config_.max_conns_per_host));
    }
    MultiLoop::Shared().Attach(multi, this);
    in_flight_[multi] = 0;
    return multi;
  }

  void Cleanup(CURLM* multi) {
    curl_multi_cleanup(multi);
    MultiLoop::Shared().Detach(multi);
    in_flight_.erase(multi);
  }

  // Takes an active transfer off its multi handle; false when it was not active. A retired
  // handle that carries no more transfers is cleaned up on the next turn of the loop, as the
  // loop may still be walking it now.
  bool Remove(Transfer& t) {
    auto it = active_.find(t.easy);
    if (it == active_.end()) return false;
    active_.erase(it);
    curl_multi_remove_handle(t.multi, t.easy);
    if (--in_flight_[t.multi] == 0 && retiring_.contains(t.multi)) {
      MultiLoop::Shared().Post([this, multi = t.multi] {
        if (retiring_.erase(multi) > 0) Cleanup(multi);
      });
    }
    return true;
  }

  static void Finish(Transfer& t, Error err) {
    if (t.finished) return;
    t.finished = true;
    if (t.upload) t.upload->Close();
    if (t.on_done) t.on_done(std::move(err));
  }

  const ClientConfig& config_;
  ProxyEnvironment env_;
  SystemRootsEnvironment system_roots_;
  // Loop thread only: the handle new transfers go to, retired handles still carrying
  // transfers, the transfers in flight on each handle, and every active transfer.
  CURLM* multi_ = nullptr;
  std::unordered_set<CURLM*> retiring_;
  std::unordered_map<CURLM*, int> in_flight_;
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> active_;
};

size_t OnBody(char* data, size_t size, size_t n, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  size_t bytes = size * n;
  if (!t->streaming) {
    if (t->max_body > 0 &&
        t->response_body.size() + bytes > static_cast<std::uint64_t>(t->max_body)) {
      t->too_large = true;
      return 0;
    }
    t->response_body.append(data, bytes);
    return bytes;
  }
  if (!t->header_done) {
    t->header_done = true;
    if (t->on_header) t->on_header();
  }
  if (t->chunks->IsClosed()) return 0;  // the reader gave up: end the transfer
  if (t->chunks->Len() >= t->chunks->Cap() || !t->chunks->TrySend(std::string(data, bytes))) {
    // libcurl hands the same bytes again when the transfer resumes.
    t->pool->Paused(*t, CURLPAUSE_RECV);
    return CURL_WRITEFUNC_PAUSE;
  }
  return bytes;
}

size_t OnUpload(char* data, size_t size, size_t n, void* userp) {
  auto* t = static_cast<Transfer*>(userp);
  size_t room = size * n;
  size_t copied = 0;
  while (copied < room) {
    if (t->upload_offset == t->upload_piece.size()) {
      // Closed is read before the channel is emptied, so a piece sent just before the close is
      // never taken for the end of the body.
      bool closed = t->upload->IsClosed();
      auto next = t->upload->TryRecv();
      if (!next) {
        if (copied > 0) return copied;
        if (!closed) {
          t->pool->Paused(*t, CURLPAUSE_SEND);
          return CURL_READFUNC_PAUSE;
        }
        return t->source_failed ? CURL_READFUNC_ABORT : 0;
      }
      t->upload_piece = std::move(*next);
      t->upload_offset = 0;
      continue;
    }
    size_t take = std::min(room - copied, t->upload_piece.size() - t->upload_offset);
    std::memcpy(data + copied, t->upload_piece.data() + t->upload_offset, take);
    t->upload_offset += take;
    copied += take;
  }
  return copied;
}

// Caller's thread: reads the request body's source into the transfer until the source ends or
// fails, or the transfer ends (then its outcome tells why). Returns the source's failure.
Error FeedBody(const Context& ctx, io::Reader& source, Transfer& t) {
  for (;;) {
    std::string piece(kUploadPieceBytes, '\0');
    auto [n, err] = source.Read(piece);
    if (n > 0) {
      piece.resize(n);
      if (!t.upload->Send(ctx, std::move(piece))) return {};
    }
    if (!err) continue;
    if (!err.Is(io::Eof())) t.source_failed = true;
    t.upload->Close();
    return err.Is(io::Eof()) ? Error() : err;
  }
}

Error SourceError(const Transfer& t, const Error& cause) {
  return Failure(FailureKind::kOther, 0, t.method + " \"" + t.url + "\": " + cause.Text(), cause);
}

class CurlClient final : public Client {
 public:
  explicit CurlClient(ClientConfig config) : config_(std::move(config)), pool_(config_) {}

  Result<ClientResponse> Do(const Context& ctx, ClientRequest request) override {
    if (Error err = ctx.Err()) return {{}, CancelError(request, err)};
    io::Reader* source = request.body_source;
    auto [t, err] = pool_.Prepare(ctx, std::move(request));
    if (err) return {{}, err};
    pool_.LimitBody(*t);
    std::promise<Error> done;
    t->on_done = [&done](Error e) { done.set_value(std::move(e)); };
    DoneCallback watch = pool_.Launch(ctx, t);
    Error source_err = source != nullptr ? FeedBody(ctx, *source, *t) : Error();
    Error result = done.get_future().get();
    watch.Stop();
    if (source_err) return {{}, SourceError(*t, source_err)};
    if (result) return {{}, result};
    ClientResponse res;
    res.status = t->status;
    res.status_text = std::move(t->status_text);
    res.header = std::move(t->header);
    res.body = std::move(t->response_body);
    return {std::move(res), {}};
  }

  Result<StreamedResponse> Stream(const Context& ctx, ClientRequest request) override {
    auto fail = [](Error e) {
      Result<StreamedResponse> r;
      r.err = std::move(e);
      return r;
    };
    if (Error err = ctx.Err()) return fail(CancelError(request, err));
    io::Reader* source = request.body_source;
    auto [t, err] = pool_.Prepare(ctx, std::move(request));
    if (err) return fail(err);
    StreamedResponse res;
    res.body = Chan<std::string>(std::max<std::size_t>(1, config_.stream_buffer));
    t->streaming = true;
    t->chunks = res.body;
    auto header = std::make_shared<std::promise<Error>>();
    t->on_header = [header] { header->set_value(Error()); };
    Chan<std::string> body = res.body;
    Chan<Error> end = res.end;
    // The context watch outlives this call, until the transfer ends.
    struct Watch {
      std::mutex mu;
      DoneCallback callback;
      bool ended = false;
    };
    auto watch = std::make_shared<Watch>();
    t->on_done = [header, body, end, watch, tp = t.get()](Error e) {
      if (!tp->header_done) {
        tp->header_done = true;
        header->set_value(e);
      }
      end.TrySend(e);
      body.Close();
      std::lock_guard lock(watch->mu);
      watch->ended = true;
      watch->callback.Stop();
    };
    DoneCallback callback = pool_.Launch(ctx, t);
    {
      std::lock_guard lock(watch->mu);
      if (watch->ended) {
        callback.Stop();
      } else {
        watch->callback = callback;
      }
    }
    Error source_err = source != nullptr ? FeedBody(ctx, *source, *t) : Error();
    Error header_err = header->get_future().get();
    if (source_err) return fail(SourceError(*t, source_err));
    if (header_err) return fail(header_err);
    res.status = t->status;
    res.status_text = t->status_text;
    res.header = t->header;
    return {std::move(res), {}};
  }

  void CloseIdleConnections() override { pool_.CloseIdle(); }

  const ClientConfig& Config() const override { return config_; }

 private:
  static Error CancelError(const ClientRequest& request, const Error& cause) {
    bool deadline = cause == DeadlineExceeded;
    return Failure(deadline ? FailureKind::kTimeout : FailureKind::kCancelled, 0,
                   (request.method.empty() ? "GET" : request.method) + " \"" + request.url +
                       "\": " + ErrorString(cause),
                   cause);
  }

  ClientConfig config_;
  Pool pool_;
};

}  // namespace

FailureKind KindOf(const Error& err) {
  const ClientFailure* f = err.As<ClientFailure>();
  return f ? f->kind : FailureKind::kOther;
}

std::unique_ptr<Client> NewClient(ClientConfig config) {
  return std::make_unique<CurlClient>(std::move(config));
}

}  // namespace peldor::base::http
