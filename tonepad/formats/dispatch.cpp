/*
 * Routes song loads and saves to the RCP, G36 and MIDI readers and writers, and runs the file menu
 * and the library's conversion. Loading reads the first 32 bytes for an identification and falls
 * back to the extension only when there is none. Every save goes through WriteSongTo, which writes
 * into a SongFileWriter and commits only a complete result. ConvertSongFile builds a Model of its
 * own, loads and writes through the same functions, and reads the written file back into a second
 * Model to tell how far its end moved. FileMenu maps a command to a dialog title, a filter and one
 * of these operations.
 */
#include "tonepad/formats/dispatch.h"

#include <cstring>
#include <optional>
#include <sys/stat.h>

#include "platform/folders.h"
#include "tonepad/formats/g36file.h"
#include "tonepad/formats/partfile.h"
#include "tonepad/formats/rcpfile.h"
#include "tonepad/formats/recordio.h"
#include "tonepad/formats/smfread.h"
#include "tonepad/formats/smfwrite.h"
#include "tonepad/formats/songend.h"

namespace tonepad {

// Each filter is pairs of "description|pattern" joined by "|", with several patterns of one entry
// joined by ";".
const char* const kFilterSongs = "ALL|*.mid;*.rcp;*.r36;*.g36;*.g18|MID|*.mid|RCP|*.rcp|R36|*.r36|G36|*.g36|G18|*.g18";
const char* const kFilterSequencer = "RCP|*.rcp|R36|*.r36|G36|*.g36|G18|*.g18";
const char* const kFilterParts = "PRT|*.prt|GRT|*.grt";
const char* const kFilterGsd = "GSD|*.gsd";
const char* const kFilterMidi = "MID|*.mid";
const char* const kFilterRex = "REX|*.rex";
const char* const kFilterAny = "ALL|*.*";

namespace {

std::string NoticePath(const Model& m)
{
    return PathForNotice(m.song.workFileName);
}

// Whether anything (a file, a folder, a device) goes by the name.
bool PathExists(const std::string& path)
{
    struct stat st;
    // A succeeding stat means the name is taken by anything, a folder included; the extension test
    // below asks FileExists instead.
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace


int SniffSongHeader(SongFileReader& file)
{
    uint8_t h[32];
    file.ReadUpTo(0, h, sizeof h);
    // Each identification must be followed by a zero byte at a fixed offset: byte 30 for RCP, byte
    // 31, just past the 31-byte G36 text, for G36.
    if (std::memcmp(h, kRcpIdentification, sizeof kRcpIdentification) == 0 && h[30] == 0)
        return 1;
    if (std::memcmp(h, kG36Identification, sizeof kG36Identification) == 0 && h[31] == 0)
        return 2;
    return 0;
}

bool LoadSongFile(Model& m, int d)
{
    // Only the plain load clears the song first; APPEND and LOAD(19-36) read into the tracks
    // already there.
    int type = kReadSong;
    if (d == 16)
        type = kReadTracks19;
    else if (d == 15)
        type = kReadAppend;
    else
        m.ClearSong(0);

    // Resets what the readers fill during a load: the count of parts left out, the list of
    // approximations and the source's end.
    m.leftOut = 0;
    m.approximations.clear();
    m.sourceEnd.reset();
    std::string& name = m.song.workFileName;
    bool hasDot = false;
    std::string ext = ExtensionOf(name, &hasDot);
    // A name without an extension that is there is the file meant, whatever
    // it turns out to be; only one that is not gets ".G36".
    if (!hasDot && !PathExists(name)) {
        // The same name in lower case serves when the upper-case one is not there.
        if (!platform::FileExists(name + ".G36") && platform::FileExists(name + ".g36"))
            name += ".g36";
        else
            name += ".G36";
        ext = "G36";
    }
    // Upper-cased so that "tune.mid" and "TUNE.MID" pick the same reader.
    ext = UpperAscii(ext);

    bool ok = false;
    SongFileReader file;
    if (!file.Open(name)) {
        SayNotOpened(m, file, name);
    } else {
        int r;
        // The identification wins over the extension: an RCP-identified file named ".MID" is still
        // read by the RCP reader.
        switch (SniffSongHeader(file)) {
        case 1:
            r = ReadRcpSong(m, file, 18, type);
            break;
        case 2:
            r = ReadG36Song(m, file, 36, type);
            break;
        default:
            if (ext == "G18")
                r = ReadG36Song(m, file, 18, type);
            else if (ext == "G36")
                r = ReadG36Song(m, file, 36, type);
            else if (ext == "MID" || ext == "MFF")
                r = ReadSmfSong(m, file, type);
            else if (ext == "R36")
                r = ReadRcpSong(m, file, 36, type);
            else {
                // Only an R36 file may come without the identification: any
                // other file read as RCP would be read by chance of the
                // values its header happens to hold.
                m.ShowNotice("Not Supported Format : no RCP identification.");
                r = 0;
            }
            break;
        }
        file.Close();
        // A reader returns nonzero when it read the file.
        ok = r != 0;
        if (!ok)
            m.ShowNotice(Format("Not Loaded %s.", NoticePath(m).c_str()));
    }
    // Any failed load, an APPEND or LOAD(19-36) included, leaves a song cleared to 36 tracks.
    if (!ok)
        m.ClearSong(36);
    return ok;
}

namespace {

// Smf1 is the plain format-1 save; Smf1ToPlay and Smf1Converted hand their purpose to
// WriteSmfFormat1.
enum class SongFormat { Rcp, G36, Smf0, Smf1, Smf1ToPlay, Smf1Converted };

// Writes the song to `path` (the work file name) through a temporary file.
bool WriteSongTo(Model& m, const std::string& path, SongFormat format, int port)
{
    SongFileWriter file;
    if (!file.Open(path)) {
        m.ShowNotice(Format("Open Error : %s", PathForNotice(path).c_str()));
        return false;
    }
    std::string refusal;
    int r;
    switch (format) {
    case SongFormat::Rcp: r = WriteRcpSong(m, file, m.TrackCount(), 0, &refusal); break;
    case SongFormat::G36: r = WriteG36Song(m, file, m.TrackCount(), 0, &refusal); break;
    case SongFormat::Smf0: r = WriteSmfSong(m, file, 0, port, &refusal); break;
    case SongFormat::Smf1ToPlay: r = WriteSmfFormat1(m, file, &refusal, SmfPurpose::kPlay); break;
    case SongFormat::Smf1Converted: r = WriteSmfFormat1(m, file, &refusal, SmfPurpose::kConvert); break;
    default: r = WriteSmfSong(m, file, 1, 0, &refusal); break;
    }
    // Commit runs only after a nonzero writer result; otherwise Abandon drops the temporary file
    // and the target stays as it was.
    if (r && file.Commit())
        return true;
    file.Abandon();
    // A writer's refusal says what the format cannot hold; without one the failure is told as a
    // plain write error.
    if (refusal.empty())
        m.ShowNotice("Write Error Occurred!");
    else
        m.ShowNotice(Format("Not Saved %s : %s", PathForNotice(path).c_str(), refusal.c_str()));
    return false;
}

} // namespace

bool SaveSongFile(Model& m, int kind, int port)
{
    std::string& name = m.song.workFileName;
    bool hasDot = false;
    std::string ext = ExtensionOf(name, &hasDot);
    // Example: "TUNE" saved with kind 10 becomes "TUNE.MID", with kind 1 "TUNE.G36"; the song
    // keeps the new name for later saves.
    if (!hasDot) {
        ext = (kind == kSaveSmf0 || kind == kSaveSmf1) ? "MID" : "G36";
        name += "." + ext;
    }
    ext = UpperAscii(ext);
    const bool rcp = ext == "RCP" || ext == "R36";
    const bool g36 = ext == "G36" || ext == "G18";
    // A sequencer save needs an RCP-family extension; kinds 9 and 10 write MIDI whatever the
    // extension, so "TUNE.TXT" with kind 10 becomes a MIDI file.
    if ((kind == kSaveSequencer && !rcp && !g36) ||
        (kind != kSaveSequencer && kind != kSaveSmf0 && kind != kSaveSmf1)) {
        m.ShowNotice(Format("Not support \"%s\".", ("." + ext).c_str()));
        return false;
    }
    // ".R36" goes to the RCP writer and ".G18" to the G36 writer.
    SongFormat format = kind == kSaveSmf0 ? SongFormat::Smf0
        : kind == kSaveSmf1              ? SongFormat::Smf1
        : rcp                            ? SongFormat::Rcp
                                         : SongFormat::G36;
    return WriteSongTo(m, name, format, port);
}

bool SavePlayFile(Model& m, const std::string& path)
{
    return WriteSongTo(m, path, SongFormat::Smf1ToPlay, 0);
}

namespace {

// Where the last note of a file written ends, in seconds: the file read
// back by the reader of its identification text (else as a MIDI file,
// whatever its name), a MIDI file by its own tempos. Nothing when it cannot
// be read.
std::optional<double> WrittenEndSeconds(const std::string& path)
{
    // A separate Model with a notice sink that drops everything, so the read-back tells the user
    // nothing and leaves the caller's model untouched.
    Model back;
    back.noticeSink = [](const std::string&) {};
    back.Start();
    back.ClearSong(0);
    std::optional<double> end;
    SongFileReader file;
    if (file.Open(path)) {
        int r;
        switch (SniffSongHeader(file)) {
        case 1: r = ReadRcpSong(back, file, 18, kReadSong); break;
        case 2: r = ReadG36Song(back, file, 36, kReadSong); break;
        default: r = ReadSmfSong(back, file, kReadSong); break;
        }
        file.Close();
        if (r)
            end = back.sourceEnd ? back.sourceEnd->seconds : SongEndSeconds(back);
    }
    back.Shutdown();
    return end;
}

} // namespace

bool IsSequencerPath(const std::string& path)
{
    // A path shorter than four characters cannot hold one of the extensions.
    if (path.size() < 4)
        return false;
    std::string tail = UpperAscii(path.substr(path.size() - 4));
    return tail == ".RCP" || tail == ".R36" || tail == ".G36" || tail == ".G18";
}

ConvertOutcome ConvertSongFile(const std::string& input, const std::string& output,
                               const std::function<void(const std::string&)>& notice,
                               const std::function<void(const std::string&)>& summary)
{
    Model m;
    m.noticeSink = notice;
    // This model lives only for the call and is shut down at the end on success and on failure
    // alike.
    m.Start();
    m.ClearSong(36);
    m.song.workFileName = input;
    bool ok = LoadSongFile(m, 0);
    if (ok) {
        // The file goes exactly where the caller said, in the format its
        // last four characters name.
        m.song.workFileName = output;
        SongFormat format = SongFormat::Smf1Converted;
        // Every other output name, ".mid" or no extension included, is written as a format-1 MIDI
        // file.
        if (IsSequencerPath(output)) {
            std::string tail = UpperAscii(output.substr(output.size() - 4));
            format = (tail == ".RCP" || tail == ".R36") ? SongFormat::Rcp : SongFormat::G36;
        }
        ok = WriteSongTo(m, output, format, 0);
        // How far the end moved is told from what was written: the writer
        // may move notes and tempos too (an RCP file holds them on the steps
        // of time base 48).
        if (ok && m.sourceEnd)
            SaySongEnd(m, WrittenEndSeconds(output).value_or(SongEndSeconds(m)),
                       format == SongFormat::Rcp ? "notes and tempos move to the steps of time base 48 of an RCP file"
                                                 : "the file written holds notes or tempos elsewhere than the song",
                       format == SongFormat::Smf1Converted);
    }
    // Read before Shutdown; a written file with anything left out is kIncomplete rather than
    // kWhole.
    const bool incomplete = m.leftOut > 0;
    if (ok) {
        // Approximations go to the summary sink, else to the notice sink, and nowhere when neither
        // is set.
        const auto& say = summary ? summary : notice;
        if (say)
            for (const std::string& line : m.approximations)
                say("Kept approximately : " + line);
    }
    m.Shutdown();
    if (!ok)
        return ConvertOutcome::kNotWritten;
    return incomplete ? ConvertOutcome::kIncomplete : ConvertOutcome::kWhole;
}

// ---------------------------------------------------------------- file menu

int ConfirmOverwrite(Model& m, FileMenuUi& ui, int column, int row)
{
    SongFileReader file;
    // A file that cannot be opened is not asked about, whether it is absent or unreadable.
    if (!file.Open(m.song.workFileName))
        return 13;
    file.Close();
    // Any answer but yes counts as a cancel.
    return ui.Confirm(column, row, 192) == 13 ? 13 : 27;
}

int SelectWritePort(Model& m, FileMenuUi& ui)
{
    int p = 0;
    // Finds the last track on a nonzero port; its value only decides whether to ask at all.
    for (int i = 0; i < m.TrackCount(); ++i)
        if (m.TrackByIndex(i)->port != 0)
            p = m.TrackByIndex(i)->port;
    if (p == 0)
        return 0;
    std::vector<std::string> entries;
    for (const PortRecord& port : m.song.ports)
        entries.push_back(Format("%s1-%s16", port.shortLabel, port.shortLabel));
    return ui.ChooseWritePort(entries);
}

void HighlightCommand(FileMenuUi& ui, int x, int command)
{
    (void)x;
    // Only a command with bit 0x80 highlights anything; its low five bits pick the function-key
    // entry, and `x` plays no part.
    if (!(command & 0x80))
        return;
    switch (command & 0x1F) {
    case 1:
    case 15:
    case 16: ui.HighlightFunctionKey(5); break;
    case 2: ui.HighlightFunctionKey(6); break;
    case 3: ui.HighlightFunctionKey(30); break;
    case 4: ui.HighlightFunctionKey(32); break;
    case 5: ui.HighlightFunctionKey(31); break;
    case 10: ui.HighlightFunctionKey(37); break;
    case 11: ui.HighlightFunctionKey(38); break;
    case 12: ui.HighlightFunctionKey(34); break;
    case 13: ui.HighlightFunctionKey(75); break;
    case 14: ui.HighlightFunctionKey(76); break;
    default: break;
    }
}

int FileMenu(Model& m, FileMenuUi& ui, int a, int b, bool* done)
{
    if (done)
        *done = false;
    // Example: a 0 and b 1 gives 16 (LOAD(19-36)); a 0 and b 0 gives 1 (LOAD(SONG)); a 9 gives 10
    // (the format-0 save).
    const int d = (a == 0 && b != 0) ? 16 : (a & 0x1F) + 1;
    const char* title = "FILES";
    const char* filter = kFilterAny;
    switch (d) {
    case 1: title = "LOAD(SONG)"; filter = kFilterSongs; break;
    case 2: title = "SAVE(SONG)"; filter = kFilterSequencer; break;
    case 6: title = "PART LOAD"; filter = kFilterParts; break;
    case 7: title = "PART SAVE"; filter = kFilterParts; break;
    case 8: title = "GSD LOAD"; filter = kFilterGsd; break;
    case 9: title = "GSD SAVE"; filter = kFilterGsd; break;
    case 10: title = "SAVE(.MID)format0"; filter = kFilterMidi; break;
    case 11: title = "SAVE(.MID)format1"; filter = kFilterMidi; break;
    case 13: title = "REX LOAD"; filter = kFilterRex; break;
    case 14: title = "REX SAVE"; filter = kFilterRex; break;
    case 15: title = "APPEND"; filter = kFilterSongs; break;
    case 16: title = "LOAD(19-36)"; filter = kFilterSongs; break;
    default: break;
    }
    int port = 0;
    // Only the format-0 save asks for a port, before the dialog; escaping the choice ends the menu
    // with 27.
    if (a == 9) {
        port = SelectWritePort(m, ui);
        if (port < 0)
            return 27;
    }
    HighlightCommand(ui, 0, 0x80);
    int r = ui.SelectFile(title, filter, m.song.workFileName) == 13 ? 13 : 27;
    // Each save entry asks before replacing an existing work file.
    if (r == 13 && (d == 2 || d == 7 || d == 10 || d == 11 || d == 14))
        r = ConfirmOverwrite(m, ui, 0, 2);
    if (r != 13)
        return r;
    bool ok = true;
    switch (d) {
    case 1: ok = LoadSongFile(m, 1); break;
    case 2: ok = SaveSongFile(m, kSaveSequencer, 0); break;
    case 6: ok = LoadPartFile(m); break;
    case 7: ok = SavePartFile(m); break;
    case 10: ok = SaveSongFile(m, kSaveSmf0, port); break;
    case 11: ok = SaveSongFile(m, kSaveSmf1, 0); break;
    case 13: ok = LoadRexFile(m); break;
    case 14: ok = SaveRexFile(m); break;
    case 15: ok = LoadSongFile(m, 15); break;
    case 16: ok = LoadSongFile(m, 16); break;
    default: break; // GSD entries and "FILES" show the dialog only
    }
    // For GSD entries and "FILES" no operation runs, so `ok` stays true.
    if (done)
        *done = ok;
    return r;
}

} // namespace tonepad
