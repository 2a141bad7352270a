// An edit box limit counted in code page 932 bytes, the way the system
// stores the text: a double-byte character counts two, and a text that is
// too long is cut after the last whole character that fits.
#pragma once

#include <QString>
#include <QValidator>

#include <cstddef>

// `text` cut to at most `maxBytes` bytes of code page 932 at a character
// boundary (a character the code page lacks counts as one byte, as '?').
QString CutToCp932Bytes(const QString& text, size_t maxBytes);

// Keeps an edit box's text within `maxBytes` while the user types or pastes.
class Cp932LengthValidator : public QValidator {
    Q_OBJECT
public:
    Cp932LengthValidator(size_t maxBytes, QObject* parent = nullptr);
    State validate(QString& input, int& pos) const override;
    size_t MaxBytes() const { return maxBytes_; }

private:
    size_t maxBytes_;
};

// True when every character of `text` has a code page 932 form, so that
// storing it loses nothing.
bool Cp932CanHold(const QString& text);
// The first character of `text` that code page 932 lacks, or an empty text.
QString FirstCharWithoutCp932(const QString& text);
