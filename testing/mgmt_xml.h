// Reading the stand-in management server's requests with libxml2 (never with the client's own
// codec): a request's method element, the children of an element by local name, texts and
// attributes.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace peldor::testing::mgmt_xml {

using Doc = std::unique_ptr<xmlDoc, void (*)(xmlDoc*)>;

// The element `method` of the envelope `body`'s Body, inside the document that owns it; null
// when the envelope cannot be read or holds no such element.
std::pair<Doc, xmlNode*> Method(std::string_view body, std::string_view method);

std::string Text(const xmlChar* s);
// The child elements of `n` (which may be null) with the local name `name`, in order.
std::vector<xmlNode*> Children(xmlNode* n, std::string_view name);
// The first of them, or null.
xmlNode* Child(xmlNode* n, std::string_view name);
// The text inside `n`; empty for null.
std::string Content(xmlNode* n);
std::string Attribute(xmlNode* n, const char* name);
// An element holding "true" or "1".
bool IsTrue(xmlNode* n);

}  // namespace peldor::testing::mgmt_xml
