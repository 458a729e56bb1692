// Escaping of text for XML output: character data, attribute values and CDATA sections.
//
// Quotation mark, apostrophe, "&", "<" and ">" become "&#34;", "&#39;", "&amp;", "&lt;" and
// "&gt;"; tab, line feed and carriage return become "&#x9;", "&#xA;" and "&#xD;"; a character
// outside the XML character range, or a byte that is not valid UTF-8, becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "base/errors/error.h"
#include "base/io/io.h"

namespace peldor::torvane::dal25::xml {

// Writes `s` escaped as character data, line feeds included; returns the writer's error.
base::Error EscapeText(base::io::Writer& w, std::string_view s);

// Appends `s` escaped to `out`; line feeds stay as they are unless `escape_newline`.
void escapeText(std::string& out, std::string_view s, bool escape_newline);

// escapeText with line feeds escaped (the encoder's form for strings).
inline void EscapeString(std::string& out, std::string_view s) { escapeText(out, s, true); }

// Appends `s` as one CDATA section, nothing for an empty `s`; every "]]>" inside is split as
// "]]]]><![CDATA[>" so that the section cannot end early.
void emitCDATA(std::string& out, std::string_view s);

}  // namespace peldor::torvane::dal25::xml
