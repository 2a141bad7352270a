/*
 * Reads and writes the measure-text language one element at a time. MeasureTextItemAt classifies
 * the element at a byte offset. MeasureTextCutLength walks those elements to find the longest
 * prefix that splits none of them. MeasureTextOf escapes a raw MIDI text, so that
 * MeasureTextItemAt reads every one of its characters back as a Character.
 */
#include "model/measuretext.h"

#include "platform/cp932.h"

namespace {

bool isSeparator(char c)
{
    return c == '\t' || c == ';' || c == '|';
}

} // namespace

MeasureTextItem MeasureTextItemAt(std::string_view text, size_t at)
{
    MeasureTextItem item;
    if (at >= text.size())
        return item;
    const char c = text[at];
    const bool more = at + 1 < text.size();
    // The lead-byte test comes first, so a trail byte equal to a backslash, ';' or '|' is never
    // read on its own. A lead byte that ends the text becomes a one-byte Character.
    if (platform::IsCp932Lead(static_cast<unsigned char>(c))) {
        item.kind = MeasureTextItem::Character;
        item.length = more ? 2 : 1;
        item.shown = text.substr(at, item.length);
    } else if (c == '\\' && more && text[at + 1] == 'n') {
        item.kind = MeasureTextItem::LineBreak;
        item.length = 2;
    } else if (c == '\\' && more && (isSeparator(text[at + 1]) || text[at + 1] == '\\' || text[at + 1] == '^')) {
        item.kind = MeasureTextItem::Character;
        item.length = 2;
        item.shown = text.substr(at + 1, 1);
    } else if (isSeparator(c)) {
        item.kind = MeasureTextItem::Separator;
        item.length = 1;
        item.separator = c;
    } else {
        item.kind = MeasureTextItem::Character;
        item.length = 1;
        item.shown = text.substr(at, 1);
    }
    return item;
}

std::string MeasureTextOf(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A lead byte with its trail is copied as a pair. A lead byte with no trail byte falls
        // through to the last branch and is copied unchanged.
        if (platform::IsCp932Lead(c) && i + 1 < text.size()) {
            out.append(text, i, 2);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else {
            // A caret starting the piece would be the mark of a centred
            // text.
            if (isSeparator(text[i]) || c == '\\' || (c == '^' && out.empty()))
                out += '\\';
            out += text[i];
        }
    }
    return out;
}

size_t MeasureTextCutLength(std::string_view text, size_t maxBytes)
{
    size_t at = 0;
    // Every element except End has a length of at least 1, so the walk always moves forward. It
    // stops at End or at the first element that would pass maxBytes. Example: "ab\;c" with
    // maxBytes 3 keeps "ab" and returns 2, because the two-byte "\;" would reach 4.
    for (MeasureTextItem item = MeasureTextItemAt(text, 0); item.kind != MeasureTextItem::End;
         item = MeasureTextItemAt(text, at)) {
        if (at + item.length > maxBytes)
            break;
        at += item.length;
    }
    return at;
}
