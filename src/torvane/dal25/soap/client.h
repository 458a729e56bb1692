// The transport of the management web-services client: a Client talks to one web-services
// endpoint of the management server over HTTPS (or HTTP). It holds the TLS trust (verification
// on or off, root certificates, accepted thumbprints per host, a client certificate), a cookie
// jar that keeps the server's session cookie, and the SOAP namespace and version of the
// endpoint's API. RoundTrip turns a typed body record into a SOAP 1.1 request and the reply
// into the typed response or an error; Do sends any web request with the same connections,
// trust and cookies. The client never repeats a call.
//
// Threads: many calls may run at once on one client. The thumbprint table may change while
// calls run (it is read only while a connection is set up). The public settings (Namespace,
// Version, Types, UserAgent) and the TLS trust are set while the client is being prepared;
// changing them while calls run is not supported. A client derived with NewServiceClient shares
// the TLS trust (roots, client certificate, verification flag) with its parent.
//
// Request and reply bodies carry passwords and session cookies: nothing here logs them, and
// MarshalJSON's text holds the session cookie.
#pragma once

#include <boost/url/url.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock/clock.h"
#include "base/errors/error.h"
#include "base/http/client/client.h"
#include "base/http/client/thumbprint.h"
#include "base/sync/context.h"
#include "torvane/dal25/soap/envelope.h"
#include "torvane/dal25/soap/thumbprints.h"
#include "torvane/dal25/soap/transfer.h"
#include "torvane/dal25/xml/decoder.h"

namespace peldor::torvane::dal25::soap {

// The name of the server's session cookie.
inline constexpr std::string_view SessionCookieName = "tuvora_soap_session";

// Sends a request body record and fills the response body record; the Client, and the
// wrappers that add re-login or keep-alive around one, implement it.
class RoundTripper {
 public:
  virtual ~RoundTripper() = default;
  virtual base::Error RoundTrip(const base::Context& ctx, HasFault& req, HasFault& res) = 0;
};

struct ClientOptions {
  // Bytes of a reply body that RoundTrip and Do accept; a larger reply fails the call.
  std::int64_t MaxReplyBytes = std::int64_t{256} << 20;
  // The virtual "host:port" of the server's web-services tunnel (Tunnel).
  std::string TunnelHost = "sdkTunnel:8089";
  // Reads the environment variables TORVANE_INSECURE_COOKIES and TORVANE_TUNNEL_PROXY_PORT;
  // the process environment when empty.
  std::function<std::string(const char* name)> Getenv{};
  // The time of progress reports and their rate; the system clock when null. It must outlive
  // the client.
  base::Clock* Clock = nullptr;
  // Adjusts the settings of the HTTP transport (connection limits, idle connections, time-outs,
  // TCP keep-alive) before it is built. The TLS trust, thumbprints, cookie jar, proxy and reply
  // cap stay the client's own.
  std::function<void(base::http::ClientConfig&)> Transport{};
};

// Handles the reply of Do; its result is Do's.
using ResponseHandler = std::function<base::Error(base::http::ClientResponse& reply)>;

using base::http::ThumbprintSHA1;

class Client;

// A client for the endpoint `u`; `insecure` turns certificate verification off.
std::shared_ptr<Client> NewClient(boost::urls::url u, bool insecure, ClientOptions options = {});

class Client final : public RoundTripper {
 public:
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The API's namespace ("urn:dal25") and version ("7.0"), for the SOAPAction header.
  std::string Namespace;
  std::string Version;
  // The type lookup of the reply decoder (type attributes); the dal25 registry by default.
  xml::TypeFunc Types;
  // Sent as User-Agent when not empty.
  std::string UserAgent;

  // A client for another endpoint of the same server: `path` (a URL, usually only a path) takes
  // this client's scheme and host when it has no host, and this client's query; its namespace
  // is "urn:" + `ns`. It shares this client's TLS trust, copies its thumbprints, carries the
  // session cookie in every SOAP header, and looks a type up here first, then as "ns:name".
  // Fails with `url.Parse("<path>"): ...` when the path does not parse.
  base::Result<std::shared_ptr<Client>> NewServiceClient(std::string_view path,
                                                         std::string_view ns) const;

  // Trusts only the authorities in the PEM files (separated by ":"); none at all for "". A file
  // that cannot be read, or holds no certificate (errInvalidCACertificate), leaves the roots
  // as they were.
  base::Error SetRootCAs(std::string_view files);
  void SetThumbprint(std::string_view host, std::string_view thumbprint);
  std::string Thumbprint(std::string_view host) const;
  base::Error LoadThumbprints(std::string_view files);
  std::optional<base::http::ClientCertificate> Certificate() const;
  void SetCertificate(base::http::ClientCertificate certificate);

  // A client that reaches this endpoint through the server's web-services tunnel: an HTTP
  // proxy on the server's host (port from the URL query's TORVANE_TUNNEL_PROXY_PORT, else the
  // environment's, else 80) to the tunnel's virtual host. Same namespace and version.
  std::shared_ptr<Client> Tunnel() const;

  // The endpoint URL, without user information.
  boost::urls::url URL() const { return u_; }
  // Parses a URL; a host "*" becomes this client's host and port.
  base::Result<boost::urls::url> ParseURL(std::string_view text) const;

  std::shared_ptr<base::http::Client> DefaultTransport() const { return web_; }
  // The cookie jar of every request of this client; it holds the session cookie.
  std::shared_ptr<base::http::CookieJar> Jar() const { return jar_; }
  void CloseIdleConnections() { web_->CloseIdleConnections(); }

  // The saved form: the jar's cookies for the endpoint, the URL, the insecure flag and the
  // version. Holds the session cookie: never log it.
  base::Result<std::string> MarshalJSON() const;
  // A fresh client from a saved form.
  static base::Result<std::shared_ptr<Client>> UnmarshalJSON(std::string_view data,
                                                             ClientOptions options = {});

  base::Error RoundTrip(const base::Context& ctx, HasFault& req, HasFault& res) override;

  // Sends `request` with this client's connections, trust and cookies and hands the reply to
  // `handler`. A transport failure (connection, TLS, thumbprint, cancellation) is returned.
  base::Error Do(const base::Context& ctx, base::http::ClientRequest request,
                 const ResponseHandler& handler);

  // File transfers, sent with this client's connections, trust and cookie jar but not through
  // Do: no User-Agent and no cookie fix-up. With `Progress` set, the data is read through a
  // progress reader (progress/reader.h) whose reports may hold the call up until taken.

  // Sends `f` as the body; status 200 or 201 is success, any other fails with the status line
  // ("202 Accepted"). `f` is read while the body is sent, never held whole.
  base::Error Upload(const base::Context& ctx, base::io::Reader& f, const boost::urls::url& u,
                     const soap::Upload& param);
  // Uploads the file `file`, with DefaultUpload when `param` is null; the file's size becomes
  // the content length (also in `*param`).
  base::Error UploadFile(const base::Context& ctx, std::string_view file, const boost::urls::url& u,
                         soap::Upload* param);
  // The reply to a request without a body, whatever its status, with its body to read.
  base::Result<base::http::StreamedResponse> DownloadRequest(const base::Context& ctx,
                                                             const boost::urls::url& u,
                                                             const soap::Download& param);
  // The body of a 200 reply and its length; another status fails with
  // "download(<url>): <status line>".
  base::Result<DownloadBody> Download(const base::Context& ctx, const boost::urls::url& u,
                                      const soap::Download& param);
  // Downloads into the file `file`, with DefaultDownload when `param` is null (WriteFile).
  base::Error DownloadFile(const base::Context& ctx, std::string_view file,
                           const boost::urls::url& u, const soap::Download* param);
  // Copies `src` into the file `file`, created or truncated with the bits 0666 less the
  // process's mask; with `w`, each piece goes to `w` first, then to the file. The first failure
  // of a read or a write ends the copy. `size` is the expected total for the reports to `s`.
  base::Error WriteFile(const base::Context& ctx, std::string_view file, base::io::Reader& src,
                        std::int64_t size, std::shared_ptr<progress::Sinker> s,
                        base::io::Writer* w);

 private:
  friend std::shared_ptr<Client> NewClient(boost::urls::url u, bool insecure,
                                           ClientOptions options);

  Client(boost::urls::url u, bool insecure, ClientOptions options,
         std::shared_ptr<base::http::ClientTls> tls, std::string proxy_url);
  std::shared_ptr<Client> Derive(boost::urls::url u, std::string_view ns,
                                 std::string proxy_url) const;
  std::string Getenv(const char* name) const;
  base::Clock& ProgressClock() const {
    return options_.Clock != nullptr ? *options_.Clock : base::SystemClock();
  }
  void StoreInsecureCookies(const base::http::Header& reply_header);

  ClientOptions options_;
  boost::urls::url u_;
  bool k_ = false;
  std::shared_ptr<base::http::ClientTls> tls_;
  std::shared_ptr<Thumbprints> hosts_;
  std::shared_ptr<base::http::CookieJar> jar_;
  std::shared_ptr<base::http::Client> web_;
  std::string cookie_;
  bool insecureCookies_ = false;
};

}  // namespace peldor::torvane::dal25::soap
