// The authentication section of the API metadata file: which schemes a component defines and
// which of them its packages, services and operations accept. Only the member "Authentication"
// of the file's top-level object is read; member names match field names without regard to case.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/errors/error.h"
#include "base/json/raw_message.h"
#include "base/reflect/type_of.h"

namespace peldor::dwixruntime::security {

// One scheme of a component: the kind the file states (not interpreted, but for the package
// rule of the filter) and the scheme id a request must name.
struct Scheme {
  std::string Type;
  std::string AuthenticationScheme;
};
PELDOR_RECORD(Scheme, "security", PELDOR_FIELD(Type, ""), PELDOR_FIELD(AuthenticationScheme, ""))

// A scheme reference is a scheme name or an array of them, so the three maps keep the value as
// it came and loading reads it.
struct Component {
  std::string Name;
  std::map<std::string, Scheme> Schemes;
  std::map<std::string, base::json::RawMessage> Packages;
  std::map<std::string, base::json::RawMessage> Services;
  std::map<std::string, base::json::RawMessage> Operations;
};
PELDOR_RECORD(Component, "security", PELDOR_FIELD(Name, ""), PELDOR_FIELD(Schemes, ""),
              PELDOR_FIELD(Packages, ""), PELDOR_FIELD(Services, ""), PELDOR_FIELD(Operations, ""))

struct Authentication {
  security::Component Component;
};
PELDOR_RECORD(Authentication, "security", PELDOR_FIELD(Component, ""))

struct AuthenticationMetadata {
  security::Authentication Authentication;
};
PELDOR_RECORD(AuthenticationMetadata, "security", PELDOR_FIELD(Authentication, ""))

// What the files say, merged; a later file's entry replaces an earlier one of the same key. A
// scheme key is the component name, ":" and the scheme name.
struct AuthenticationMaps {
  std::map<std::string, Scheme, std::less<>> schemes;
  // Package name, service id, or service id "." operation id, to scheme keys in order.
  std::map<std::string, std::vector<std::string>, std::less<>> packages;
  std::map<std::string, std::vector<std::string>, std::less<>> services;
  std::map<std::string, std::vector<std::string>, std::less<>> operations;
};

// Reads the authentication section of the file at `path` into `maps`. An unreadable file is
// logged with its path; a reference that is neither a string nor an array of strings is logged
// and its entry skipped.
base::Error LoadAuthenticationMetadata(const std::string& path, AuthenticationMaps& maps);

// An error naming the first entry (and the name) that refers to a scheme `schemes` lacks, else
// none: a misspelt name must stop start-up rather than leave an operation unguarded.
base::Error CheckSchemeReferences(const AuthenticationMaps& maps);

}  // namespace peldor::dwixruntime::security
