/*
 * Builds the 32-column text line shown for each track event, and works out the measure, step and
 * tick at which each event falls. FormatEventLine starts from a blank line and writes each piece
 * through Put, which clips at the line width. The kind of the event picks the layout, with
 * CommandName and ControllerName giving labels. EventPosition::Advance moves a position past one
 * event, looking at the kind of the event before it. At replays Advance from the start or from a
 * remembered position, and Shown adjusts the position of a same-measure event that closes an open
 * measure.
 */
#include "tonepad/editor/eventlines.h"

#include <algorithm>

#include "platform/cp932.h"
#include "tonepad/editor/spelling.h"
#include "tonepad/formats/songfile.h"

namespace tonepad {

namespace {

// Writes `text` into the line from `column`, never past its end.
void Put(std::string& line, int column, const std::string& text)
{
    // Characters past kEventLineWidth are dropped, never wrapped, so a column of 32 or more writes
    // nothing. The line must already be kEventLineWidth long.
    for (size_t i = 0; i < text.size() && column + static_cast<int>(i) < kEventLineWidth; ++i)
        line[static_cast<size_t>(column) + i] = text[i];
}

// After one of these kinds no measure is open, so Advance and Shown count a following same-measure
// event as one measure instead of two.
bool IsBoundaryKind(uint8_t k) { return k == kKindMeasureEnd || k == kKindSameMeasure; }

// Gives an 8-character label to command kinds that have no layout of their own, or null so the
// caller prints the kind in hex. A kind inside one of the four ranges indexes its table from the
// start of that range. Gaps between the ranges fall through to the switch.
const char* CommandName(uint8_t kind)
{
    static const char* const kDevice[] = {"DX7FUNC ", "DX.PARA ", "DX.PERF ", "TX.FUNC "};
    static const char* const kFourOp[] = {"FB-01 P ", "FB-01 S ", "TX81Z V ", "TX81Z A ", "TX81Z P ", "TX81Z S ",
                                          "TX81Z E ", "DX7-2 S ", "DX7-2 A ", "DX7-2 P ", "TX802 P "};
    static const char* const kBase[] = {"YamBase ", "YamPara ", "YamDev# ", "XGPara  "};
    static const char* const kModule[] = {"MKS-7   ", "RolBase ", "RolPara ", "RolDev# "};
    if (kind >= 0xC0 && kind <= 0xC3)
        return kDevice[kind - 0xC0];
    if (kind >= 0xC5 && kind <= 0xCF)
        return kFourOp[kind - 0xC5];
    if (kind >= 0xD0 && kind <= 0xD3)
        return kBase[kind - 0xD0];
    if (kind >= 0xDC && kind <= 0xDF)
        return kModule[kind - 0xDC];
    switch (kind) {
    case 0x9A: return "CONT EXC";
    case kKindBankLsbProgram: return "BnkLPrg ";
    case kKindBankMsbProgram: return "BnkMPrg ";
    case kKindKeyAfterTouch: return "AFTER K.";
    case kKindContinuation: return "  F7    ";
    case kKindEndOfTrack: return "TRACKEND";
    default: return nullptr;
    }
}

} // namespace

// Each label is padded to 8 characters, so it fills the name field before the numbers at column
// 17. Any controller not listed gets the generic CONTROL label.
const char* ControllerName(int controller)
{
    switch (controller) {
    case 0: return "PgBnkMs ";
    case 1: return "MODULAT ";
    case 5: return "PORTA T ";
    case 6: return "DATA(M) ";
    case 7: return "VOLUME  ";
    case 10: return "PANPOT  ";
    case 11: return "EXPRESS ";
    case 32: return "PgBnkLs ";
    case 38: return "DATA(L) ";
    case 64: return "PEDAL   ";
    case 65: return "PORTAM  ";
    case 66: return "SOSTEN  ";
    case 67: return "SOFT    ";
    case 84: return "LEGART  ";
    case 91: return "REVERB  ";
    case 93: return "CHORUS  ";
    case 98: return "NRPN(L) ";
    case 99: return "NRPN(M) ";
    case 100: return "RPN (L) ";
    case 101: return "RPN (M) ";
    default: return "CONTROL ";
    }
}

std::string FormatEventLine(const Model& m, const SeqEvent& e, int32_t measure, int32_t step)
{
    // The line starts fully blank at its final width, so Put never grows it and unwritten columns
    // read as spaces.
    std::string line(kEventLineWidth, ' ');
    // A measure or step of 0 or less leaves its 5 columns blank; the step keeps its colon.
    Put(line, 0, measure > 0 ? Format("%4d ", measure) : std::string(5, ' '));
    Put(line, 5, step > 0 ? Format("%4d:", step) : std::string("    :"));

    const uint8_t kind = e.kind();
    // Step times are unsigned. Capping them at INT32_MAX keeps %5d from printing a huge step time
    // as a negative number.
    const int stepTime = static_cast<int>(std::min<uint32_t>(e.step(), 0x7FFFFFFF));
    // The tail most kinds share: step time, first value and second value, 15 characters filling
    // columns 17 to 31.
    auto numbers = [&](int first, int second) { Put(line, 17, Format("%5d%5d%4d ", stepTime, first, second)); };
    // Reads byte i of the event's attached data. It gives 0 when there is no attached data or it
    // is too short, so a missing payload still formats.
    auto attached = [&](int i) {
        const std::vector<uint8_t>* bytes = m.AttachedBytes(e);
        return bytes && static_cast<int>(bytes->size()) > i ? static_cast<int>((*bytes)[static_cast<size_t>(i)]) : 0;
    };

    if (IsNote(kind)) {
        // A note with a zero gate or a zero velocity shows only its number, without a name or
        // octave.
        if (e.gate() != 0 && e.velocity() != 0) {
            // Notes are spelled in the first key of the song's key list, or with 0 sharps when the
            // list is empty.
            const int key = m.song.keys.empty() ? 0 : m.song.keys.front().sharps;
            std::string text = NoteName(key, kind);
            // Notes from 12 up get a one-digit octave taken from their staff step. Notes below 12
            // show "-1" instead.
            if (kind >= 12) {
                text += static_cast<char>('0' + (NoteStaffStep(key, kind) + 28) / 7);
                text += ' ';
            } else {
                text += "-1";
            }
            Put(line, 10, text + Format("%3d", kind));
        } else {
            Put(line, 10, Format("    %3d", kind));
        }
        numbers(e.gate(), e.velocity());
    } else if (kind >= 0x90 && kind <= 0x97) {
        // Kinds 0x90 to 0x97 show the digit 0 to 7 after the label.
        Put(line, 10, Format("UsrExc%1d  ", kind - 0x90));
        numbers(e.value1(), e.value2());
    } else if (kind == kKindTrackExclusive) {
        // The two numbers are the first two attached bytes, which the exclusive editor stores as
        // gate and velocity.
        Put(line, 10, Format("Tr.Excl%5d%5d%4d ", stepTime, attached(0), attached(1)));
    } else if (kind == kKindExternal) {
        // The attached bytes begin with the command's two parameter bytes;
        // a first byte of 0 marks a media command, anything else a program.
        Put(line, 10, attached(0) == 0 ? "MCI CMD  " : "RUN CMD  ");
        numbers(attached(0), attached(1));
    } else if (kind == kKindExclusiveCont) {
        Put(line, 10, "CONT EXC");
        numbers(attached(0), attached(1));
    } else if (kind == kKindKeyIn) {
        Put(line, 10, "KEY IN  ");
        Put(line, 17, Format("%5d%5d     ", stepTime, e.value1()));
    } else if (kind == kKindMidiChannel) {
        // value1 packs port and channel. A value of 255 or more shows OFF, and 64 to 254 show
        // dashes. Below 64 the port letter is p/16 and the channel is p%16+1; for example, 17
        // shows "B 2".
        Put(line, 10, Format("MIDI CH.%4d  ", stepTime));
        const int p = e.value1();
        if (p > 254)
            Put(line, 24, "OFF     ");
        else if (p >= 64)
            Put(line, 24, "---     "); // no port of the four
        else
            Put(line, 24, Format("%c%2d     ", 'A' + p / 16, p % 16 + 1));
    } else if (kind == kKindTempo) {
        Put(line, 10, Format("TEMPO  %5d%5d%4d ", stepTime, e.factor(), e.graduation()));
    } else if (kind == kKindAfterTouch) {
        Put(line, 10, "AFTER C.");
        Put(line, 17, Format("%5d%5d     ", stepTime, e.value1()));
    } else if (kind == kKindControl) {
        Put(line, 10, ControllerName(e.value1()));
        numbers(e.value1(), e.value2());
    } else if (kind == kKindProgram) {
        Put(line, 10, Format("PROGRAM%5d%5d     ", stepTime, e.value1()));
    } else if (kind == kKindPitchBend) {
        // The bend takes columns 26 to 30, and the first-value column stays blank.
        Put(line, 10, Format("PITCH  %5d    %5d ", stepTime, e.bend()));
    } else if (kind == kKindMusicKey) {
        Put(line, 10, "Music Key " + KeyName(e.keySharps(), e.keyMinor()) + "     ");
    } else if (kind == kKindComment) {
        std::string text;
        // The comment text is the attached bytes up to the first zero byte, or all of them when
        // there is no zero.
        if (const std::vector<uint8_t>* bytes = m.AttachedBytes(e))
            for (uint8_t b : *bytes) {
                if (b == 0)
                    break;
                text += static_cast<char>(b);
            }
        if (text.size() > 20) {
            // Cut at a character boundary: a double-byte character that
            // does not fit whole leaves a blank.
            text = platform::Cp932Cut(text, 20);
            text.resize(20, ' ');
        }
        // %20s right-aligns a text shorter than 20 characters.
        Put(line, 10, Format("%20s  ", text.c_str()));
    } else if (kind == kKindRepeatEnd) {
        Put(line, 10, Format("     ]%6d          ", stepTime));
    } else if (kind == kKindRepeatStart) {
        Put(line, 10, "     [                ");
    } else if (kind == kKindSameMeasure) {
        Put(line, 10, "========");
        // A same-measure line shows the measure it refers to, between two bars.
        Put(line, 18, Format("%4d", e.refMeasure()));
        Put(line, 22, " ======== ");
    } else if (kind == kKindMeasureEnd) {
        // A measure end shows the measure's length.
        Put(line, 10, Format("----- %6ld -------- ", static_cast<long>(e.measureLength())));
    } else if (kind == kKindFree) {
        Put(line, 10, std::string(22, ' '));
    } else if (const char* name = CommandName(kind)) {
        Put(line, 10, name);
        numbers(e.value1(), e.value2());
    } else {
        // An unknown kind is printed as its hex value, followed by the usual numbers.
        Put(line, 10, Format("%8lx", static_cast<unsigned long>(kind)));
        numbers(e.value1(), e.value2());
    }

    // Column 21 is the last digit of the step time, so a zero step time shows blank instead of 0.
    if (IsTimed(kind)) {
        if (e.step() == 0)
            line[21] = ' ';
        // The tie star overwrites the leading column of the velocity's %4d field.
        if (IsNote(kind) && e.tie())
            line[27] = '*';
    }
    return line;
}

// Only a timed event with a non-zero step time advances step and tick, with tick capped at
// INT32_MAX. For example, starting at measure 1, two notes of step 48 give step 3 and tick 96. A
// following same-measure event then adds 2 measures, giving measure 3. The index advances even
// past the track's end.
void EventPosition::Advance(const Model& m, const TrackRecord* track)
{
    const SeqEvent* e = m.EventIfAny(track, index);
    if (e) {
        const uint8_t k = e->kind();
        // For the first event, the previous kind counts as a measure end, so a leading
        // same-measure event adds only one measure.
        const uint8_t before = index == 0 ? static_cast<uint8_t>(kKindMeasureEnd) : m.EventKind(track, index - 1);
        if (IsTimed(k) && e->step() != 0) {
            ++step;
            tick = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(tick) + e->step(), INT32_MAX));
        } else if (k == kKindMeasureEnd) {
            ++measure;
            step = 1;
            tick = 0;
        } else if (k == kKindSameMeasure) {
            measure += IsBoundaryKind(before) ? 1 : 2;
            step = 1;
            tick = 0;
        }
    }
    ++index;
}

// A same-measure event after a non-boundary event belongs to the next measure. For example, at
// measure 2, step 4 it is shown at measure 3, step 1, tick 0, which matches Advance moving on to
// measure 4 past it.
EventPosition EventPosition::Shown(const Model& m, const TrackRecord* track) const
{
    EventPosition p = *this;
    if (index > 0 && m.EventKind(track, index) == kKindSameMeasure && !IsBoundaryKind(m.EventKind(track, index - 1))) {
        ++p.measure;
        p.step = 1;
        p.tick = 0;
    }
    return p;
}

// `from` is reused only when it lies at or before index; otherwise the walk starts at measure 1.
// The walk stops at the track's event count, and the index is then set to the one asked for, so a
// position past the end keeps the last measure. A null track gives the start position.
EventPosition EventPosition::At(const Model& m, const TrackRecord* track, int32_t index, const EventPosition* from)
{
    EventPosition p;
    if (from && from->index <= index)
        p = *from;
    const int32_t end = track ? std::min(index, track->eventCount) : 0;
    while (p.index < end)
        p.Advance(m, track);
    p.index = std::max(p.index, index);
    return p;
}

} // namespace tonepad
