/*
 * Keeps the counter catalogue as snapshots that are not changed once handed out, and renders them
 * as JSON. Registered and Withdrawn copy the current snapshot, raise its last_updated_ and stamp
 * the change with that serial, so a holder of the old pointer goes on reading the old state. The
 * caller must put the returned snapshot in place itself, and apply changes one after another,
 * since two made from the same snapshot would each lack the other's. CounterListOutput compares
 * the serials with `since` to list what changed.
 */
#include <algorithm>

#include "testing/qbx_host.h"
#include "testing/qbx_operations.h"

namespace peldor::testing {

std::shared_ptr<const QbxCatalogue> QbxCatalogue::Of(std::vector<QbxCounter> counters) {
  auto catalogue = std::make_shared<QbxCatalogue>();
  catalogue->entries_.reserve(counters.size());
  // The starting counters share serial 1, so a list since 0 holds them all and a list since 1 none
  // of them.
  for (QbxCounter& counter : counters) catalogue->entries_.push_back({std::move(counter), 1});
  return catalogue;
}

// The pointer leads into this snapshot's entries and is good only while the snapshot lives; null
// when no counter has the id.
const QbxCatalogue::Entry* QbxCatalogue::Find(std::string_view id) const {
  for (const Entry& entry : entries_) {
    if (entry.counter.id == id) return &entry;
  }
  return nullptr;
}

std::shared_ptr<const QbxCatalogue> QbxCatalogue::Registered(QbxCounter counter) const {
  auto next = std::make_shared<QbxCatalogue>(*this);
  const std::int64_t serial = ++next->last_updated_;
  // An id that comes back leaves the withdrawn list, or CounterListOutput could name it as both
  // registered and unregistered. This and the search below read counter.id, so they must precede
  // the move of `counter`.
  std::erase_if(next->withdrawn_, [&](const auto& w) { return w.first == counter.id; });
  auto it = std::find_if(next->entries_.begin(), next->entries_.end(),
                         [&](const Entry& e) { return e.counter.id == counter.id; });
  if (it == next->entries_.end()) {
    next->entries_.push_back({std::move(counter), serial});
  } else {
    *it = {std::move(counter), serial};
  }
  return next;
}

std::shared_ptr<const QbxCatalogue> QbxCatalogue::Withdrawn(std::string_view id) const {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Entry& e) { return e.counter.id == id; });
  // An unknown id gives null and uses up no serial.
  if (it == entries_.end()) return nullptr;
  auto next = std::make_shared<QbxCatalogue>(*this);
  // `it` belongs to this snapshot's vector, so its offset is carried over to the copy's.
  next->entries_.erase(next->entries_.begin() + (it - entries_.begin()));
  // With last_updated_ at 4, the withdrawal is recorded under 5 and the copy's last_updated_
  // becomes 5.
  next->withdrawn_.emplace_back(std::string(id), ++next->last_updated_);
  return next;
}

namespace qbx {
namespace {

using json::Value;

// A record of the catalogue: its value under `key`, then its label and description.
Value Described(std::string_view key, std::string value, std::string_view message_prefix) {
  // For example, the prefix "rollup" and value "AVERAGE" give "com.tuvora.stats.rollup.AVERAGE".
  // Both messages are made before `value` is moved into the record.
  const std::string id = "com.tuvora.stats." + std::string(message_prefix) + "." + value;
  Value label = Message(id + ".label", value);
  Value description = Message(id + ".description", value);
  return Value::Object({{std::string(key), Value::String(std::move(value))},
                        {"label", std::move(label)},
                        {"description", std::move(description)}});
}

Value Counter(const QbxCounter& counter) {
  const std::string message = "com.tuvora.stats.counter." + counter.id;
  // Stays an empty array for a counter of any level but kVm.
  Value schema = Value::Array();
  if (counter.level == QbxLevel::kVm) {
    schema.Push(Value::Object({{"key", Value::String("vm")},
                               {"type_info", Described("type", "VM", "resource")},
                               {"parent", Value::String("@self")},
                               {"query_options", Value::String("EQUAL")},
                               {"label", Message("com.tuvora.stats.resource.vm.label", "VM")},
                               {"description", Message("com.tuvora.stats.resource.vm.description",
                                                       "A virtual machine of the host")}}));
  }
  Value edition =
      Value::Object({{"id", Value::Number(std::to_string(counter.edition))},
                     {"status", Value::String("DEFAULT")},
                     {"type_info", Described("type", "ABSOLUTE", "type")},
                     {"unit_info", Described("unit", counter.unit, "unit")},
                     {"unit_factor_info", Described("unit_factor", "ONE", "unit_factor")},
                     {"rollups", Value::Array({Described("rollup", "AVERAGE", "rollup")})},
                     {"label", Message(message + ".edition.label", counter.metric)},
                     {"description", Message(message + ".edition.description", counter.metric)}});
  return Value::Object({{"id", Value::String(counter.id)},
                        {"metric", Value::String(counter.metric)},
                        {"rsrc_id_schema", std::move(schema)},
                        {"editions", Value::Array({std::move(edition)})}});
}

}  // namespace

// A client passes the last_updated of its previous list as `since`; the comparison is strict, so
// with 4 it gets changes from serial 5 on. A counter both registered and withdrawn after `since`
// appears only as unregistered, even if the client never saw it.
Value CounterListOutput(const QbxCatalogue& catalogue, std::int64_t since) {
  Value registered = Value::Array();
  for (const QbxCatalogue::Entry& entry : catalogue.entries()) {
    if (entry.serial > since) registered.Push(Counter(entry.counter));
  }
  Value unregistered = Value::Array();
  for (const auto& [id, serial] : catalogue.withdrawn()) {
    if (serial > since) unregistered.Push(Value::String(id));
  }
  return Value::Object({{"last_updated", Value::Number(std::to_string(catalogue.last_updated()))},
                        {"registered", std::move(registered)},
                        {"unregistered", std::move(unregistered)}});
}

}  // namespace qbx
}  // namespace peldor::testing
