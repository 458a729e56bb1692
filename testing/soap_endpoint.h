// A stand-in web-services endpoint of the management server for tests of the SOAP client: it
// listens on loopback (plain or TLS), records every request (file transfers included, at any
// path), reads its envelope with libxml2
// (never with the client's own codec, so a fault of the codec cannot hide behind a matching
// one) and answers from text templates.
//
// Safe to query and to change its answer from any thread while it serves.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/http/header.h"
#include "base/http/server/server.h"
#include "testing/tls_ca.h"

namespace peldor::testing {

struct SoapRequest {
  std::string method;
  std::string path;
  std::string query;
  base::http::Header header;
  std::string body;
  // The client's connection ("ip:port").
  std::string remote_address;
  // Whether the client presented a certificate (TLS with client_ca_file only).
  bool client_certificate = false;

  // What libxml2 read from the body; `parsed` is false when the body is not well-formed XML.
  bool parsed = false;
  std::string root;  // the root element's local name and namespace
  std::string root_ns;
  // The children of the envelope's Header: local name and text, in order.
  std::vector<std::pair<std::string, std::string>> header_entries;
  bool has_header = false;
  // The first child of the envelope's Body: the method's element.
  std::string operation;
  std::string operation_ns;
};

struct SoapReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The body without a length, in chunked encoding.
  bool chunked = false;
  // Closes the connection without any answer, as a server that went away.
  bool drop = false;
};

using SoapResponder = std::function<SoapReply(const SoapRequest&)>;

struct SoapEndpointOptions {
  // TLS with this certificate; plain HTTP when null.
  const IssuedCert* tls = nullptr;
  // A loopback address to listen on.
  std::string host = "127.0.0.1";
  // With TLS: refuse clients without a certificate from the authority in this PEM file.
  std::string client_ca_file{};
};

class SoapEndpoint {
 public:
  explicit SoapEndpoint(SoapEndpointOptions options = {});
  ~SoapEndpoint();
  SoapEndpoint(const SoapEndpoint&) = delete;
  SoapEndpoint& operator=(const SoapEndpoint&) = delete;

  int Port() const;
  // "https://127.0.0.1:<port>/sdk" (or http).
  std::string Url(std::string_view path = "/sdk") const;

  // Answers later requests with `responder`; until set, every request gets an empty
  // response element ("<PingResponse xmlns=\"urn:dal25\"/>").
  void Answer(SoapResponder responder);
  // Answers every later request with `reply`.
  void AnswerWith(SoapReply reply);
  std::vector<SoapRequest> Requests() const;
  // Hands every later request whose path begins with `prefix` to `handler` as it came (it is
  // still recorded), for the server's other services such as its file address.
  void Pass(std::string prefix, base::http::Handler handler);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A reply envelope as the server writes it (prefixed namespaces, XML declaration) holding
// `body_xml` in its Body.
std::string ResponseEnvelope(std::string_view body_xml);
// A reply envelope holding a fault; `detail_xml` goes into the fault's detail element.
std::string FaultEnvelope(std::string_view code, std::string_view text,
                          std::string_view detail_xml);

}  // namespace peldor::testing
