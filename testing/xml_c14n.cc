/*
 * Parses a document, finds one element and lets libxml2 write the canonical form of that element
 * alone. Canonicalisation runs over the whole document with InSubtree as its filter, so the
 * element keeps the namespace context of its ancestors.
 */
#include "testing/xml_c14n.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace peldor::testing {
namespace {

// Tests a node before its children and its children before its next sibling, which gives document
// order. An element without a namespace matches only an empty ns.
xmlNodePtr Find(xmlNodePtr node, std::string_view ns, std::string_view local) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    const char* name = reinterpret_cast<const char*>(node->name);
    const char* href = node->ns != nullptr ? reinterpret_cast<const char*>(node->ns->href) : "";
    if (local == name && ns == href) return node;
    if (xmlNodePtr found = Find(node->children, ns, local)) return found;
  }
  return nullptr;
}

// Visible: the element, its attributes and namespace nodes, and everything below it.
int InSubtree(void* root, xmlNodePtr node, xmlNodePtr parent) {
  // A namespace node is really an xmlNs, which has no parent link to climb, so the walk starts
  // from the element libxml2 passes as its parent.
  xmlNodePtr n = (node == nullptr || node->type == XML_NAMESPACE_DECL) ? parent : node;
  for (; n != nullptr; n = n->parent) {
    if (n == root) return 1;
  }
  return 0;
}

}  // namespace

std::string ExclusiveC14N(std::string_view document, std::string_view ns, std::string_view local) {
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(
      xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, nullptr,
                    XML_PARSE_NONET),
      &xmlFreeDoc);
  if (!doc) return "";
  xmlNodePtr element = Find(xmlDocGetRootElement(doc.get()), ns, local);
  if (element == nullptr) return "";
  return ExclusiveC14N(doc.get(), element);
}

std::string ExclusiveC14N(xmlDoc* doc, xmlNode* element) {
  xmlOutputBufferPtr out = xmlAllocOutputBuffer(nullptr);
  int rc = xmlC14NExecute(doc, InSubtree, element, XML_C14N_EXCLUSIVE_1_0, nullptr, 0, out);
  std::string text;
  if (rc >= 0) {
    text.assign(reinterpret_cast<const char*>(xmlOutputBufferGetContent(out)),
                xmlOutputBufferGetSize(out));
  }
  // Closing the buffer frees its content, so the text is copied first.
  xmlOutputBufferClose(out);
  return text;
}

}  // namespace peldor::testing
