/*
 * Walks a dotted path through an operation's input one segment at a time and stores the value
 * under the last one. ConvertToDataValueIfNested either stores the value, descends into a
 * structure already present or creates a new one; the last two return to it through PlaceInto with
 * one segment fewer. The binding moves down in step with the data, since it tells which structure
 * to create and whether an optional wraps it.
 */
#include "dwixruntime/protocol/server/rest/nested_param.h"

#include "dwixruntime/bindings/binding_types.h"
#include "dwixruntime/data/optional_value.h"
#include "dwixruntime/log/logger.h"

namespace peldor::dwixruntime::protocol::server::rest {
namespace {

using bindings::BindingTypePtr;

// The structure binding a binding leads to: itself, its reference resolved, or through an
// optional its element's; null otherwise.
std::shared_ptr<const bindings::StructType> StructureOf(const BindingTypePtr& binding) {
  // A reference is resolved once and must lead straight to a structure. An optional gives null
  // here, so both callers unwrap it themselves.
  if (auto r = bindings::BindingAs<bindings::ReferenceType>(binding)) {
    return bindings::BindingAs<bindings::StructType>(r->Resolve());
  }
  return bindings::BindingAs<bindings::StructType>(binding);
}

std::vector<std::string> Rest(const std::vector<std::string>& segments) {
  // Needs at least one segment; PlaceInto needs two, because it reads the front of what remains.
  return {segments.begin() + 1, segments.end()};
}

// For "filter", "page" and the structure type of filter, this goes on with "page" and the binding
// of the page field.
void PlaceInto(data::StructBase& structure, const std::shared_ptr<const bindings::StructType>& s,
               const std::vector<std::string>& segments, const data::DataValuePtr& value) {
  std::vector<std::string> rest = Rest(segments);
  ConvertToDataValueIfNested(structure, rest, value, s->Field(rest.front()));
}

// Adds to the structure already stored, so "filter.page" and a later "filter.size" end up side by
// side in one filter.
void parseExistingNestedParam(const data::DataValuePtr& existing,
                              const std::vector<std::string>& segments,
                              const data::DataValuePtr& value, const BindingTypePtr& binding) {
  data::DataValuePtr target = existing;
  if (auto optional = data::ValueAs<data::OptionalValue>(existing)) target = optional->Value();
  auto structure = data::ValueAs<data::StructValue>(target);
  // A field that holds something other than a structure keeps its value, and the new one is
  // dropped without a log line.
  if (structure == nullptr) return;
  std::shared_ptr<const bindings::StructType> s = StructureOf(binding);
  if (s == nullptr) {
    if (auto optional = bindings::BindingAs<bindings::OptionalType>(binding)) {
      s = StructureOf(optional->ElementType());
      if (s == nullptr) {
        log::Debugf(
            "This case should never be reached, Optional's element binding was not "
            "handled %s : ",
            optional->ElementType() ? optional->ElementType()->Kind().name : "nil");
        return;
      }
    } else {
      log::Debugf("This case should never be reached, SubField type case was not handled %s : ",
                  binding ? binding->Kind().name : "nil");
      return;
    }
  }
  PlaceInto(*structure, s, segments, value);
}

void createNewNestedParam(data::StructBase& container, const std::vector<std::string>& segments,
                          const data::DataValuePtr& value, const BindingTypePtr& binding) {
  const std::string& name = segments.front();
  if (auto s = StructureOf(binding)) {
    auto structure = data::NewStructValue(s->Name());
    // The new structure is filled first and attached afterwards. It is attached even if the value
    // was dropped further down, so an empty structure can remain.
    PlaceInto(*structure, s, segments, value);
    container.SetField(name, structure);
    return;
  }
  if (auto optional = bindings::BindingAs<bindings::OptionalType>(binding)) {
    if (auto s = StructureOf(optional->ElementType())) {
      auto structure = data::NewStructValue(s->Name());
      PlaceInto(*structure, s, segments, value);
      // The wrapper keeps the stored value in line with the optional binding; a later path through
      // the same field unwraps it again.
      container.SetField(name, data::NewOptionalValue(structure));
      return;
    }
    log::Debugf(
        "This case should never be reached, Optional's element binding was not handled "
        "%s : ",
        optional->ElementType() ? optional->ElementType()->Kind().name : "nil");
    // An optional of anything but a structure cannot be entered, so the field is set without a
    // value.
    container.SetField(name, data::NewOptionalValue());
    return;
  }
  log::Debugf("Unhandled case of sub structure binding %s : ",
              binding ? binding->Kind().name : "nil");
  container.SetField(name, data::NewStructValue(""));
}

}  // namespace

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> segments;
  size_t start = 0;
  // For "filter.page" the loop adds "filter" and moves start to 7, and the tail "page" is added
  // after it. An empty path gives one empty segment, so the result is never empty.
  for (size_t dot; (dot = path.find('.', start)) != std::string_view::npos; start = dot + 1) {
    segments.emplace_back(path.substr(start, dot - start));
  }
  segments.emplace_back(path.substr(start));
  return segments;
}

void ConvertToDataValueIfNested(data::StructBase& container,
                                const std::vector<std::string>& segments,
                                const data::DataValuePtr& value, const BindingTypePtr& binding) {
  // Checked before anything is created, so a missing value leaves no empty structures behind.
  if (value == nullptr || segments.empty()) return;
  if (segments.size() == 1) {
    container.SetField(segments.front(), value);
    return;
  }
  // Looking for an existing field first keeps siblings placed earlier; creating a new structure
  // would replace them.
  if (container.HasField(segments.front())) {
    parseExistingNestedParam(container.Fields().at(segments.front()), segments, value, binding);
    return;
  }
  createNewNestedParam(container, segments, value, binding);
}

}  // namespace peldor::dwixruntime::protocol::server::rest
