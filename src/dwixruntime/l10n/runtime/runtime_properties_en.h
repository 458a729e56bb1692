// The English texts of the framework's runtime messages, built into the service: a properties
// bundle (id=text per line, "#" comments, blank lines between groups) that the runtime message
// formatter loads under "en". Texts name their arguments as "{name}" placeholders.
#pragma once

#include <string_view>

namespace peldor::dwixruntime::l10n::runtime {

extern const std::string_view RuntimeProperties_EN;

}  // namespace peldor::dwixruntime::l10n::runtime
