/*
 * Builds a query from a request that has been read, and answers its executions from text prepared
 * in advance. Query::Make checks the instances against the catalogue, groups them by resource and
 * writes the whole answer once with placeholders, then cuts that text where the timestamp and the
 * values belong. AppendExecuteOutput joins the pieces with the numbers of the asked second and
 * keeps the joined text, so that further calls for the same second only copy it. The pieces and
 * slots are complete before Make returns the query; the kept text is shared between calls and
 * guarded by the query's mutex.
 */
#include <ctime>
#include <map>
#include <optional>

#include "base/json/write.h"
#include "testing/qbx_operations.h"
#include "testing/qbx_values.h"

namespace peldor::testing::qbx {
namespace {

using json::Value;

// "2024-05-01T12:34:56Z".
std::string SecondText(std::int64_t second) {
  std::time_t t = static_cast<std::time_t>(second);
  std::tm tm{};
  gmtime_r(&t, &tm);
  // With a four-digit year the text takes 20 characters and a closing null, so 32 bytes leave
  // room.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The shortest decimal text of a value of QbxSampleValue, a non-negative multiple of 0.25.
std::string SampleText(double value) {
  static constexpr const char* kQuarters[] = {"", ".25", ".5", ".75"};
  // Multiplying a multiple of 0.25 by 4 gives a whole number, so the cast drops nothing. For 12.75
  // it gives 51: 51 / 4 is 12, and 51 % 4 is 3, which picks ".75".
  auto quarters = static_cast<std::int64_t>(value * 4);
  return std::to_string(quarters / 4) + kQuarters[quarters % 4];
}

ApiFailure InvalidInstance(const Instance& instance, std::string reason) {
  return ApiFailure{"INVALID_ARGUMENT",
                    "com.tuvora.stats.invalidInstance",
                    "The instance of " + instance.counter + " is not valid: " + reason,
                    {instance.counter, reason}};
}

// The resources an instance addresses (0 the host, j its VM j); the refusal when the instance
// does not fit the catalogue.
std::variant<std::vector<std::int64_t>, ApiFailure> Addressed(const Instance& instance,
                                                              const QbxCounter& counter,
                                                              const std::vector<QbxVm>& vms) {
  if (instance.edition != counter.edition) {
    return InvalidInstance(instance,
                           "the counter has no edition " + std::to_string(instance.edition));
  }
  const bool vm_level = counter.level == QbxLevel::kVm;
  std::optional<std::string> selected;
  for (const auto& [key, value] : instance.resource_ids) {
    // This key is accepted at both levels and its value is ignored.
    if (key == "@self") continue;
    if (!vm_level || key != "vm") {
      return InvalidInstance(instance, "the key \"" + key + "\" is not in the counter's schema");
    }
    // A repeated "vm" key is not refused; the last value wins.
    selected = value;
  }
  if (!vm_level) return std::vector<std::int64_t>{0};
  if (!selected) return InvalidInstance(instance, "the key \"vm\" is missing");
  std::vector<std::int64_t> resources;
  // A uuid that matches no virtual machine gives an empty list, not a refusal: the instance stays
  // in the query but adds no values to its answers. Index j becomes resource j + 1 because 0
  // stands for the host.
  for (std::size_t j = 0; j < vms.size(); ++j) {
    if (*selected == "*" || *selected == vms[j].instance_uuid) {
      resources.push_back(static_cast<std::int64_t>(j) + 1);
    }
  }
  return resources;
}

Value VmAddress(const QbxVm& vm) {
  return Value::Array({Value::Object({{"key", Value::String("vm")},
                                      {"type", Value::String("VM")},
                                      {"scheme", Value::String("guid")},
                                      {"id_value", Value::String(vm.instance_uuid)}})});
}

}  // namespace

std::variant<std::shared_ptr<Query>, ApiFailure> Query::Make(
    std::string id, CreateSpec spec, const QbxCatalogue& catalogue, const std::vector<QbxVm>& vms,
    std::uint64_t seed, std::int64_t number, std::int64_t now_second) {
  if (spec.time_to_live < 1) {
    return ApiFailure{"INVALID_ARGUMENT",
                      "com.tuvora.stats.invalidTimeToLive",
                      "The time to live must be at least one second",
                      {std::to_string(spec.time_to_live)}};
  }
  // Per addressed resource, in the order of the answer, its instances and their counters.
  std::map<std::int64_t, std::vector<std::pair<std::size_t, std::int64_t>>> addressed;
  // The first instance that fails refuses the whole request, before any Query exists. The map
  // sorts by resource, so the host's values (0) come ahead of the virtual machines', while
  // instances of one resource keep the order of the request.
  for (std::size_t i = 0; i < spec.instances.size(); ++i) {
    const Instance& instance = spec.instances[i];
    const QbxCatalogue::Entry* entry = catalogue.Find(instance.counter);
    if (entry == nullptr) return InvalidInstance(instance, "the host has no such counter");
    auto resources = Addressed(instance, entry->counter, vms);
    if (auto* failure = std::get_if<ApiFailure>(&resources)) return std::move(*failure);
    for (std::int64_t r : std::get<std::vector<std::int64_t>>(resources)) {
      addressed[r].emplace_back(i, entry->counter.value_number);
    }
  }

  // The spec is moved away here, which is why the map holds indexes and the loop below looks the
  // instances up in query->spec_.
  std::shared_ptr<Query> query(new Query(std::move(id), std::move(spec), seed, number, now_second));
  Value snapshots = Value::Array();
  for (const auto& [resource, instances] : addressed) {
    Value values = Value::Array();
    for (const auto& [i, counter] : instances) {
      const Instance& instance = query->spec_.instances[i];
      values.Push(Value::Object({{"chandle", Value::Number(std::to_string(instance.chandle))},
                                 {"value", Value::Number("0")},
                                 {"cid", Value::String(instance.counter)}}));
      // Slots are appended in the order in which the values are written, so slot k belongs to the
      // k-th "value" member of the text. The cutting below depends on that.
      query->slots_.push_back({counter, resource});
    }
    snapshots.Push(Value::Object(
        {{"resource_ids", resource == 0 ? Value::Array() : VmAddress(vms[resource - 1])},
         {"values", std::move(values)}}));
  }
  // The timestamp has to be written ahead of the snapshots, because the cutting only searches
  // forward from it.
  const std::string text = json::Write(Value::Object({{"query", Value::String(query->id_)},
                                                      {"timestamp", Value::String("")},
                                                      {"snapshots", std::move(snapshots)},
                                                      {"messages", Value::Array()}}));
  // A member name in the text is its key: inside a string every quote is escaped. The
  // placeholders ("" and 0) are left out of the pieces.
  constexpr std::string_view kTimestamp = R"("timestamp":)";
  constexpr std::string_view kValue = R"("value":)";
  std::size_t cursor = text.find(kTimestamp) + kTimestamp.size();
  query->pieces_.push_back(text.substr(0, cursor));
  // Steps over the two quotes of the empty timestamp; the JSON string put in their place brings
  // its own.
  cursor += 2;
  for (std::size_t k = 0; k < query->slots_.size(); ++k) {
    const std::size_t value = text.find(kValue, cursor) + kValue.size();
    query->pieces_.push_back(text.substr(cursor, value - cursor));
    cursor = value + 1;
  }
  // With n slots there are n + 2 pieces: one up to the timestamp, one up to each value, and the
  // rest. A query without slots has two, with only the timestamp between them.
  query->pieces_.push_back(text.substr(cursor));
  return query;
}

Value Query::GetOutput() const {
  Value instances = Value::Array();
  for (const Instance& instance : spec_.instances) {
    Value ids = Value::Object();
    for (const auto& [key, value] : instance.resource_ids) ids.Set(key, Value::String(value));
    instances.Push(Value::Object({{"counter", Value::String(instance.counter)},
                                  {"edition", Value::Number(std::to_string(instance.edition))},
                                  {"chandle", Value::Number(std::to_string(instance.chandle))},
                                  {"resource_ids", std::move(ids)}}));
  }
  return Value::Object({{"query", Value::String(id_)},
                        {"view", Value::String(spec_.view)},
                        {"owner", Value::String("peldor")},
                        {"time_to_live", Value::Number(std::to_string(spec_.time_to_live))},
                        {"instances", std::move(instances)}});
}

void Query::AppendExecuteOutput(std::string& out, std::int64_t second) {
  // Held until the copy into out is done, since a call for another second would rewrite written_
  // in the middle of it.
  std::lock_guard lock(mu_);
  // Any different second causes a rebuild, an earlier one included; just one second's text is
  // kept.
  if (second != written_second_) {
    written_.clear();
    written_ += pieces_[0];
    json::AppendValue(written_, Value::String(SecondText(second)));
    for (std::size_t k = 0; k < slots_.size(); ++k) {
      // Piece k + 1 ends right after the "value": of slot k, so the number can follow directly.
      written_ += pieces_[k + 1];
      written_ +=
          SampleText(QbxSampleValue(seed_, number_, slots_[k].counter, slots_[k].resource, second));
    }
    written_ += pieces_.back();
    written_second_ = second;
  }
  out.reserve(out.size() + written_.size() + 16);  // room for the answer's closing braces
  out += written_;
}

}  // namespace peldor::testing::qbx
