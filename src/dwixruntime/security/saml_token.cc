/*
 * Answers two questions about a SAML token: which confirmation method it states, and which X.509
 * certificate it carries. Both GetSamlTokenType and ExtractCertificate parse the text afresh with
 * ReadToken and locate an element through FindAnywhere, which relies on Steps, Matches and Descend
 * for the path. Certificate text then passes through GetElementText and PrepareCertificate to
 * become PEM, is decoded from base64 to DER, and is parsed by OpenSSL. The nodes found belong to
 * the parsed document, so each function keeps its DocPtr alive while it uses them.
 */
#include "dwixruntime/security/saml_token.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <openssl/err.h>

#include <deque>
#include <vector>

#include "base/json/base64.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::security {
namespace {

constexpr std::string_view kHolderOfKeyMethod = "urn:oasis:names:tc:SAML:2.0:cm:holder-of-key";
constexpr std::string_view kBearerMethod = "urn:oasis:names:tc:SAML:2.0:cm:bearer";
// PrepareCertificate writes these two markers and ExtractCertificate searches for them, so both
// must use the same text.
constexpr std::string_view kPemBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kPemEnd = "-----END CERTIFICATE-----";

// Lets DocPtr free the whole tree on every return path; node pointers taken from it are dangling
// afterwards.
struct FreeDoc {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, FreeDoc>;

// The token as a tree, or null when it is too large or not well formed.
DocPtr ReadToken(std::string_view token) {
  // Checked before parsing, which bounds the work and also keeps the size within the int that
  // xmlReadMemory takes.
  if (token.size() > kMaxSamlTokenBytes) return nullptr;
  // A function-local static is initialized once even when several threads arrive together, so the
  // libxml2 set-up runs a single time before the first parse here.
  static const bool initialized = (xmlInitParser(), true);
  (void)initialized;
  return DocPtr(xmlReadMemory(token.data(), static_cast<int>(token.size()), nullptr, "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// Gives a view, not a copy: it is valid only as long as the libxml2 string behind it. Null becomes
// an empty view.
std::string_view Text(const xmlChar* s) {
  return s == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(s));
}

// Whether the element is written as `step` ("prefix:name", or "name" with any prefix).
bool Matches(const xmlNode* node, std::string_view step) {
  if (node->type != XML_ELEMENT_NODE) return false;
  const size_t colon = step.find(':');
  if (colon == std::string_view::npos) return Text(node->name) == step;
  // An element in a default namespace has a null prefix, which reads as empty and so doesn't match
  // a step such as "saml2:Subject".
  return node->ns != nullptr && Text(node->ns->prefix) == step.substr(0, colon) &&
         Text(node->name) == step.substr(colon + 1);
}

// Empty and "." steps are dropped, so "//saml2:Subject" gives one step and "./KeyInfo/X509Data"
// gives two. The steps are views into `path`, which must outlive them.
std::vector<std::string_view> Steps(std::string_view path) {
  std::vector<std::string_view> steps;
  for (size_t start = 0; start <= path.size();) {
    const size_t slash = path.find('/', start);
    const std::string_view step = path.substr(start, slash - start);
    if (!step.empty() && step != ".") steps.push_back(step);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return steps;
}

// The first element below `node` reached by `steps`, child by child.
const xmlNode* Descend(const xmlNode* node, const std::vector<std::string_view>& steps,
                       size_t index) {
  if (index == steps.size()) return node;
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (!Matches(child, steps[index])) continue;
    // When a matching child leads nowhere, the search goes on with its next sibling, so a first
    // KeyInfo without X509Data doesn't hide a second one that has it. Recursion goes no deeper
    // than the number of steps.
    if (const xmlNode* found = Descend(child, steps, index + 1)) return found;
  }
  return nullptr;
}

// "//a/b/c": the first element, breadth first, written as "a" from which "b/c" leads on.
const xmlNode* FindAnywhere(const xmlNode* root, std::string_view path) {
  const std::vector<std::string_view> steps = Steps(path);
  if (root == nullptr || steps.empty()) return nullptr;
  std::deque<const xmlNode*> queue{root};
  while (!queue.empty()) {
    const xmlNode* node = queue.front();
    queue.pop_front();
    if (Matches(node, steps[0])) {
      // Starts at step 1 because this node has already matched step 0. If the remaining steps
      // fail, the queue continues with other elements, including those nested inside this one.
      if (const xmlNode* found = Descend(node, steps, 1)) return found;
    }
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
      if (child->type == XML_ELEMENT_NODE) queue.push_back(child);
    }
  }
  return nullptr;
}

base::Error SubjectConfirmationError() {
  constexpr std::string_view kText = "Invalid subject confirmation data for saml token";
  log::Error(kText);
  return base::Error::New(std::string(kText));
}

std::string OpenSslReason() {
  // Takes the oldest queued error, then empties this thread's queue so that leftovers aren't
  // reported by a later OpenSSL call.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "malformed certificate";
  char buffer[256];
  ERR_error_string_n(code, buffer, sizeof buffer);
  return buffer;
}

}  // namespace

base::Result<std::string> GetSamlTokenType(std::string_view token) {
  DocPtr doc = ReadToken(token);
  const xmlNode* confirmation =
      doc == nullptr ? nullptr
                     : FindAnywhere(xmlDocGetRootElement(doc.get()),
                                    "//saml2:Assertion/saml2:Subject/saml2:SubjectConfirmation");
  // A token that can't be parsed, a path that isn't found and an element without attributes all
  // end in the same logged error.
  if (confirmation == nullptr || confirmation->properties == nullptr) {
    return {"", SubjectConfirmationError()};
  }
  const xmlAttr* method = confirmation->properties;
  xmlChar* value = xmlNodeListGetString(doc.get(), method->children, 1);
  // Copied before xmlFree because the libxml2 string is a separate allocation owned by this
  // function. A null value becomes an empty text, which matches neither method.
  const std::string text(Text(value));
  xmlFree(value);
  if (text == kHolderOfKeyMethod) return {std::string(SAML_HOK_TOKEN), {}};
  if (text == kBearerMethod) return {std::string(SAML_BEARER_TOKEN), {}};
  return {"", SubjectConfirmationError()};
}

bool isSamlBearerToken(std::string_view token) {
  auto [type, err] = GetSamlTokenType(token);
  // Any error counts as "not bearer", so false doesn't imply a holder-of-key token. Each call
  // parses the whole token.
  return !err && type == SAML_BEARER_TOKEN;
}

std::string GetElementText(const xmlNode* element) {
  std::string text;
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      // All pieces are joined before the replacement below, so a backslash and an "n" split
      // between a text node and a CDATA section still form a pair.
      text += Text(child->content);
    }
  }
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The six characters AB\nCD become AB, a line feed and CD; the extra increment skips the "n".
    // The bounds test leaves a lone backslash at the end as it is.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string PrepareCertificate(std::string_view text) {
  if (text.size() > 26 && text.starts_with(kPemBegin)) return std::string(text);
  return std::string(kPemBegin) + "\n" + std::string(text) + "\n" + std::string(kPemEnd);
}

base::Result<CertificatePtr> ExtractCertificate(std::string_view token) {
  DocPtr doc = ReadToken(token);
  const xmlNode* data = doc == nullptr ? nullptr
                                       : FindAnywhere(xmlDocGetRootElement(doc.get()),
                                                      "//saml2:SubjectConfirmationData");
  const xmlNode* element =
      data == nullptr ? nullptr : Descend(data, Steps("./KeyInfo/X509Data/X509Certificate"), 0);
  // A missing certificate element has no error of its own; it is left to the PEM checks below.
  const std::string pem = PrepareCertificate(element == nullptr ? "" : GetElementText(element));

  // The first PEM block: its body between the begin and end lines, in base64.
  const size_t begin = pem.find(kPemBegin);
  // The end marker is sought only after the begin marker, and a missing begin carries npos over to
  // `end`, so one test covers both cases.
  const size_t end = begin == std::string::npos ? begin : pem.find(kPemEnd, begin);
  if (end == std::string::npos) {
    return {nullptr, base::Error::New("failed to parse certificate PEM")};
  }
  std::string body;
  for (size_t i = begin + kPemBegin.size(); i < end; ++i) {
    // Spaces and tabs, such as indentation inside the XML, are removed; line breaks and all other
    // characters are passed on to the decoder.
    if (pem[i] != ' ' && pem[i] != '\t') body += pem[i];
  }
  auto [der, err] = base::json::DecodeBase64(body);
  if (err || der.empty()) return {nullptr, base::Error::New("failed to parse certificate PEM")};

  // d2i_X509 moves the pointer it is given past the bytes it consumed, so a separate `p` is used
  // and `der` keeps its start for the comparison below.
  const unsigned char* p = der.data();
  CertificatePtr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())), X509_free);
  if (cert == nullptr) {
    return {nullptr, base::Error::New("failed to parse certificate: " + OpenSslReason())};
  }
  // Parsing can succeed on a prefix of the data; unless `p` has reached the end, extra bytes
  // follow the certificate and it is refused.
  if (p != der.data() + der.size()) {
    return {nullptr, base::Error::New("failed to parse certificate: trailing data")};
  }
  return {std::move(cert), {}};
}

}  // namespace peldor::dwixruntime::security
