// What a call to a QBX host's services may carry as its operation input: nothing, the
// tracking number of a counter listing, a query id, the empty record (the query listing), a
// query's create spec, or one of the three client-profile specs. The set is closed, so every
// input has a request payload.
#pragma once

#include <cstdint>
#include <variant>

#include "base/reflect/type_of.h"
#include "statsprovider/client_profile.h"
#include "statsprovider/query.h"
#include "statsprovider/text_types.h"

namespace peldor::statsprovider::implementation::invoker::reqresphandlers {

// The input of an operation that takes no members: written {}.
struct EmptyInput {};
PELDOR_RECORD(EmptyInput, "reqresphandlers")

// std::monostate: no input at all, written null.
using Input =
    std::variant<std::monostate, std::int64_t, QueryID, EmptyInput, CreateSpec,
                 ClientProfileCreateSpec, ClientProfileUpdateSpec, ClientProfileFilterSpec>;

}  // namespace peldor::statsprovider::implementation::invoker::reqresphandlers
