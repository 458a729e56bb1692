/*
 * Builds the documentation page as one string, with its style inline. Fixed markup is appended
 * directly, while each text taken from the document passes through AppendEscaped, so a title or
 * summary cannot break the page's structure. Keep to that when adding a field.
 */
#include <string_view>

#include "base/openapi/server/context.h"

namespace peldor::base::openapi::server {
namespace {

// Bytes are handled one at a time in a single pass, so an ampersand that an escape adds is not
// escaped again. UTF-8 sequences pass through whole, since none of their bytes equals an escaped
// character.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

std::string DocsPage(const Document& document) {
  std::string page = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  AppendEscaped(page, document.title);
  page +=
      "</title>\n<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
      "td,th{border:1px solid #ccc;padding:.3em .6em;text-align:left}"
      "pre{background:#f6f6f6;padding:1em;overflow:auto}</style>\n</head>\n<body>\n<h1>";
  AppendEscaped(page, document.title);
  page += "</h1>\n<p>";
  AppendEscaped(page, document.description);
  page += "</p>\n<p>Version ";
  AppendEscaped(page, document.version);
  page +=
      " &middot; <a href=\"/swagger.json\">/swagger.json</a></p>\n<table>\n"
      "<tr><th>Method</th><th>Path</th><th>Summary</th><th>Operation</th></tr>\n";
  for (const Operation& op : document.operations) {
    page += "<tr><td>";
    AppendEscaped(page, op.method);
    page += "</td><td>";
    // The base path never ends with a slash, so "/api" and "/items" join as "/api/items".
    AppendEscaped(page, document.base_path + op.path);
    page += "</td><td>";
    AppendEscaped(page, op.summary);
    page += "</td><td>";
    AppendEscaped(page, op.id);
    page += "</td></tr>\n";
  }
  page += "</table>\n<h2>Document</h2>\n<pre>";
  AppendEscaped(page, document.raw);
  page += "</pre>\n</body>\n</html>\n";
  return page;
}

}  // namespace peldor::base::openapi::server
