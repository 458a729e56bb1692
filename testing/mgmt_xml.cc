/*
 * Wraps libxml2 lookups so that a missing node passes through as null or empty text, which lets
 * callers chain them without checks in between. Method parses a request and hands out a node
 * together with the document that owns it; the other functions only read nodes and copy strings
 * out.
 */
#include "testing/mgmt_xml.h"

#include <libxml/parser.h>

namespace peldor::testing::mgmt_xml {

std::string Text(const xmlChar* s) { return s == nullptr ? "" : reinterpret_cast<const char*>(s); }

std::vector<xmlNode*> Children(xmlNode* n, std::string_view name) {
  std::vector<xmlNode*> out;
  for (xmlNode* c = n == nullptr ? nullptr : n->children; c != nullptr; c = c->next) {
    // libxml2 keeps the prefix apart from c->name, so an element matches whatever its prefix; text
    // and comment nodes are skipped.
    if (c->type == XML_ELEMENT_NODE && Text(c->name) == name) out.push_back(c);
  }
  return out;
}

xmlNode* Child(xmlNode* n, std::string_view name) {
  auto all = Children(n, name);
  return all.empty() ? nullptr : all.front();
}

std::string Content(xmlNode* n) {
  if (n == nullptr) return "";
  // libxml2 allocates this string for the caller, so it is copied and then released with xmlFree.
  xmlChar* c = xmlNodeGetContent(n);
  std::string out = Text(c);
  xmlFree(c);
  return out;
}

std::string Attribute(xmlNode* n, const char* name) {
  xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
  std::string out = Text(v);
  xmlFree(v);
  return out;
}

bool IsTrue(xmlNode* n) { return n != nullptr && (Content(n) == "true" || Content(n) == "1"); }

std::pair<Doc, xmlNode*> Method(std::string_view body, std::string_view method) {
  Doc doc(xmlReadMemory(body.data(), static_cast<int>(body.size()), "request.xml", nullptr,
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
          xmlFreeDoc);
  if (!doc) return {std::move(doc), nullptr};
  xmlNode* envelope_body = Child(xmlDocGetRootElement(doc.get()), "Body");
  return {std::move(doc), Child(envelope_body, method)};
}

}  // namespace peldor::testing::mgmt_xml
