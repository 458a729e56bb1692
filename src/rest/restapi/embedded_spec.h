// The REST API's OpenAPI 2.0 document, as written (with its references to shared parameters and
// responses): the text served at "/swagger.json". The routes, their parameters and security come
// from its flattened form, made from it once at start-up (FlatSwaggerJSON). Immutable; safe from
// any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/openapi/server/document.h"

namespace peldor::rest::restapi {

extern const std::string_view SwaggerJSON;

// `json` with every reference to a shared parameter ("#/parameters/...") or a shared response
// ("#/responses/...") replaced by what it names; references to definitions stay. An error when
// `json` does not parse or a reference names nothing.
base::Result<std::string> Flatten(std::string_view json);

// SwaggerJSON flattened.
base::Result<std::string> FlatSwaggerJSON();

// The document object, made once at start-up: the routes read from FlatSwaggerJSON, the text
// served SwaggerJSON. An error only if the embedded text were broken.
base::Result<std::shared_ptr<const base::openapi::server::Document>> EmbeddedDocument();

}  // namespace peldor::rest::restapi
