// Code page 932 text: the system's own byte strings, and their conversion to
// and from UTF-8 where a text meets the screen, a dialog or a terminal.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A lead byte of a double-byte character. Half-width katakana (0xA1-0xDF)
// are single bytes and never lead bytes.
constexpr bool IsCp932Lead(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Converts CP932 bytes to UTF-8. Never fails: a broken or cut double-byte
// sequence, or a byte the code page does not map, becomes U+FFFD.
std::string Cp932ToUtf8(std::string_view cp932);

// Converts UTF-8 to CP932 bytes. Never fails: a character the code page
// cannot hold, or a malformed UTF-8 sequence, becomes '?'.
std::string Utf8ToCp932(std::string_view utf8);

// Length of the longest prefix of `text` that is at most `maxBytes` long
// and does not end in the middle of a double-byte character.
size_t Cp932CutLength(std::string_view text, size_t maxBytes);

// `text` cut to at most `maxBytes` bytes at a character boundary.
inline std::string Cp932Cut(std::string_view text, size_t maxBytes)
{
    return std::string(text.substr(0, Cp932CutLength(text, maxBytes)));
}

// Whether `text` is well-formed UTF-8 (no stray, overlong or surrogate
// sequences).
bool IsValidUtf8(std::string_view text);

// A file path (native bytes, as the file system holds them) as UTF-8 text
// to show: a UTF-8 name as it is; a name that is not UTF-8 but reads whole
// as code page 932 (as names from old archives do) in that reading; any
// other byte that is not UTF-8 as "\xNN". Control characters are always
// shown as "\xNN", so that a name never breaks a line or a menu. Only for
// showing: the path itself stays the bytes it is.
std::string PathForDisplay(std::string_view path);

// The same as code page 932 text, for messages and page texts of the
// system's own code page.
std::string PathToCp932(std::string_view path);

} // namespace platform
