// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker/BulkXml.h"

#include "broker/Base64Blocks.h"

#include <array>
#include <bit>
#include <cstring>

namespace BulkXml {
namespace {

// Builds and reads the readData and writeData documents as plain text, with its own base64 coder.
// The writers put fixed markup around numbers and encoded data; the readers move a cursor, at,
// past each piece they match and return nullopt at the first mismatch. Both base64 directions hand
// the bulk to Base64Blocks and finish the rest here with tables computed at compile time.
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character's byte value to its 6-bit value, or to -1 outside the alphabet: 'A' gives 0,
// '/' gives 63. The signed element type is what lets fromBase64 spot bad characters by their sign.
constexpr std::array<std::int8_t, 256> decodingTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto DECODING = decodingTable();

// Each 12 bits of input as its two characters, in memory order: half as many lookups as one
// per character.
constexpr std::array<std::uint16_t, 4096> pairTable() {
    std::array<std::uint16_t, 4096> table{};
    for (unsigned i = 0; i < 4096; ++i) {
        const unsigned first = static_cast<unsigned char>(ALPHABET[i >> 6]);
        const unsigned second = static_cast<unsigned char>(ALPHABET[i & 63]);
        // The 16-bit entry is later copied with memcpy, so the first character must lie at the
        // lower address: for i = 1, "AB", that is 0x4241 on a little-endian machine and 0x4142 on
        // a big-endian one.
        table[i] = static_cast<std::uint16_t>(
            std::endian::native == std::endian::little ? first | second << 8 : first << 8 | second);
    }
    return table;
}
constexpr auto PAIRS = pairTable();

constexpr std::string_view XML_HEAD = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// XML-RPC ints are 32-bit: a larger number travels as its decimal text.
std::string numberParam(std::uint64_t number) {
    const std::string digits = std::to_string(number);
    if (number <= 0x7fffffff)
        return "<param><value><int>" + digits + "</int></value></param>";
    return "<param><value><string>" + digits + "</string></value></param>";
}

// The text between `open` and `close` from `from` on, skipping only whitespace before `open`.
std::optional<std::string_view> element(std::string_view text, std::size_t& at,
                                        std::string_view open, std::string_view close) {
    // Leading whitespace is consumed even when the match then fails, so at can move on a failure,
    // but never past a non-blank character.
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    if (text.substr(at, open.size()) != open)
        return std::nullopt;
    const std::size_t start = at + open.size();
    // The first close tag after open ends the text, so nesting is not followed; the returned view
    // points into the caller's text and must not outlive it.
    const std::size_t end = text.find(close, start);
    if (end == std::string_view::npos)
        return std::nullopt;
    at = end + close.size();
    return text.substr(start, end - start);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Matches one token after optional whitespace and steps past it. Chained with &&, calls consume
// the document from left to right, and a failure leaves at before the unmatched token.
bool expect(std::string_view text, std::size_t& at, std::string_view token) {
    while (at < text.size() &&
           (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    if (text.substr(at, token.size()) != token)
        return false;
    at += token.size();
    return true;
}

bool isDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

void appendBase64(std::string& text, ByteView data) {
    const std::size_t at = text.size();
    // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    // Resizing may move the buffer, so data must not point into text.
    text.resize(at + (data.size() + 2) / 3 * 4);
    char* out = text.data() + at;
    const std::uint8_t* in = data.data();
    std::size_t i = Base64Blocks::encode(in, data.size(), out);
    // i counts the input bytes already encoded; the output position matches only if it is a
    // multiple of 3, as with 48 bytes for 64 characters.
    out += i / 3 * 4;
    for (; i + 3 <= data.size(); i += 3, out += 4) {
        const std::uint32_t word =
            std::uint32_t{in[i]} << 16 | std::uint32_t{in[i + 1]} << 8 | in[i + 2];
        const std::uint16_t high = PAIRS[word >> 12], low = PAIRS[word & 4095];
        std::memcpy(out, &high, 2);
        std::memcpy(out + 2, &low, 2);
    }
    // One or two bytes remain. The byte 77 alone gives the word 77 << 16, then the indexes 19 and
    // 16: "TQ==".
    if (i < data.size()) {
        const bool two = i + 1 < data.size();
        const std::uint32_t word =
            std::uint32_t{in[i]} << 16 | (two ? std::uint32_t{in[i + 1]} << 8 : 0);
        out[0] = ALPHABET[word >> 18];
        out[1] = ALPHABET[(word >> 12) & 63];
        out[2] = two ? ALPHABET[(word >> 6) & 63] : '=';
        out[3] = '=';
    }
}

std::string toBase64(ByteView data) {
    std::string text;
    appendBase64(text, data);
    return text;
}

std::optional<Bytes> fromBase64(std::string_view text) {
    Bytes data;
    // Sized for the most the text can hold, so the loops below write without bounds checks; the
    // last resize trims it.
    data.resize(text.size() / 4 * 3 + 3 + 8); // room for what Base64Blocks writes past its end
    std::size_t size = 0;
    std::size_t at = 0;
    // Runs of alphabet characters, the common case, go a block at a time, then four at a time;
    // a line break between groups of four starts a new run. The loop below takes the rest
    // (padding, breaks inside a group, errors).
    for (;;) {
        const std::size_t blocks =
            Base64Blocks::decode(text.data() + at, text.size() - at, data.data() + size);
        at += blocks;
        size += blocks / 4 * 3;
        while (at + 4 <= text.size()) {
            const int a = DECODING[static_cast<unsigned char>(text[at])];
            const int b = DECODING[static_cast<unsigned char>(text[at + 1])];
            const int c = DECODING[static_cast<unsigned char>(text[at + 2])];
            const int d = DECODING[static_cast<unsigned char>(text[at + 3])];
            // A single -1 makes the OR negative, so one test covers four characters. Nothing of
            // the group is consumed then, and its characters are looked at again below.
            if ((a | b | c | d) < 0)
                break;
            const std::uint32_t word = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
            data[size] = static_cast<std::uint8_t>(word >> 16);
            data[size + 1] = static_cast<std::uint8_t>(word >> 8);
            data[size + 2] = static_cast<std::uint8_t>(word);
            size += 3;
            at += 4;
        }
        const std::size_t run = at;
        while (at < text.size() && isSpace(text[at]))
            ++at;
        // Without whitespace here the next round would stop at the same place, so the loop ends;
        // otherwise each round advances by at least one character and the loop must finish. For
        // TWFu, a line break and TWE=, the first round yields three bytes and the second stops at
        // TWE=.
        if (at == run || at == text.size())
            break;
    }
    std::uint32_t word = 0;
    int pending = 0, padding = 0;
    for (char c : text.substr(at)) {
        if (isSpace(c))
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int value = DECODING[static_cast<unsigned char>(c)];
        // A character outside the alphabet ends decoding, and so does an alphabet character after
        // padding: TQ==TQ== is refused rather than read as two texts.
        if (value < 0 || padding > 0)
            return std::nullopt;
        word = word << 6 | static_cast<std::uint32_t>(value);
        if (++pending == 4) {
            data[size++] = static_cast<std::uint8_t>(word >> 16);
            data[size++] = static_cast<std::uint8_t>(word >> 8);
            data[size++] = static_cast<std::uint8_t>(word);
            pending = 0;
            word = 0;
        }
    }
    // Padding, when present, completes the last group of four (xmlrpc-c writes more of it
    // when it breaks lines).
    const bool complete = padding == 0 ? pending != 1 : pending >= 2 && pending + padding >= 4;
    // Six bits cannot make a byte, so a single leftover character is refused. TQ and TQ== pass;
    // TQ= fails because 2 + 1 is below 4, and padding after complete groups fails because pending
    // is 0.
    if (!complete)
        return std::nullopt;
    // Two leftover characters hold 12 bits and three hold 18; the first byte is the top 8 of them.
    // TWE leaves the word 79236: shifted by 10 it gives 77, and shifted by 2 its low byte is 97.
    if (pending >= 2)
        data[size++] = static_cast<std::uint8_t>(word >> (pending == 2 ? 4 : 10));
    if (pending == 3)
        data[size++] = static_cast<std::uint8_t>(word >> 2);
    data.resize(size);
    return data;
}

std::string readDataCall(std::uint64_t firstSector, std::uint64_t count) {
    return std::string(XML_HEAD) + "<methodCall><methodName>readData</methodName><params>" +
           numberParam(firstSector) + numberParam(count) + "</params></methodCall>\r\n";
}

// The document is made in one buffer of its final size, the base64 text encoded into it.
std::string writeDataCall(std::uint64_t firstSector, ByteView data) {
    const std::string head = std::string(XML_HEAD) +
                             "<methodCall><methodName>writeData</methodName><params>" +
                             "<param><value><string>" + std::to_string(firstSector) +
                             "</string></value></param><param><value><base64>";
    constexpr std::string_view tail = "</base64></value></param></params></methodCall>\r\n";
    std::string call;
    // This is the exact final length, so none of the appends below has to reallocate and copy the
    // long text.
    call.reserve(head.size() + (data.size() + 2) / 3 * 4 + tail.size());
    call += head;
    appendBase64(call, data);
    call += tail;
    return call;
}

std::string base64Response(ByteView data) {
    constexpr std::string_view head = "<methodResponse><params><param><value><base64>";
    constexpr std::string_view tail = "</base64></value></param></params></methodResponse>\r\n";
    std::string response;
    response.reserve(XML_HEAD.size() + head.size() + (data.size() + 2) / 3 * 4 + tail.size());
    response += XML_HEAD;
    response += head;
    appendBase64(response, data);
    response += tail;
    return response;
}

std::optional<Bytes> base64Result(std::string_view response) {
    std::size_t at = 0;
    if (expect(response, at, "<?xml")) {
        at = response.find("?>", at);
        if (at == std::string_view::npos)
            return std::nullopt;
        at += 2;
    }
    if (!expect(response, at, "<methodResponse>") || !expect(response, at, "<params>") ||
        !expect(response, at, "<param>") || !expect(response, at, "<value>"))
        return std::nullopt;
    const auto text = element(response, at, "<base64>", "</base64>");
    if (!text || !expect(response, at, "</value>") || !expect(response, at, "</param>") ||
        !expect(response, at, "</params>") || !expect(response, at, "</methodResponse>"))
        return std::nullopt;
    return fromBase64(*text);
}

namespace {

// `<param><value>` a number `</value></param>`: a decimal string, or an int of at most nine
// digits (surely below 2^31; a longer one is left to the general parser, which refuses it).
std::optional<std::string_view> numberParameter(std::string_view call, std::size_t& at) {
    if (!expect(call, at, "<param>") || !expect(call, at, "<value>"))
        return std::nullopt;
    std::optional<std::string_view> number;
    for (const auto& [open, close] :
         {std::pair{"<string>", "</string>"}, {"<int>", "</int>"}, {"<i4>", "</i4>"}}) {
        std::size_t tried = at;
        if ((number = element(call, tried, open, close))) {
            // open[1] is 's' only for the string tag. A ten-digit int such as 2147483647 is thus
            // turned away although it fits, while a string may have any length here.
            if (open[1] != 's' && number->size() > 9)
                return std::nullopt;
            at = tried;
            break;
        }
    }
    if (!number || !isDigits(*number) || !expect(call, at, "</value>") ||
        !expect(call, at, "</param>"))
        return std::nullopt;
    return number;
}

// The call's head as our client writes it: an optional XML declaration, the method's name,
// and the opening of its parameters; `at` is then past them.
bool callOf(std::string_view call, std::size_t& at, std::string_view method) {
    if (expect(call, at, "<?xml")) {
        at = call.find("?>", at);
        if (at == std::string_view::npos)
            return false;
        at += 2;
    }
    // A missing name element compares unequal to method, so it fails like a different name; the
    // name must match exactly, with no spaces inside its tags.
    return expect(call, at, "<methodCall>") &&
           element(call, at, "<methodName>", "</methodName>") == method &&
           expect(call, at, "<params>");
}

} // namespace

std::optional<ReadDataCall> parseReadDataCall(std::string_view call) {
    std::size_t at = 0;
    if (!callOf(call, at, "readData"))
        return std::nullopt;
    const auto first = numberParameter(call, at);
    // count is empty too when first failed, so the test below covers both and first can be
    // dereferenced after it.
    const auto count = first ? numberParameter(call, at) : std::nullopt;
    if (!count || !expect(call, at, "</params>") || !expect(call, at, "</methodCall>"))
        return std::nullopt;
    return ReadDataCall{std::string(*first), std::string(*count)};
}

std::optional<WriteDataCall> parseWriteDataCall(std::string_view call) {
    std::size_t at = 0;
    if (!callOf(call, at, "writeData") || !expect(call, at, "<param>") ||
        !expect(call, at, "<value>"))
        return std::nullopt;
    std::optional<std::string_view> sector;
    for (const auto& [open, close] :
         {std::pair{"<string>", "</string>"}, {"<int>", "</int>"}, {"<i4>", "</i4>"}}) {
        std::size_t tried = at;
        if ((sector = element(call, tried, open, close))) {
            at = tried;
            break;
        }
    }
    if (!sector || !isDigits(*sector) || !expect(call, at, "</value>") ||
        !expect(call, at, "</param>") || !expect(call, at, "<param>") ||
        !expect(call, at, "<value>"))
        return std::nullopt;
    const auto text = element(call, at, "<base64>", "</base64>");
    if (!text || !expect(call, at, "</value>") || !expect(call, at, "</param>") ||
        !expect(call, at, "</params>") || !expect(call, at, "</methodCall>"))
        return std::nullopt;
    // Decoding comes last, once the whole frame has matched, so a document of another shape costs
    // no decoding and no buffer.
    auto data = fromBase64(*text);
    if (!data)
        return std::nullopt;
    return WriteDataCall{std::string(*sector), std::move(*data)};
}

} // namespace BulkXml
