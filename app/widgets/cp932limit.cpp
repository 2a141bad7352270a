/*
 * Measures text in code page 932 bytes one character at a time, in order to cut it to a byte limit
 * (also as an edit box validator) and to find characters the code page cannot hold.
 */
#include "app/widgets/cp932limit.h"

#include "platform/cp932.h"

QString CutToCp932Bytes(const QString& text, size_t maxBytes)
{
    size_t bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // One character: a surrogate pair stays whole.
        qsizetype next = end + (text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1);
        // Each character is converted on its own and the sizes are summed; with maxBytes 3, "あい"
        // keeps "あ" (2 bytes), because adding the second character would make 4.
        size_t size = platform::Utf8ToCp932(text.mid(end, next - end).toStdString()).size();
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end = next;
    }
    return text.left(end);
}

Cp932LengthValidator::Cp932LengthValidator(size_t maxBytes, QObject* parent) : QValidator(parent), maxBytes_(maxBytes)
{
}

QValidator::State Cp932LengthValidator::validate(QString& input, int& pos) const
{
    QString cut = CutToCp932Bytes(input, maxBytes_);
    if (cut.size() != input.size()) {
        input = cut;
        pos = std::min<int>(pos, static_cast<int>(input.size()));
    }
    // The result is always Acceptable: an over-long input is cut here rather than refused, and the
    // cursor is held inside the cut text.
    return Acceptable;
}

QString FirstCharWithoutCp932(const QString& text)
{
    // The conversion writes '?' for a character the code page lacks (and
    // for U+FFFD, which stands for bytes that were broken already).
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype next = at + (text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1);
        const QString one = text.mid(at, next - at);
        // A literal '?' is skipped, because it converts to '?' itself.
        if (one != QStringLiteral("?") && platform::Utf8ToCp932(one.toStdString()) == "?")
            return one;
        at = next;
    }
    return {};
}

bool Cp932CanHold(const QString& text)
{
    return FirstCharWithoutCp932(text).isEmpty();
}
