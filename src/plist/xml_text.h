// Text of XML elements as both XML readers take it.
#pragma once

#include <string>
#include <string_view>

namespace plist::detail {

// Appends `raw` with its references resolved: the five standard entities and references to
// characters an XML document may hold. False for any other reference or a "&" without ";".
bool appendResolved(std::string_view raw, std::string& out);

// True when the document holds more "<" than the readers take (2^20). A valid document has at
// most one element or text per "<", so this bounds the tree a reader builds at about 64 bytes
// a node; real answers stay far below.
bool tooManyElements(std::string_view document);

// True when `text` is only the white space XML allows between elements.
bool isXmlSpace(std::string_view text);

}  // namespace plist::detail
