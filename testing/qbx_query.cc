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
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// The shortest decimal text of a value of QbxSampleValue, a non-negative multiple of 0.25.
std::string SampleText(double value) {
  static constexpr const char* kQuarters[] = {"", ".25", ".5", ".75"};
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
    if (key == "@self") continue;
    if (!vm_level || key != "vm") {
      return InvalidInstance(instance, "the key \"" + key + "\" is not in the counter's schema");
    }
    selected = value;
  }
  if (!vm_level) return std::vector<std::int64_t>{0};
  if (!selected) return InvalidInstance(instance, "the key \"vm\" is missing");
  std::vector<std::int64_t> resources;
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

  std::shared_ptr<Query> query(new Query(std::move(id), std::move(spec), seed, number, now_second));
  Value snapshots = Value::Array();
  for (const auto& [resource, instances] : addressed) {
    Value values = Value::Array();
    for (const auto& [i, counter] : instances) {
      const Instance& instance = query->spec_.instances[i];
      values.Push(Value::Object({{"chandle", Value::Number(std::to_string(instance.chandle))},
                                 {"value", Value::Number("0")},
                                 {"cid", Value::String(instance.counter)}}));
    }
    snapshots.Push(Value::Object(
        {{"resource_ids", resource == 0 ? Value::Array() : VmAddress(vms[resource - 1])},
         {"values", std::move(values)}}));
  }
  query->output_ = Value::Object({{"query", Value::String(query->id_)},
                                  {"timestamp", Value::String("")},
                                  {"snapshots", std::move(snapshots)},
                                  {"messages", Value::Array()}});
  // The tree is complete: its nodes stay where they are from here on.
  query->timestamp_ = query->output_.Find("timestamp");
  std::vector<Value>& built = query->output_.Find("snapshots")->items();
  std::size_t s = 0;
  for (const auto& [resource, instances] : addressed) {
    std::vector<Value>& values = built[s++].Find("values")->items();
    for (std::size_t v = 0; v < instances.size(); ++v) {
      query->slots_.push_back({values[v].Find("value"), instances[v].second, resource});
    }
  }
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
  std::lock_guard lock(mu_);
  if (second != written_second_) {
    *timestamp_ = Value::String(SecondText(second));
    for (const Slot& slot : slots_) {
      *slot.value = Value::Number(
          SampleText(QbxSampleValue(seed_, number_, slot.counter, slot.resource, second)));
    }
    written_.clear();
    json::AppendValue(written_, output_);
    written_second_ = second;
  }
  out += written_;
}

}  // namespace peldor::testing::qbx
