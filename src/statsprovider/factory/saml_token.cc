/*
 * Gets a SAML token for a role from the appliance helper and reduces it to an issuer alias and a
 * domain. The token text is parsed by libxml2 into a tree, the wanted elements are found by
 * walking direct children from the root, and their text is copied out before the tree is freed. An
 * absent element yields an empty string, while a bad size, syntax or root yields an error.
 */
#include "statsprovider/factory/saml_token.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <chrono>
#include <memory>

#include "base/strings/strings.h"

namespace peldor::statsprovider::factory {
namespace {

struct FreeDoc {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, FreeDoc>;

// Freeing the context does not free the document parsed with it, so each has its own owner.
struct FreeParserCtxt {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// libxml2 keeps a namespace prefix apart from the name, so this is the local name. The view points
// into the tree and ends with it.
std::string_view Name(const xmlNode* node) {
  return node->name == nullptr ? std::string_view()
                               : std::string_view(reinterpret_cast<const char*>(node->name));
}

// Looks at direct children only and takes the first match; `parent` must not be null.
const xmlNode* Child(const xmlNode* parent, std::string_view localName) {
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && Name(child) == localName) return child;
  }
  return nullptr;
}

// The element's character data, its children's included.
std::string Text(const xmlNode* node) {
  // Accepting null lets callers pass the result of Child unchecked.
  if (node == nullptr) return {};
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content == nullptr ? "" : reinterpret_cast<const char*>(content);
  xmlFree(content);
  return text;
}

}  // namespace

base::Result<SamlToken> ParseSamlToken(std::string_view xml) {
  // Checking first also guarantees that the size fits the int that libxml2 takes below.
  if (xml.size() > kMaxSamlTokenBytes) {
    return {{},
            base::Error::New("SAML token larger than " + std::to_string(kMaxSamlTokenBytes) +
                             " bytes")};
  }
  // A static local is initialized once even when several threads arrive together, so the library
  // is set up before any of them parses.
  static const bool initialized = (xmlInitParser(), true);
  (void)initialized;
  std::unique_ptr<xmlParserCtxt, FreeParserCtxt> ctxt(xmlNewParserCtxt());
  if (!ctxt) return {{}, base::Error::New("XML parser could not be created")};
  // No network, no entity substitution, no DTD loading; libxml2's default depth limit holds.
  DocPtr doc(xmlCtxtReadMemory(ctxt.get(), xml.data(), static_cast<int>(xml.size()), nullptr,
                               "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) {
    const xmlError* err = xmlCtxtGetLastError(ctxt.get());
    // The message belongs to the context and ends in a newline, so it is trimmed and copied.
    std::string message = err != nullptr && err->message != nullptr
                              ? std::string(base::strings::TrimSpace(err->message))
                              : "not well-formed";
    const int line = err != nullptr ? err->line : 0;
    return {{},
            base::Error::New("XML syntax error on line " + std::to_string(line) + ": " + message)};
  }
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (root == nullptr || Name(root) != "Assertion") {
    return {{},
            base::Error::New("expected element type <Assertion> but have <" +
                             std::string(root == nullptr ? "" : Name(root)) + ">")};
  }
  SamlToken token;
  token.IssuerAlias = Text(Child(root, "Issuer"));
  if (const xmlNode* subject = Child(root, "Subject"))
    token.NameID = Text(Child(subject, "NameID"));
  return {std::move(token), {}};
}

base::Result<implementation::defaultstatsprovider::IssuerAliasAndDomain> getIssuerAliasAndDomain(
    const base::Context& ctx, slthelper::SLTSAHelper* helper, std::string_view roleName) {
  if (helper == nullptr) {
    return {{}, base::Error::New("Invalid argument, sltsaHelper should not be nil")};
  }
  auto [callCtx, cancel] = base::WithTimeout(ctx, std::chrono::seconds(60));
  auto [xml, err] = helper->GetSltSAMLToken(callCtx, roleName);
  // Cancelling before the error check releases the timeout on both paths.
  cancel();
  if (err) return {{}, err};
  auto [token, parseErr] = ParseSamlToken(xml);
  if (parseErr) return {{}, parseErr};
  const std::size_t at = token.NameID.rfind('@');
  std::string domain = at == std::string::npos ? token.NameID : token.NameID.substr(at + 1);
  return {{std::move(token.IssuerAlias), std::move(domain)}, {}};
}

}  // namespace peldor::statsprovider::factory
