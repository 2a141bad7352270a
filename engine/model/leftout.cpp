/*
 * Turns limit notices into English sentences and passes each one on at most once per engine image.
 * TellLeftOut reduces a notice to a key with ToldAs. It clears its told list whenever the engine's
 * image pointer or serial has changed, and it drops a key that was already told. A new notice goes
 * to the engine's sink or, when there is none, to nError as its English sentence. KeepInField
 * writes a name into a fixed field at a whole-character cut and reports that cut through the same
 * path. LimitLeftOut reads the told list back for the current image.
 */
#include "model/leftout.h"

#include "common/scorelimits.h"
#include "model/state.h"
#include "model/support.h"
#include "platform/cp932.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// snprintf always zero-ends the 512-byte buffer, so a sentence longer than 511 bytes comes back
// cut there rather than overrunning it.
std::string format(const char* pattern, auto... values)
{
    char text[512];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// Whether the told limits belong to the engine's image; they are forgotten
// when another image comes.
bool toldOfThisImage(const SvxModelState* e)
{
    // Both the buffer address and the serial must match: a new image that lands at the same
    // address is told apart only by a different imageSerial.
    return e->limitsTold.image == e->image.data() && e->limitsTold.serial == e->imageSerial;
}

// The text a NameCut or TextAtZero notice names, as the start of a sentence.
std::string SongTextEnglish(const LeftOut& n)
{
    switch (n.what) {
    case SongText::Title:
        return "The song's title";
    case SongText::Credit:
        return "A credit of the song";
    case SongText::Name:
        return format("Track %d's name", n.track);
    case SongText::SecondName:
        return format("Track %d's second name", n.track);
    case SongText::Text:
        return format("A text of track %d in measure %d", n.track, n.measure);
    case SongText::Lyric:
        return format("A lyric of track %d in measure %d", n.track, n.measure);
    case SongText::Marker:
        return format("A marker in measure %d", n.measure);
    }
    // Reached only for a value outside SongText; the sentence then starts with nothing.
    return {};
}

} // namespace

std::string LeftOutQuote(std::string_view text)
{
    // A text of exactly 60 bytes is returned whole, with no "...". For a longer one, Cp932Cut
    // keeps whole characters only. Example: a 61-byte text whose bytes 59 and 60 form one
    // double-byte character comes back as its first 59 bytes plus "...".
    if (text.size() <= kLeftOutQuoteBytes)
        return std::string(text);
    return platform::Cp932Cut(text, kLeftOutQuoteBytes) + "...";
}

LeftOutTold ToldAs(const LeftOut& notice)
{
    // Only the three track-related kinds keep their track and text in the key. Two NameCut notices
    // for track 3's name and its second name are therefore told separately. Every other kind
    // collapses to track -1 and SongText::Name, so a second Tracks or Metre notice for the same
    // image is dropped whatever its numbers.
    switch (notice.kind) {
    case ScoreLimit::TrackKeys:
    case ScoreLimit::NameCut:
    case ScoreLimit::TextAtZero:
        return {notice.kind, notice.track, notice.what};
    default:
        return {notice.kind, -1, SongText::Name};
    }
}

std::string LeftOutEnglish(const LeftOut& n)
{
    switch (n.kind) {
    case ScoreLimit::Tracks:
        // The longer sentence is used only when the header's count is known (named >= 0) and
        // differs from the count found. Example: named 70, count 68, limit 64 gives "names 70
        // tracks and the file holds 68; only the first 64 are read."
        if (n.named >= 0 && n.named != n.count)
            return format("The header of this MIDI file names %lld tracks and the file holds %lld; only the first "
                          "%lld are read.",
                          n.named, n.count, n.limit);
        return format("This MIDI file has %lld tracks; only the first %lld are read.", n.count, n.limit);
    case ScoreLimit::SongSize:
        return common::ScoreCutMessage(n.track, n.measure);
    case ScoreLimit::LastTick:
        return format("Track %d runs on past the latest time a score can hold, in measure %d: the rest of it is left "
                      "out.",
                      n.track, n.measure);
    case ScoreLimit::Measures:
        return format("This MIDI file holds notes after measure %lld, the last a score can hold: they are left out "
                      "(first met in track %d).",
                      n.limit, n.track);
    case ScoreLimit::TextsPastLastMeasure:
        return format("This MIDI file holds lyrics, chord names or markers after measure %lld, the last a score can "
                      "hold: they are left out (first met in track %d).",
                      n.limit, n.track);
    case ScoreLimit::MeasureText:
        return format("Track %d has more lyrics or chord names in measure %d than the %lld bytes a measure keeps for "
                      "a staff: the rest of them is left out.",
                      n.track, n.measure, n.limit);
    case ScoreLimit::TimeSignatures:
    case ScoreLimit::KeySignatures:
        // One sentence serves both kinds; the kind only picks the word "key" or "time".
        return format("This MIDI file has more than %lld %s signatures: those from measure %d on are left out.",
                      n.limit, n.kind == ScoreLimit::KeySignatures ? "key" : "time", n.measure);
    case ScoreLimit::Metre:
        return format("This song has a time signature %d/%d at measure %d that cannot be laid out; it is left "
                      "out.",
                      n.numerator, n.denominator, n.measure);
    case ScoreLimit::ChordNotes:
        // The last number is derived: a chord with count 20 and limit 16 reads "the other 4 may be
        // drawn over them".
        return format("Off Limit: the chord of %lld notes in track %d, measure %d has more than the %lld notes whose "
                      "heads and accidentals a chord sets apart; the other %lld may be drawn over them.",
                      n.count, n.track, n.measure, n.limit, n.count - n.limit);
    case ScoreLimit::Markers:
        return format("This MIDI file has more markers in a measure than its text holds (%lld bytes): %lld marker%s "
                      "left out, the first in measure %d.",
                      n.limit, n.count, n.count == 1 ? " is" : "s are", n.measure);
    case ScoreLimit::TextLines:
        return format("A marker, chord name or lyric in measure %d takes more than the %lld lines a measure's text "
                      "may take within the staves: the rest of it is left out.",
                      n.measure, n.limit);
    case ScoreLimit::TrackKeys:
        return format("Track %d has key signatures that differ from those of track %d, in which the score is "
                      "written (the first in measure %d): they are left out.",
                      n.track, n.from, n.measure);
    case ScoreLimit::NameCut:
        // The limit printed here is the field's byte count. Both quotes go through LeftOutQuote,
        // so each shows at most 60 bytes followed by "...".
        return SongTextEnglish(n) + format(" is longer than the %lld bytes its field holds: the page shows \"", n.limit) +
               LeftOutQuote(n.shown) + "\", without \"" + LeftOutQuote(n.lost) + "\".";
    case ScoreLimit::TextAtZero:
        return SongTextEnglish(n) + " holds a zero byte: the page shows \"" + LeftOutQuote(n.shown) +
               "\", without the \"" + LeftOutQuote(n.lost) + "\" after it.";
    case ScoreLimit::Memory:
        return "Memory ran out while the song was laid out: what could not be had is left out.";
    case ScoreLimit::BeatPieces:
        return format("This song holds more notes than can be laid out in full: from track %d, measure %d on, its "
                      "long notes are not cut into tied notes at the beats and bar lines.",
                      n.track, n.measure);
    }
    return {};
}

void TellLeftOut(SvxModelState* e, const LeftOut& notice)
{
    // With no engine the notice is dropped and nothing is recorded, so LimitLeftOut cannot report
    // it.
    if (!e)
        return;
    auto& told = e->limitsTold;
    // The told list belongs to one image. When a new image comes, the list is emptied and every
    // notice may be told again. Otherwise the list only grows by keys it does not already hold.
    if (!toldOfThisImage(e)) {
        told.image = e->image.data();
        told.serial = e->imageSerial;
        told.told.clear();
    }
    const LeftOutTold as = ToldAs(notice);
    if (std::find(told.told.begin(), told.told.end(), as) != told.told.end())
        return;
    // The key is recorded before delivery. A sink therefore sees each key once, and LimitLeftOut
    // turns true even for a Memory notice that no box reports.
    told.told.push_back(as);
    if (e->leftOutSink)
        e->leftOutSink(notice);
    else if (notice.kind != ScoreLimit::Memory)
        nError(e, LeftOutEnglish(notice), kCaptionAbort);
}

size_t KeepInField(SvxModelState* e, char* field, size_t size, std::string_view text, LeftOut about)
{
    // The field's last byte is kept for the terminating zero, so size must be at least 1.
    // Cp932CutLength stops before a character that would not fit whole.
    const size_t kept = platform::Cp932CutLength(text, size - 1);
    // The whole field is cleared first, so every byte after the kept text is zero and the field
    // always ends in zero.
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), kept);
    // Example: size 17 and a 20-byte ASCII name keep 16 bytes. The notice then carries limit 16,
    // shown as the first 16 bytes and lost as the last 4.
    if (kept < text.size()) {
        about.kind = ScoreLimit::NameCut;
        about.limit = static_cast<long long>(size - 1);
        about.shown = std::string(text.substr(0, kept));
        about.lost = std::string(text.substr(kept));
        TellLeftOut(e, about);
    }
    return kept;
}

bool LimitLeftOut(const SvxModelState* e)
{
    // This is false for a null engine, and for an engine whose told list still belongs to an
    // earlier image.
    return e && toldOfThisImage(e) && !e->limitsTold.told.empty();
}
