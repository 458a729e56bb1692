// The shipped English bundle against every message id the JSON-RPC API raises, with the names of
// the arguments its services pass for each.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dwix/common/localized_error.h"
#include "dwixruntime/l10n/message_factory.h"
#include "testing/source_root.h"

namespace peldor::dwix::common {
namespace {

using Names = std::set<std::string>;

// Short name (after "com.tuvora.peldor.") to the arguments its raisers pass.
const std::map<std::string, Names>& RaisedMessages() {
  // Built on the first call and never deleted, so each call returns the same map and no destructor
  // runs at exit. The key is the id without its prefix, and the set holds argument names whose
  // order does not matter. An empty set means the raiser passes no arguments, so the text must not
  // contain a placeholder either.
  static const auto* const messages = new std::map<std::string, Names>{
      // acquisition specs
      {"acq_specs_create_failed", {}},
      {"acq_specs_create_failed_conflict", {"id"}},
      {"acq_specs_delete_failed", {"id"}},
      {"acq_specs_delete_id_invalid", {"id"}},
      {"acq_specs_delete_not_found", {"id"}},
      {"acq_specs_duplicate_resource_type", {}},
      {"acq_specs_empty_counter_spec", {}},
      {"acq_specs_empty_id", {}},
      {"acq_specs_empty_resource_id_value", {}},
      {"acq_specs_empty_resource_scheme", {}},
      {"acq_specs_empty_resource_type", {}},
      {"acq_specs_get_failed", {"id"}},
      {"acq_specs_get_id_invalid", {"id"}},
      {"acq_specs_get_not_found", {"id"}},
      {"acq_specs_invalid_counter_spec", {}},
      {"acq_specs_invalid_endpoints", {"endpoints"}},
      {"acq_specs_invalid_expiration", {"expiration"}},
      {"acq_specs_invalid_interval", {"interval"}},
      {"acq_specs_invalid_memo", {"memo"}},
      {"acq_specs_invalid_mid", {}},
      {"acq_specs_invalid_page", {}},
      {"acq_specs_invalid_resource_multiple_fcr", {}},
      {"acq_specs_invalid_resource_no_fcr", {}},
      {"acq_specs_invalid_resource_type", {"rsrcType"}},
      {"acq_specs_invalid_set_id", {"id"}},
      {"acq_specs_list_failed", {}},
      {"acq_specs_not_empty_resource_key", {}},
      {"acq_specs_unsupported_resource_predicate", {"predicate"}},
      {"acq_specs_unsupported_resource_type_predicate_combo", {"rsrcType", "predicate"}},
      {"acq_specs_update_failed", {}},
      {"acq_specs_update_id_invalid", {"id"}},
      // cache
      {"cache_acqspec_get_failed", {}},
      {"cache_get_invalid_end_epoch", {}},
      {"cache_get_invalid_start_epoch", {}},
      {"cache_get_invalid_time", {"time"}},
      {"cache_get_invalid_time_window", {}},
      // configuration
      {"configuration_get_failed", {}},
      {"configuration_update_failed", {"level"}},
      {"log_level_invalid", {"level"}},
      // counter metadata, counter sets, counters
      {"counter_metadata_cid_empty", {}},
      {"counter_metadata_get_default_failed", {}},
      {"counter_metadata_get_failed", {"cid", "mid"}},
      {"counter_metadata_list_failed", {}},
      {"counter_metadata_mid_invalid", {"mid"}},
      {"counter_metadata_not_found_cid_invalid", {"cid"}},
      {"counter_metadata_not_found_mid_invalid", {"mid"}},
      {"counter_metadata_status_invalid", {"status"}},
      {"counter_set_id_invalid", {"id"}},
      {"counter_set_not_found", {"id"}},
      {"counters_get_cid_empty", {}},
      {"counters_get_failed", {}},
      {"counters_get_not_found", {"cid"}},
      {"counters_list_duplicate_types", {}},
      {"counters_list_failed", {}},
      // data points and data streams
      {"data_points_invalid_counter_filter", {}},
      {"data_points_invalid_order", {}},
      {"data_points_invalid_page", {"page"}},
      {"data_points_invalid_resource_filter", {}},
      {"data_points_invalid_time", {}},
      {"data_points_query_failed", {}},
      {"datastream_buffer_invalid", {"buffer"}},
      {"datastream_clientid_empty", {}},
      {"datastream_create_failed", {}},
      // endpoints
      {"endpoint_create_failed", {}},
      {"endpoint_create_failed_conflict", {"id"}},
      {"endpoint_invalid_auth_spec", {}},
      {"endpoint_invalid_push_data_format", {"pushdataformat"}},
      {"endpoint_invalid_push_data_format_filter", {"pushdataformat"}},
      {"endpoint_invalid_status", {"status"}},
      {"endpoint_invalid_status_filter", {"status"}},
      {"endpoint_name_empty", {}},
      {"endpoint_not_found", {"id"}},
      {"endpoint_port_invalid", {"port"}},
      {"endpoint_port_not_in_range", {"port"}},
      {"endpoint_update_failed", {"id"}},
      {"endpoint_update_failed_conflict", {"id"}},
      {"endpoint_update_unsupported", {"id"}},
      {"endpoint_uri_invalid", {"uri"}},
      {"endpoints_delete_failed", {"ids"}},
      {"endpoints_empty_id_list", {}},
      {"endpoints_invalid", {"ids"}},
      {"endpoints_list_failed", {}},
      {"endpoints_not_found", {"ids"}},
      // filters shared by several services
      {"filter_duplicate_resource_ids", {}},
      {"filter_duplicate_types", {}},
      {"filter_invalid_page", {}},
      {"filter_invalid_resource", {}},
      // catalogues
      {"metrics_list_failed", {}},
      {"providers_list_failed", {}},
      {"resource_types_list_failed", {}},
      {"resource_address_get_failed", {"id"}},
      {"resource_address_id_invalid", {"id"}},
      {"resource_address_list_failed", {}},
      {"resource_address_not_found", {"id"}},
      {"resource_address_schema_get_failed", {"id"}},
      {"resource_address_schema_id_invalid", {"id"}},
      {"resource_address_schema_not_found", {"id"}},
      // sessions and authentication
      {"authentication_scheme_unsupported", {"schemeId"}},
      {"saml_authentication_failed", {}},
      {"security_context_missing_property", {"property"}},
      {"session_authentication_failed", {}},
      {"session_create_failed", {}},
      {"session_not_found", {}},
  };
  return *messages;
}

// Joined in front of each short name to form the key used in the bundle, so "session_not_found" is
// looked up as "com.tuvora.peldor.session_not_found".
constexpr std::string_view kIdPrefix = "com.tuvora.peldor.";

// Starts at the source root, so the test reads the bundle in the source tree whatever directory it
// is run from.
std::string ShippedBundle() {
  return peldor::testing::SourceRoot() + "/" + std::string(kDefaultResourceBundlesDir) + "/" +
         std::string(kEnglishBundleFile);
}

// The "{name}" placeholders of a text.
Names Placeholders(std::string_view text) {
  // A set, because a text may use the same argument twice: "{id} is not {id}" gives just "id",
  // which still equals the single argument passed.
  Names names;
  // Each round resumes one character after the last opening brace. For "{cid} of {mid}" the first
  // round has open 0 and close 4 and takes the three characters between them, "cid"; the second
  // finds "mid".
  for (size_t open = text.find('{'); open != std::string_view::npos;
       open = text.find('{', open + 1)) {
    const size_t close = text.find('}', open);
    // An opening brace without a closing one ends the scan, and the names found so far are
    // returned. The test below looks for a stray brace itself where no arguments are expected.
    if (close == std::string_view::npos) break;
    names.emplace(text.substr(open + 1, close - open - 1));
  }
  return names;
}

// Loads the bundle through the real message factory, so a syntax the factory refuses fails here,
// even if the simple line reader of the next test would accept it.
TEST(MessageBundleTest, TheShippedBundleLoads) {
  auto factory = dwixruntime::l10n::NewMessageFactoryWithSettings(std::nullopt, std::nullopt);
  const base::Error err = factory.AddBundles({{"en", ShippedBundle()}});
  EXPECT_FALSE(err) << err.Text();
}

// Compares the table and the bundle in both directions: each raised id needs exactly one line with
// matching placeholders, and each line needs an id in the table. A new message therefore needs a
// change in the bundle, in the table and in the count at the end.
TEST(MessageBundleTest, OneLinePerRaisedIdWithTheArgumentsItsRaisersPass) {
  std::ifstream file(ShippedBundle());
  // Without this stop an unreadable file would look like an empty bundle, and the failure would
  // name a missing message instead of the path.
  ASSERT_TRUE(file) << ShippedBundle();
  // Keeps a list of texts per key, so that a key written twice shows up as two entries rather than
  // one line hiding the other.
  std::map<std::string, std::vector<std::string>> textsByKey;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line.front() == '#') continue;
    // The first equals sign splits the line, so the text after it may contain more of them:
    // "a=b=c" gives the key "a" and the text "b=c".
    const size_t eq = line.find('=');
    ASSERT_NE(eq, std::string::npos) << line;
    textsByKey[line.substr(0, eq)].push_back(line.substr(eq + 1));
  }

  for (const auto& [shortName, arguments] : RaisedMessages()) {
    const std::string id = std::string(kIdPrefix) + shortName;
    auto texts = textsByKey.find(id);
    // Stops the test here because the next lines read through the iterator, which must not be the
    // end of the map.
    ASSERT_NE(texts, textsByKey.end()) << "no line for " << id;
    ASSERT_EQ(texts->second.size(), 1u) << id;
    const std::string& text = texts->second.front();
    // The sets must be equal, so both an argument the text leaves out and a placeholder nobody
    // fills fail. The text of counter_metadata_get_failed, for example, has to use "cid" and "mid"
    // and no other name.
    EXPECT_EQ(Placeholders(text), arguments) << id << "=" << text;
    if (arguments.empty()) {
      // Catches what the comparison above lets through: "{id" without its closing brace yields an
      // empty set of names, which equals an empty set of arguments.
      EXPECT_EQ(text.find('{'), std::string::npos) << id;
    }
  }
  for (const auto& [key, texts] : textsByKey) {
    // The prefix is tested first because substr throws when its start lies past the end of the
    // key, as it would for a short foreign key.
    EXPECT_TRUE(key.starts_with(kIdPrefix) &&
                RaisedMessages().contains(key.substr(kIdPrefix.size())))
        << "a line for an id nothing raises: " << key;
  }
  // An initializer list with a repeated key keeps one entry and drops the other without an error.
  // The fixed count reveals that, as well as an entry lost or added by accident.
  EXPECT_EQ(RaisedMessages().size(), 103u);
}

}  // namespace
}  // namespace peldor::dwix::common
