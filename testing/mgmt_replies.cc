/*
 * Builds replies by joining strings and reads requests by parsing the body with libxml2. Both
 * readers take the first element inside the envelope's Body as the method element and look at its
 * direct children. They match local names, so the client's choice of namespace prefixes does not
 * matter. Nothing is kept between calls.
 */
#include "testing/mgmt_replies.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <utility>

#include "testing/mgmt_xml.h"

namespace peldor::testing {

SoapReply MgmtOk(std::string_view body_xml) { return {200, {}, ResponseEnvelope(body_xml)}; }

// `type` goes unescaped into both the element name and xsi:type, so it must be a plain XML name:
// "NotFound" gives a NotFoundFault element of type NotFound. The xsi prefix has to be declared by
// the surrounding envelope.
SoapReply MgmtFault(std::string_view text, std::string_view type) {
  std::string detail = "<" + std::string(type) + "Fault xmlns=\"urn:dal25\" xsi:type=\"" +
                       std::string(type) + "\"></" + std::string(type) + "Fault>";
  return {500, {}, FaultEnvelope("ServerFaultCode", text, detail)};
}

SoapReply MgmtJson(int status, std::string body) {
  return {status, {{"Content-Type", "application/json"}}, std::move(body)};
}

SoapReply MgmtEmpty(std::string_view method) {
  return MgmtOk("<" + std::string(method) + "Response xmlns=\"urn:dal25\"/>");
}

// A body that is not well-formed gives an empty list, just like a method without such arguments.
std::vector<std::string> MgmtArguments(std::string_view body, std::string_view name) {
  std::vector<std::string> out;
  xmlDoc* doc = xmlReadMemory(body.data(), static_cast<int>(body.size()), "request.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return out;
  for (xmlNode* part = xmlDocGetRootElement(doc)->children; part != nullptr; part = part->next) {
    if (part->type != XML_ELEMENT_NODE || mgmt_xml::Text(part->name) != "Body") continue;
    for (xmlNode* op = part->children; op != nullptr; op = op->next) {
      if (op->type != XML_ELEMENT_NODE) continue;
      for (xmlNode* arg = op->children; arg != nullptr; arg = arg->next) {
        // Only direct children count; an element of the same name nested inside another argument
        // is not found.
        if (arg->type == XML_ELEMENT_NODE && mgmt_xml::Text(arg->name) == name) {
          // libxml2 allocates this text for the caller, so it must be released with xmlFree once
          // copied.
          xmlChar* content = xmlNodeGetContent(arg);
          out.push_back(mgmt_xml::Text(content));
          xmlFree(content);
        }
      }
      // Stops after the first element, so further elements in the Body are ignored.
      break;
    }
  }
  xmlFreeDoc(doc);
  return out;
}

// An absent argument and an empty one look the same here; MgmtArguments tells them apart.
std::string MgmtArgument(std::string_view body, std::string_view name) {
  std::vector<std::string> all = MgmtArguments(body, name);
  return all.empty() ? "" : all.front();
}

std::optional<MgmtRef> MgmtTarget(std::string_view body) {
  // The unique_ptr frees the document on each of the early returns below.
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
      xmlReadMemory(body.data(), static_cast<int>(body.size()), "request.xml", nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  if (!doc) return std::nullopt;
  xmlNode* envelope_body = mgmt_xml::Child(xmlDocGetRootElement(doc.get()), "Body");
  if (envelope_body == nullptr) return std::nullopt;
  for (xmlNode* op = envelope_body->children; op != nullptr; op = op->next) {
    if (op->type != XML_ELEMENT_NODE) continue;
    xmlNode* self = mgmt_xml::Child(op, "_this");
    // The first element decides: when it has no "_this", later ones are not tried.
    if (self == nullptr) return std::nullopt;
    return MgmtRef{mgmt_xml::Attribute(self, "type"), mgmt_xml::Content(self)};
  }
  return std::nullopt;
}

}  // namespace peldor::testing
