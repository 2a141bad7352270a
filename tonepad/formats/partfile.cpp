#include "tonepad/formats/partfile.h"

#include <cstring>

#include "tonepad/formats/g36file.h"
#include "tonepad/formats/rcpfile.h"
#include "tonepad/formats/recordio.h"

namespace tonepad {

const uint8_t kPartFileHeader[6] = {0x52, 0x33, 0x30, 0x50, 0x52, 0x01};
const uint8_t kRexHeader[26] = {0x52, 0x43, 0x4D, 0x2D, 0x50, 0x43, 0x39, 0x38, 0x20, 0x55, 0x53, 0x45, 0x52,
                                0x20, 0x45, 0x58, 0x43, 0x4C, 0x55, 0x53, 0x49, 0x56, 0x45, 0x0D, 0x0A, 0x1A};

namespace {

// The work file name's extension in upper case; `fallback` is appended to
// the name when it has none.
std::string WorkExtension(Model& m, const char* fallback)
{
    bool hasDot = false;
    std::string ext = ExtensionOf(m.song.workFileName, &hasDot);
    if (!hasDot) {
        m.song.workFileName += fallback;
        ext = fallback + 1;
    }
    return UpperAscii(ext);
}

// Opens the work file for writing as a file of the extension (".GRT"),
// which a name without one gets; false, with the notice, for a name of
// another extension or a file that cannot be opened.
bool OpenForSave(Model& m, const char* extension, SongFileWriter& file)
{
    const std::string ext = WorkExtension(m, extension);
    if (ext != extension + 1) {
        m.ShowNotice(Format("Not support \"%s\".", ("." + ext).c_str()));
        return false;
    }
    if (!file.Open(m.song.workFileName)) {
        m.ShowNotice("Open Error Occurred!");
        return false;
    }
    return true;
}

// Reads the part file's body into an empty copy buffer.
int ReadPart(Model& m, SongFileReader& file, uint32_t recordSize, bool rcp)
{
    m.ResetBuffer(m.song.copyBuffer);
    uint8_t h[8];
    if (!m.song.copyBuffer || !ReadFileHeader(m, file, h, sizeof h))
        return 0;
    uint64_t offset = 8;
    const uint32_t length = Le16(h + 6);
    uint32_t records = length / recordSize;
    TrackRecord* t = m.song.copyBuffer.get();
    BodyRead read;
    bool ok = rcp ? ReadRcpBody(m, file, offset, records, t, kRcpWriteTimeBase, "The part", &read)
                  : ReadG36Body(m, file, offset, records, t, m.song.timeBase, "The part", &read);
    if (!ok)
        return 0;
    m.RecalcTrack(t);
    // A part cut short is read up to its last whole event, as a song is.
    SayBodyLoss(m, t, read, "the part", 0, uint64_t{8} + length);
    // A part holds no end record: its length field alone says where it
    // ends. Bytes past it are not taken for events (they may be anything),
    // but a length that disagrees with the file is said.
    const uint64_t held = file.Size() - 8;
    if (!read.cut && held != length)
        m.ShowLeftOut(Format("The part's header gives %u bytes of events, and the file holds %llu after it : %s.", length,
                             static_cast<unsigned long long>(held),
                             held > length ? "what is past the length given is left out"
                                           : "the events it holds whole are read"));
    return 1;
}

} // namespace

int ReadGrtPart(Model& m, SongFileReader& file)
{
    return ReadPart(m, file, 6, false);
}

int ReadPrtPart(Model& m, SongFileReader& file)
{
    return ReadPart(m, file, 4, true);
}

int WriteGrtPart(Model& m, SongFileWriter& file, std::string* refusal)
{
    TrackRecord* t = m.song.copyBuffer.get();
    if (!t)
        return 0;
    bool ok;
    std::vector<uint8_t> body = EncodeG36Body(m, t, 1, false, refusal, &ok);
    if (!ok)
        return 0;
    if (body.size() > 0xFFFF) {
        if (refusal)
            *refusal = "the part holds more than 65535 bytes of events";
        return 0;
    }
    uint8_t h[8];
    std::memcpy(h, kPartFileHeader, sizeof kPartFileHeader);
    PutLe16(h + 6, static_cast<uint32_t>(body.size()));
    file.Put(h, sizeof h);
    file.Put(body);
    return file.Failed() ? 0 : 1;
}

bool LoadPartFile(Model& m)
{
    std::string ext = WorkExtension(m, ".GRT");
    SongFileReader file;
    if (!file.Open(m.song.workFileName)) {
        SayNotOpened(m, file, m.song.workFileName);
        return false;
    }
    int r = 0;
    if (ext == "GRT")
        r = ReadGrtPart(m, file);
    else if (ext == "PRT")
        r = ReadPrtPart(m, file);
    if (!r)
        m.ShowNotice(Format("Not Loaded %s.", PathForNotice(m.song.workFileName).c_str()));
    return r != 0;
}

bool SavePartFile(Model& m)
{
    SongFileWriter file;
    if (!OpenForSave(m, ".GRT", file))
        return false;
    std::string refusal;
    if (!WriteGrtPart(m, file, &refusal) || !file.Commit()) {
        file.Abandon();
        m.ShowNotice(refusal.empty() ? std::string("Write Error Occurred!")
                                     : Format("Not Saved %s : %s", PathForNotice(m.song.workFileName).c_str(),
                                              refusal.c_str()));
        return false;
    }
    return true;
}

bool LoadRexFile(Model& m)
{
    WorkExtension(m, ".REX");
    SongFileReader file;
    if (!file.Open(m.song.workFileName)) {
        SayNotOpened(m, file, m.song.workFileName);
        return false;
    }
    // The header is not checked; the records are taken up to the first one
    // the file does not hold whole, and the ones after it are said to stay
    // as they were.
    for (int i = 0; i < 8; ++i) {
        uint8_t r[48];
        if (!file.ReadAt(26 + 48 * i, r, sizeof r)) {
            m.ShowLeftOut(Format("This file is cut short : it holds %d of the 8 user exclusives; "
                                 "exclusives %d to 8 stay as they were.",
                                 i, i + 1));
            break;
        }
        std::memcpy(&m.song.userExclusives[i], r, sizeof r);
    }
    return true;
}

bool SaveRexFile(Model& m)
{
    SongFileWriter file;
    if (!OpenForSave(m, ".REX", file))
        return false;
    file.Put(kRexHeader, sizeof kRexHeader);
    file.Put(m.song.userExclusives, sizeof m.song.userExclusives);
    if (!file.Commit()) {
        m.ShowNotice("Write Error Occurred!");
        return false;
    }
    return true;
}

} // namespace tonepad
