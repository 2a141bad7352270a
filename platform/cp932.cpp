#include "cp932.h"

#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace platform {

namespace {

// A conversion descriptor, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as possible; returns the number of input bytes taken.
    // On a stop, `err` holds the errno of iconv (0 when all was taken).
    size_t run(const char* in, size_t inLen, std::string& out, int& err)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        size_t left = inLen;
        char buf[1024];
        err = 0;
        while (left > 0) {
            char* dst = buf;
            size_t room = sizeof buf;
            size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, static_cast<size_t>(dst - buf));
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG)
                    continue;
                err = errno;
                break;
            }
        }
        return inLen - left;
    }

private:
    iconv_t cd_;
};

// One descriptor per direction, shared under a lock. (A thread-local one would
// pin any shared library that converts text in memory until its thread ends.)
std::mutex& converterLock()
{
    static std::mutex m;
    return m;
}

Converter& toUtf8()
{
    static Converter c("UTF-8", "CP932");
    return c;
}

Converter& toCp932()
{
    static Converter c("CP932", "UTF-8");
    return c;
}

constexpr const char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// Length of the UTF-8 sequence that starts with `c`, 1 for a stray byte.
size_t utf8SequenceLength(const unsigned char* p, size_t left)
{
    unsigned char c = p[0];
    size_t n = 1;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    if (n > left)
        return 1;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 1;
    return n;
}

} // namespace

std::string Cp932ToUtf8(std::string_view cp932)
{
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    std::lock_guard<std::mutex> lock(converterLock());
    Converter& cv = toUtf8();
    size_t pos = 0;
    while (pos < cp932.size()) {
        if (!cv.ok()) {
            // No converter: keep ASCII, replace the rest.
            unsigned char c = static_cast<unsigned char>(cp932[pos]);
            if (c < 0x80) {
                out += static_cast<char>(c);
                ++pos;
            } else {
                out += kReplacement;
                pos += (IsCp932Lead(c) && pos + 1 < cp932.size()) ? 2 : 1;
            }
            continue;
        }
        int err = 0;
        pos += cv.run(cp932.data() + pos, cp932.size() - pos, out, err);
        if (pos >= cp932.size())
            break;
        // The byte at pos starts a sequence the code page cannot map, or a
        // double-byte character cut by the end of the text.
        unsigned char c = static_cast<unsigned char>(cp932[pos]);
        out += kReplacement;
        if (IsCp932Lead(c) && pos + 1 < cp932.size()) {
            unsigned char t = static_cast<unsigned char>(cp932[pos + 1]);
            // A valid trail byte belongs to the broken character; anything
            // else is read again as a character of its own.
            pos += (t >= 0x40 && t <= 0xFC && t != 0x7F) ? 2 : 1;
        } else {
            pos += 1;
        }
    }
    return out;
}

std::string Utf8ToCp932(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::lock_guard<std::mutex> lock(converterLock());
    Converter& cv = toCp932();
    size_t pos = 0;
    while (pos < utf8.size()) {
        if (!cv.ok()) {
            unsigned char c = static_cast<unsigned char>(utf8[pos]);
            if (c < 0x80)
                out += static_cast<char>(c);
            else
                out += '?';
            pos += utf8SequenceLength(reinterpret_cast<const unsigned char*>(utf8.data()) + pos,
                                      utf8.size() - pos);
            continue;
        }
        int err = 0;
        pos += cv.run(utf8.data() + pos, utf8.size() - pos, out, err);
        if (pos >= utf8.size())
            break;
        out += '?';
        pos += utf8SequenceLength(reinterpret_cast<const unsigned char*>(utf8.data()) + pos,
                                  utf8.size() - pos);
    }
    return out;
}

size_t Cp932CutLength(std::string_view text, size_t maxBytes)
{
    size_t pos = 0;
    const size_t n = text.size() < maxBytes ? text.size() : maxBytes;
    while (pos < n) {
        unsigned char c = static_cast<unsigned char>(text[pos]);
        size_t len = IsCp932Lead(c) ? 2 : 1;
        if (pos + len > n)
            break;
        pos += len;
    }
    return pos;
}

bool IsValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        unsigned char low = 0x80, high = 0xBF; // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                low = 0xA0; // no overlong forms
            else if (c == 0xED)
                high = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (n - i < len || p[i + 1] < low || p[i + 1] > high)
            return false;
        for (size_t k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += len;
    }
    return true;
}

namespace {

void appendEscaped(std::string& out, unsigned char c)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

// UTF-8 text with its control characters escaped.
std::string escapeControls(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            appendEscaped(out, c);
        else
            out += ch;
    }
    return out;
}

} // namespace

std::string PathForDisplay(std::string_view path)
{
    if (IsValidUtf8(path))
        return escapeControls(path);
    const std::string read = Cp932ToUtf8(path);
    if (read.find(kReplacement) == std::string::npos)
        return escapeControls(read);
    // Neither: the well-formed UTF-8 stays, every other byte is escaped.
    std::string out;
    size_t i = 0;
    while (i < path.size()) {
        size_t len = 1;
        const auto c = static_cast<unsigned char>(path[i]);
        if (c >= 0x80) {
            len = utf8SequenceLength(reinterpret_cast<const unsigned char*>(path.data()) + i, path.size() - i);
            if (len == 1 || !IsValidUtf8(path.substr(i, len))) {
                appendEscaped(out, c);
                ++i;
                continue;
            }
        }
        out += escapeControls(path.substr(i, len));
        i += len;
    }
    return out;
}

std::string PathToCp932(std::string_view path)
{
    return Utf8ToCp932(PathForDisplay(path));
}

} // namespace platform
