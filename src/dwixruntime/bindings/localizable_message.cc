/*
 * Instantiates the shared binding template for the framework's own three records; the functions
 * only forward to it, so field names and wire names are kept in that template.
 */
#include "dwixruntime/bindings/localizable_message.h"

#include "dwixruntime/bindings/localizable_message_bindings.h"

namespace peldor::dwixruntime::bindings {
namespace {

using Bindings =
    LocalizableMessageBindings<LocalizableMessage, LocalizationParam, NestedLocalizableMessage>;

}  // namespace

BindingTypePtr LocalizableMessageType() { return Bindings::MessageType(); }
BindingTypePtr LocalizationParamType() { return Bindings::ParamType(); }
BindingTypePtr NestedLocalizableMessageType() { return Bindings::NestedType(); }

}  // namespace peldor::dwixruntime::bindings
