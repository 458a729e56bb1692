// Exclusive XML canonicalisation (1.0, without comments) of one element of a document, done by
// libxml2: an independent reference for the texts our canonical writers and signers produce.
#pragma once

#include <libxml/tree.h>

#include <string>
#include <string_view>

namespace peldor::testing {

// The canonical form of the first element (in document order) named `local` in namespace `ns`
// of `document`; empty when the document does not parse or has no such element.
std::string ExclusiveC14N(std::string_view document, std::string_view ns, std::string_view local);

// The canonical form of `element` of the parsed `doc`; empty when canonicalisation fails.
std::string ExclusiveC14N(xmlDoc* doc, xmlNode* element);

}  // namespace peldor::testing
