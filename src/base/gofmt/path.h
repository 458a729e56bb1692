// Go's `path` package: lexical operations on slash-separated paths (URL paths, archive member
// names, configuration keys). Nothing here touches the file system. Pure functions.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace peldor::base::gofmt::path {

// The shortest equivalent path: repeated slashes become one, "." elements go, ".." removes
// the element before it ("/.." stays "/", a relative path keeps leading ".."). "" gives ".".
std::string Clean(std::string_view p);
// The non-empty elements joined by "/" and cleaned; "" when every element is empty.
std::string Join(std::initializer_list<std::string_view> elems);
// The last element after trailing slashes are removed; "." for "", "/" for only slashes.
std::string Base(std::string_view p);
// Everything but the last element, cleaned; "." when there is no slash.
std::string Dir(std::string_view p);
// The suffix from the final "." of the last element, or "".
std::string Ext(std::string_view p);

}  // namespace peldor::base::gofmt::path
