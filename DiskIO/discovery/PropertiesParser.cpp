// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskIO/discovery/PropertiesParser.h"

#include <pugixml.hpp>

namespace {

// The text an element opens with, up to its first child element; none when there is none
// (an empty element, <true/>, <false/>).
PlistValue leadingText(const pugi::xml_node& element) {
    std::string text;
    // Kept apart from the text so that text nodes decide the result: an element with none gives a
    // none value rather than an empty string.
    bool any = false;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            break;
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            // Plain text and CDATA sections that follow one another are joined into one value.
            text += child.value();
            any = true;
        }
    }
    return any ? PlistValue(std::move(text)) : PlistValue();
}

// The disk utility nests a few levels deep; a document nested far deeper would overflow the
// stack here and in the values' destructors, so it is refused.
constexpr int MAX_DEPTH = 64;

// The root is at depth 0 and each nested dict or array adds one, so depth 64 is still read and 65
// throws.
void enter(int depth) {
    if (depth > MAX_DEPTH)
        throw PlistParseError("Could not read the property list: it is nested more than " +
                              std::to_string(MAX_DEPTH) + " levels deep");
}

// Declared ahead because maps and lists read each other.
PlistValue::List readList(const pugi::xml_node& element, int depth);

// A key element names the values after it until the next key. When a name comes twice, the later
// value replaces the earlier one.
PlistValue::Map readMap(const pugi::xml_node& element, int depth) {
    enter(depth);
    PlistValue::Map map;
    // The root's dict has no key element before it, so it is stored under this name, which
    // topLevelMap looks up.
    std::string key = "plist";
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string_view name = child.name();
        if (name == "key") {
            const PlistValue text = leadingText(child);
            // An empty key element becomes an empty name, so its value is not filed under the
            // previous key.
            key = text.isText() ? text.text() : std::string();
        } else if (name == "dict") {
            map[key] = readMap(child, depth + 1);
        } else if (name == "array") {
            map[key] = readList(child, depth + 1);
        } else {
            // Element types are not told apart: <integer>5</integer> is kept as the text "5", and
            // both <true/> and <false/> become none.
            map[key] = leadingText(child);
        }
    }
    return map;
}

// Items keep their document order, and elements without text stay in the list as none values.
PlistValue::List readList(const pugi::xml_node& element, int depth) {
    enter(depth);
    PlistValue::List list;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const std::string_view name = child.name();
        if (name == "dict")
            list.emplace_back(readMap(child, depth + 1));
        else if (name == "array")
            list.emplace_back(readList(child, depth + 1));
        else
            list.push_back(leadingText(child));
    }
    return list;
}

void appendQuoted(std::string& out, const std::string& text) {
    out += '\'';
    for (char c : text) {
        // Quotes and backslashes are escaped so that the end of the text stays clear: it's is
        // written as 'it\'s'.
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '\'';
}

} // namespace

// The three accessors throw on the wrong kind and put the value in the message; callers unsure of
// the kind test it first.
const std::string& PlistValue::text() const {
    if (!isText())
        throw std::invalid_argument("A property-list value is not text: " + toString());
    return std::get<std::string>(value_);
}

const PlistValue::List& PlistValue::list() const {
    if (!isList())
        throw std::invalid_argument("A property-list value is not a list: " + toString());
    return std::get<List>(value_);
}

const PlistValue::Map& PlistValue::map() const {
    if (!isMap())
        throw std::invalid_argument("A property-list value is not a map: " + toString());
    return std::get<Map>(value_);
}

// Null stands both for a missing key and for a value that is not a map. The pointer leads into
// this value's own map, so it must not outlive it.
const PlistValue* PlistValue::find(const std::string& key) const {
    if (!isMap())
        return nullptr;
    const Map& m = std::get<Map>(value_);
    const auto it = m.find(key);
    return it == m.end() ? nullptr : &it->second;
}

// Nested values are written by recursion, giving for example {'a': ['1', None]}.
std::string PlistValue::toString() const {
    std::string out;
    if (isNone()) {
        out = "None";
    } else if (isText()) {
        appendQuoted(out, std::get<std::string>(value_));
    } else if (isList()) {
        out = "[";
        // Empty before the first item and a comma afterwards, so none trails at the end.
        const char* separator = "";
        for (const PlistValue& item : std::get<List>(value_)) {
            out += separator;
            out += item.toString();
            separator = ", ";
        }
        out += "]";
    } else {
        out = "{";
        const char* separator = "";
        for (const auto& [key, item] : std::get<Map>(value_)) {
            out += separator;
            appendQuoted(out, key);
            out += ": ";
            out += item.toString();
            separator = ", ";
        }
        out += "}";
    }
    return out;
}

PlistValue::Map PropertiesParser::parse(std::string_view xml) {
    pugi::xml_document document;
    // Whitespace-only text is kept: <string> </string> is a blank, not an empty element.
    const pugi::xml_parse_result result =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!result)
        throw PlistParseError(std::string("Could not read the property list: ") +
                              result.description() + " at offset " + std::to_string(result.offset));
    const pugi::xml_node root = document.document_element();
    if (!root)
        throw PlistParseError("Could not read the property list: it has no root element");
    // The root is read as if it were a dict, whatever its name: <plist><dict>...</dict></plist>
    // gives a map with the single key "plist". Texts are copied into strings, so the result does
    // not depend on the document, which is destroyed here.
    return readMap(root, 0);
}
