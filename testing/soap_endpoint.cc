/*
 * Runs an HTTP server whose handler turns each request into a SoapRequest, parses its envelope,
 * records it, and then either hands it to a matching pass handler or writes the responder's reply.
 * The test's thread and the server's threads meet in State, where one mutex guards the recorded
 * requests, the responder and the passes. The handler copies what it needs under that lock and
 * calls it after unlocking. The envelope functions at the end build reply bodies from text and can
 * be used without an endpoint.
 */
#include "testing/soap_endpoint.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <mutex>
#include <tuple>

#include "base/http/server/server.h"

namespace peldor::testing {
namespace {

std::string Text(const xmlChar* s) { return s == nullptr ? "" : reinterpret_cast<const char*>(s); }

std::string Namespace(const xmlNode* n) { return n->ns == nullptr ? "" : Text(n->ns->href); }

// Joins the text of the node and all its descendants. libxml2 returns a buffer the caller owns,
// hence the copy and the xmlFree.
std::string Content(xmlNode* n) {
  xmlChar* content = xmlNodeGetContent(n);
  std::string out = Text(content);
  xmlFree(content);
  return out;
}

// Starts at `n` itself and walks its siblings, skipping the whitespace text and comments that
// libxml2 keeps between elements; null when no element is left.
const xmlNode* FirstElement(const xmlNode* n) {
  for (; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE) return n;
  }
  return nullptr;
}

// Fills the parsed fields of `req` from its body. An empty or malformed body leaves them at their
// defaults, and the request is still recorded and answered.
void ReadEnvelope(SoapRequest& req) {
  xmlDoc* doc = xmlReadMemory(req.body.data(), static_cast<int>(req.body.size()), "request.xml",
                              nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return;
  req.parsed = true;
  const xmlNode* root = xmlDocGetRootElement(doc);
  req.root = Text(root->name);
  req.root_ns = Namespace(root);
  for (const xmlNode* part = FirstElement(root->children); part != nullptr;
       part = FirstElement(part->next)) {
    // Header and Body are matched by local name alone, so any prefix or namespace is accepted;
    // tests can check the root's namespace through root_ns.
    std::string name = Text(part->name);
    if (name == "Header") {
      req.has_header = true;
      for (const xmlNode* entry = FirstElement(part->children); entry != nullptr;
           entry = FirstElement(entry->next)) {
        req.header_entries.emplace_back(Text(entry->name), Content(const_cast<xmlNode*>(entry)));
      }
    } else if (name == "Body") {
      if (const xmlNode* op = FirstElement(part->children)) {
        req.operation = Text(op->name);
        req.operation_ns = Namespace(op);
      }
    }
  }
  xmlFreeDoc(doc);
}

constexpr std::string_view kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<soapenv:Envelope xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" "
    "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n<soapenv:Body>\n";
constexpr std::string_view kEnvelopeEnd = "\n</soapenv:Body>\n</soapenv:Envelope>";

}  // namespace

struct SoapEndpoint::State {
  std::string scheme;
  std::string host;
  int port = 0;
  // Guards requests, responder and passes. The scheme, host and port are written only while the
  // constructor runs.
  mutable std::mutex mu;
  std::vector<SoapRequest> requests;
  SoapResponder responder;
  std::vector<std::pair<std::string, base::http::Handler>> passes;
  // Last, so it is destroyed first: its handlers use every member above until it has stopped.
  std::unique_ptr<base::http::Server> server;
};

SoapEndpoint::SoapEndpoint(SoapEndpointOptions options) : state_(std::make_shared<State>()) {
  state_->scheme = options.tls != nullptr ? "https" : "http";
  state_->host = options.host;
  state_->responder = [](const SoapRequest&) {
    return SoapReply{200, {}, ResponseEnvelope("<PingResponse xmlns=\"urn:dal25\"/>")};
  };
  base::http::ServerConfig config;
  config.io_threads = 2;
  // The handler holds a plain pointer because State owns the server that holds the handler; a
  // shared pointer here would form a cycle and keep State alive for good.
  config.handler = [state = state_.get()](const base::Context& ctx, const base::http::Request& r,
                                          base::http::ResponseWriter& w) {
    SoapRequest req;
    req.method = r.method;
    req.path = r.path;
    req.query = r.query;
    req.header = r.header;
    req.body = r.body;
    req.remote_address = r.remote_address;
    req.client_certificate = !r.peer_certificate_der.empty();
    ReadEnvelope(req);
    SoapResponder responder;
    base::http::Handler pass;
    {
      // The request is recorded before any answer is sent, so a client that has its answer will
      // find its request in Requests(). Calling the copies after this block lets a responder call
      // Answer or Requests itself without deadlocking on the mutex.
      std::lock_guard lock(state->mu);
      state->requests.push_back(req);
      responder = state->responder;
      // There is no break, so when several prefixes match, the one registered last wins: after
      // "/sdk" and then "/sdk/file", a request for "/sdk/file/a" goes to the second.
      for (const auto& [prefix, handler] : state->passes) {
        if (r.path.starts_with(prefix)) pass = handler;
      }
    }
    if (pass) return pass(ctx, r, w);
    SoapReply reply = responder(req);
    if (reply.drop) return w.Abort();
    w.header().Set("Content-Type", "text/xml; charset=utf-8");
    for (const auto& [name, value] : reply.headers) w.header().Add(name, value);
    // For a chunked reply, the flush that follows sends the head before the body's size is known,
    // which rules out a length.
    w.WriteHeader(reply.status);
    // A client that hung up is the test's own doing; the stand-in has nothing to report.
    if (reply.chunked) std::ignore = w.Flush();
    std::ignore = w.Write(reply.body);
  };
  state_->server = base::http::NewServer(std::move(config));
  base::http::ListenerConfig listener;
  listener.host = options.host;
  // Many clients may shake hands at once under a sanitizer, each slowly.
  listener.read_timeout = std::chrono::seconds(60);
  if (options.tls != nullptr) {
    listener.tls = base::http::TlsSettings{options.tls->cert_path, options.tls->key_path,
                                           options.client_ca_file};
  }
  // The listener config sets no port, so the one actually bound is read back for Port() and Url().
  auto [bound, err] = state_->server->Listen(listener);
  if (err) throw std::runtime_error("soap stand-in: " + err.Text());
  state_->port = bound.port;
}

SoapEndpoint::~SoapEndpoint() = default;

int SoapEndpoint::Port() const { return state_->port; }

std::string SoapEndpoint::Url(std::string_view path) const {
  return state_->scheme + "://" + state_->host + ":" + std::to_string(state_->port) +
         std::string(path);
}

// A request that has already copied the old responder still gets the old answer.
void SoapEndpoint::Answer(SoapResponder responder) {
  std::lock_guard lock(state_->mu);
  state_->responder = std::move(responder);
}

void SoapEndpoint::AnswerWith(SoapReply reply) {
  Answer([reply = std::move(reply)](const SoapRequest&) { return reply; });
}

void SoapEndpoint::Pass(std::string prefix, base::http::Handler handler) {
  std::lock_guard lock(state_->mu);
  state_->passes.emplace_back(std::move(prefix), std::move(handler));
}

// Returns a copy, so the caller can inspect it while the server goes on recording.
std::vector<SoapRequest> SoapEndpoint::Requests() const {
  std::lock_guard lock(state_->mu);
  return state_->requests;
}

std::string ResponseEnvelope(std::string_view body_xml) {
  std::string out(kEnvelopeStart);
  out += body_xml;
  out += kEnvelopeEnd;
  return out;
}

// `code`, `text` and `detail_xml` are inserted as they are, so markup characters in them must
// already be escaped. An empty detail leaves out the detail element altogether.
std::string FaultEnvelope(std::string_view code, std::string_view text,
                          std::string_view detail_xml) {
  std::string fault = "<soapenv:Fault><faultcode>";
  fault += code;
  fault += "</faultcode><faultstring>";
  fault += text;
  fault += "</faultstring>";
  if (!detail_xml.empty()) {
    fault += "<detail>";
    fault += detail_xml;
    fault += "</detail>";
  }
  fault += "</soapenv:Fault>";
  return ResponseEnvelope(fault);
}

}  // namespace peldor::testing
