/*
 * Keeps the event template list as a singly linked chain owned by TTGDATA, loads it from and saves
 * it to the EVENTS section of the INI file, and looks templates up by index or by their leading
 * format characters. Every field passes through Field, so text from the file or the user is cut to
 * its byte limit and holds no line break when it is stored. Insert, Delete and At walk the chain
 * through a pointer to the current link, so the head needs no special case. After templates are
 * deleted, Relabel lets every event of a song match against the list again.
 */
#include "app/model/templates.h"

#include "app/model/song.h"
#include "common/chain.h"
#include "platform/cp932.h"
#include "platform/profile.h"

#include <algorithm>

namespace {

constexpr char kSection[] = "EVENTS";

std::string Field(const std::string& text, size_t maxBytes)
{
    // Cut first, then each line break is replaced one byte for one byte, so the length stays
    // within maxBytes.
    std::string s = platform::Cp932Cut(text, maxBytes);
    std::replace_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return s;
}

} // namespace

void SetTemplateFormat(TTONEGENERATOR& t, const std::string& cp932)
{
    t.format = Field(cp932, kFormatBytes);
}

void SetTemplateName(TTONEGENERATOR& t, const std::string& cp932)
{
    t.name = Field(cp932, kNameBytes);
}

void SetTemplateComment(TTONEGENERATOR& t, const std::string& cp932)
{
    t.comment = Field(cp932, kCommentBytes);
}

TTGDATA::TTGDATA(const std::string& settingsFolder) : path(settingsFolder + kTemplateFileName)
{
    // The list starts empty, so this Load leaves just the file's templates in it.
    Load();
}

TTGDATA::~TTGDATA()
{
    common::DeleteChain(first);
}

void TTGDATA::Load()
{
    platform::IniFile ini(path);
    int n = ini.getInt(kSection, "MSGS", 0);
    // keys() counts every key of the section, MSGS included, so the limit is loose but bounded:
    // MSGS=1000000 in a section of 31 keys reads at most 31 templates. A negative count reads
    // none.
    n = std::min<long long>(n, static_cast<long long>(ini.keys(kSection).size()));
    TTONEGENERATOR** link = &first;
    // Walks to the null link at the end, so a second Load appends rather than replaces.
    while (*link)
        link = &(*link)->next;
    for (int k = 1; k <= n; ++k) {
        auto* t = new TTONEGENERATOR;
        std::string number = std::to_string(k);
        SetTemplateFormat(*t, ini.getString(kSection, "FMT" + number, ""));
        SetTemplateName(*t, ini.getString(kSection, "NAME" + number, ""));
        SetTemplateComment(*t, ini.getString(kSection, "CMNT" + number, ""));
        *link = t;
        link = &t->next;
    }
}

bool TTGDATA::Save(std::string* error)
{
    platform::IniFile ini(path);
    int k = 0;
    // Templates are numbered from 1 in list order, the numbering Load reads back.
    for (const TTONEGENERATOR* t = first; t; t = t->next) {
        std::string number = std::to_string(++k);
        ini.set(kSection, "FMT" + number, t->format);
        ini.set(kSection, "NAME" + number, t->name);
        ini.set(kSection, "CMNT" + number, t->comment);
    }
    ini.setInt(kSection, "MSGS", k);
    if (ini.save())
        return true;
    // The INI file's own message is passed on; the list in memory is not touched.
    if (error)
        *error = ini.lastError();
    return false;
}

TTONEGENERATOR* TTGDATA::Insert(int position)
{
    TTONEGENERATOR** link = &first;
    // Stops at the end of the chain, so a position past it appends: Insert(5) on three templates
    // makes the fourth. A negative position leaves link at the head.
    for (int i = 0; i < position && *link; ++i)
        link = &(*link)->next;
    auto* t = new TTONEGENERATOR;
    t->next = *link;
    *link = t;
    return t;
}

void TTGDATA::Delete(int position)
{
    if (position < 0)
        return;
    TTONEGENERATOR** link = &first;
    for (int i = 0; i < position && *link; ++i)
        link = &(*link)->next;
    // A position past the end leaves *link null, and nothing is deleted.
    if (TTONEGENERATOR* t = *link) {
        *link = t->next;
        delete t;
    }
}

TTONEGENERATOR* TTGDATA::At(int position) const
{
    if (position < 0)
        return nullptr;
    TTONEGENERATOR* t = first;
    while (t && position-- > 0)
        t = t->next;
    return t;
}

int TTGDATA::Count() const
{
    int n = 0;
    for (const TTONEGENERATOR* t = first; t; t = t->next)
        ++n;
    return n;
}

int FindTemplateByStatus(const TTONEGENERATOR* first, char c1, char c2)
{
    int i = 0;
    // i counts every template, skipped or not, so the result is an index At accepts.
    for (const TTONEGENERATOR* t = first; t; t = t->next, ++i) {
        const std::string& f = t->format;
        if (f.empty() || f[0] != c1)
            continue;
        // 'x' as c2 matches any second character or none: the format "9" matches c1 '9' with c2
        // 'x', but not with c2 '0'.
        if (c2 == 'x' || (f.size() > 1 && f[1] == c2))
            return i;
    }
    return -1;
}

void Relabel(TSONG& song, const TTONEGENERATOR* first)
{
    // One scratch string serves MatchTemplate for every event of every track.
    std::string scratch;
    for (TTRACK* t = song.tracks; t; t = t->next)
        for (TEVENT* e = t->events; e; e = e->next)
            e->MatchTemplate(first, scratch);
}
