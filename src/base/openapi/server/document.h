// An OpenAPI 2.0 document as the server runtime routes by it: read once from its JSON text when
// the API object is made, then shared read-only (safe from any thread). The text is kept as
// written and served to readers; the routes, their security and their media types come from the
// parsed content. Only what routing needs is read: references inside operations (shared
// parameters and responses) are left to the code that binds them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/error.h"

namespace peldor::base::openapi::server {

// An entry of "securityDefinitions".
struct SecurityScheme {
  std::string type;  // "basic", "apiKey", "oauth2"
  std::string name;  // apiKey: the header or query parameter holding the key
  std::string in;    // apiKey: "header" or "query"
};

// One alternative of a security requirement: every scheme it names must authenticate.
using SecurityRequirement = std::vector<std::string>;

struct Operation {
  std::string method;  // upper case
  std::string path;    // template relative to the base path: "/acq-specs/{id}"
  std::string id;
  std::string summary;
  // Tried in order; empty: no authentication. The operation's own list, else the document's.
  std::vector<SecurityRequirement> security;
  // The operation's own lists, else the document's (may be empty: the API's default then).
  std::vector<std::string> consumes;
  std::vector<std::string> produces;
};

struct Document {
  std::string raw;  // the text as written
  std::string title;
  std::string version;
  std::string description;
  std::string base_path;  // "" or "/stats"; never ends with "/"
  std::vector<std::string> schemes;
  std::map<std::string, SecurityScheme> security_definitions;
  // Every operation of "paths", in the document's order.
  std::vector<Operation> operations;
};

// Reads `json`; an error when it is not JSON or not shaped as an OpenAPI 2.0 document.
Result<std::shared_ptr<const Document>> Analyze(std::string json);

}  // namespace peldor::base::openapi::server
