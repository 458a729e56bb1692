// ListValue: an ordered list of values. A list marked as a map stands for a map: its elements
// are "map-entry" structures with the fields "key" and "value".
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "dwixruntime/data/data_value.h"

namespace peldor::dwixruntime::data {

class ListValue final : public DataValue {
 public:
  static constexpr const ValueToken& kToken = ListValuePtr;
  DataType Type() const override { return LIST; }
  const ValueToken& Token() const override { return kToken; }

  void Add(DataValuePtr value) { list_.push_back(std::move(value)); }
  // The element at `index`. An index outside the list is a caller's fault: it raises
  // base::Panic and never reads outside the list.
  const DataValuePtr& Get(size_t index) const;
  bool IsEmpty() const { return list_.empty(); }
  // The live elements, in order.
  std::vector<DataValuePtr>& List() { return list_; }
  const std::vector<DataValuePtr>& List() const { return list_; }
  // Marks the list as a map; there is no way back.
  void MarkAsMap() { isMap_ = true; }
  bool IsMap() const { return isMap_; }

 private:
  std::vector<DataValuePtr> list_;
  bool isMap_ = false;
};

// An empty list, not marked as a map.
std::shared_ptr<ListValue> NewListValue();

}  // namespace peldor::dwixruntime::data
