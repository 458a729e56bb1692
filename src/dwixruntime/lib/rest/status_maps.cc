/*
 * Holds the fixed tables that translate between standard error ids, HTTP statuses and runtime
 * message ids. Each accessor returns a reference to a function-local static, which the language
 * initialises once even under concurrent first calls. Table rows use short error names, and Id
 * turns them into the full ids that callers look up. The two status tables are written separately
 * and are not inverses, so a change to one does not carry over to the other.
 */
#include "dwixruntime/lib/rest/status_maps.h"

#include <string_view>

namespace peldor::dwixruntime::lib::rest {
namespace {

constexpr std::string_view kPrefix = "com.tuvora.dwix.std.errors.";

// Accepts any name without checking it, so a misspelt row still compiles and yields an id that no
// lookup expects.
std::string Id(std::string_view name) { return std::string(kPrefix) + std::string(name); }

}  // namespace

const StatusByError& DWIX_TO_HTTP_ERROR_MAP() {
  static const StatusByError map = [] {
    StatusByError m;
    const std::pair<std::string_view, int> entries[] = {
        {"already_exists", 400},
        {"already_in_desired_state", 400},
        {"feature_in_use", 400},
        {"internal_server_error", 500},
        {"invalid_argument", 400},
        {"invalid_element_configuration", 400},
        {"invalid_element_type", 400},
        {"invalid_request", 400},
        {"not_found", 404},
        {"not_allowed_in_current_state", 400},
        {"operation_not_found", 404},
        {"resource_busy", 400},
        {"resource_in_use", 400},
        {"resource_inaccessible", 400},
        {"concurrent_change", 409},
        {"service_unavailable", 503},
        {"timed_out", 504},
        {"unable_to_allocate_resource", 400},
        {"unauthenticated", 401},
        {"unauthorized", 403},
        {"unsupported", 400},
    };
    // emplace keeps the first row for a key, so a repeated name would be dropped silently and
    // leave the map smaller than the list.
    for (const auto& [name, status] : entries) m.emplace(Id(name), status);
    return m;
  }();
  return map;
}

// Several statuses share one error, so a round trip can change the status: 402 gives unauthorized,
// which is answered with 403, and 416 gives resource_inaccessible, answered with 400. The "error"
// id of 418 and 501 has no status at all in the table above. Statuses not listed, such as 502,
// have no entry, so a lookup must allow for a miss.
const ErrorByStatus& HTTP_TO_DWIX_ERROR_MAP() {
  static const ErrorByStatus map = [] {
    ErrorByStatus m;
    const std::pair<int, std::string_view> entries[] = {
        {400, "invalid_request"},
        {401, "unauthenticated"},
        {402, "unauthorized"},
        {403, "unauthorized"},
        {404, "not_found"},
        {405, "invalid_request"},
        {406, "invalid_request"},
        {407, "unauthenticated"},
        {408, "timed_out"},
        {409, "concurrent_change"},
        {410, "not_found"},
        {411, "invalid_request"},
        {412, "invalid_request"},
        {413, "invalid_request"},
        {414, "invalid_request"},
        {415, "invalid_request"},
        {416, "resource_inaccessible"},
        {417, "invalid_request"},
        {418, "error"},
        {422, "invalid_request"},
        {423, "resource_busy"},
        {424, "invalid_request"},
        {426, "invalid_request"},
        {428, "concurrent_change"},
        {429, "service_unavailable"},
        {431, "invalid_request"},
        {500, "internal_server_error"},
        {501, "error"},
        {503, "service_unavailable"},
        {504, "timed_out"},
        {505, "invalid_request"},
        {506, "internal_server_error"},
        {507, "unable_to_allocate_resource"},
        {508, "internal_server_error"},
        {509, "unable_to_allocate_resource"},
        {510, "invalid_request"},
        {511, "unauthenticated"},
    };
    for (const auto& [status, name] : entries) m.emplace(status, Id(name));
    return m;
  }();
  return map;
}

const std::vector<int>& SUCCESSFUL_STATUS_CODES() {
  // Not the whole 2xx range: 203 and 206 are absent, while 304 counts as a success.
  static const std::vector<int> codes = {200, 201, 202, 204, 304};
  return codes;
}

// The keys must match the ids in the message catalogue letter for letter. Chained with the first
// table, an unsupported media type becomes invalid_request and so 400, not 415, while
// not_structure ends as 500.
const ErrorByMessage& runtimePropertiesToDwixErrorMap() {
  static const ErrorByMessage map = {
      {"dwix.protocol.server.rest.invalid_json_content", Id("invalid_argument")},
      {"dwix.protocol.server.rest.unsupported_media_type", Id("invalid_request")},
      {"dwix.protocol.server.rest.param.invalid_argument", Id("invalid_argument")},
      {"dwix.protocol.server.rest.response.not_structure", Id("internal_server_error")},
  };
  return map;
}

}  // namespace peldor::dwixruntime::lib::rest
