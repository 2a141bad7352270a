// The event template list of the program and its file scorvexw.evt.
//
// A template (TTONEGENERATOR, events.h) is a hexadecimal pattern with a name
// and a comment; the song labels each event with the first template whose
// pattern matches it. TTGDATA owns the list, in file order.
//
// scorvexw.evt lives in the settings folder. It is a private-profile INI
// file (code page 932) with one section "EVENTS": "MSGS" the number of
// templates, then for each template n from 1 the keys "FMT"n, "NAME"n and
// "CMNT"n. A missing key reads as empty; keys numbered above "MSGS" are
// ignored when reading and kept when writing.
//
// Texts are CP932 bytes, each at most its field's length (kFormatBytes,
// kNameBytes, kCommentBytes), cut at a character boundary.
#pragma once

#include "app/model/events.h"

#include <cstddef>
#include <string>

class TSONG;

inline constexpr size_t kFormatBytes = 47;
inline constexpr size_t kNameBytes = 31;
inline constexpr size_t kCommentBytes = 47;
inline constexpr char kTemplateFileName[] = "scorvexw.evt";

class TTGDATA {
public:
    // The list of `folder` + "scorvexw.evt" (folder ends with a separator),
    // read at once. A missing or unreadable file gives an empty list.
    explicit TTGDATA(const std::string& settingsFolder);
    ~TTGDATA(); // destroys every template
    TTGDATA(const TTGDATA&) = delete;
    TTGDATA& operator=(const TTGDATA&) = delete;

    // Appends the templates of the file to the list. A count larger than
    // the number of keys the section holds is read as that number (a broken
    // count cannot make millions of empty templates).
    void Load();
    // Writes every template, then "MSGS", keeping every other line of the
    // file; the file is replaced whole or not at all. False when it could
    // not be written (`error` tells why); the file is then as it was.
    bool Save(std::string* error = nullptr);

    // A new empty template that becomes the one at `position` (0 or below
    // the head; beyond the end it is appended).
    TTONEGENERATOR* Insert(int position);
    // Unlinks and destroys the template at `position`; nothing when there
    // is none. Events labelled with it must be labelled again (Relabel).
    void Delete(int position);
    TTONEGENERATOR* At(int position) const;
    int Count() const;

    TTONEGENERATOR* first = nullptr; // owned, linked through next
    std::string path;
};

// The template fields, cut to their lengths at a character boundary (and
// with line breaks, which the file cannot hold, turned into blanks).
void SetTemplateFormat(TTONEGENERATOR& t, const std::string& cp932);
void SetTemplateName(TTONEGENERATOR& t, const std::string& cp932);
void SetTemplateComment(TTONEGENERATOR& t, const std::string& cp932);

// The index of the first template whose format begins with `c1` and, unless
// `c2` is 'x', has `c2` as its second character (exact characters); -1 when
// none does.
int FindTemplateByStatus(const TTONEGENERATOR* first, char c1, char c2);

// Labels every event of the song again from `first` (after templates were
// deleted, so that no event points at one that is gone).
void Relabel(TSONG& song, const TTONEGENERATOR* first);
