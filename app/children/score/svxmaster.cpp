#include "app/children/score/svxmaster.h"

#include "common/filehelp.h"
#include "engine/model/miditext.h"
#include "engine/read/textfollow.h"
#include "engine/svx.h"
#include "platform/atomicfile.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

namespace {

std::unique_ptr<SVXMASTER> g_master;

} // namespace

// "変更内容を保存しますか？"
const char* const kAskSaveMaster = "\x95\xCF\x8D\x58\x93\xE0\x97\x65\x82\xF0\x95\xDB\x91\xB6\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81\x48";

SVXMASTER::SVXMASTER(const std::string& midiPath, ImageSource src, Invalidate inv)
    : source(std::move(src)), invalidate(std::move(inv))
{
    settings = DefaultPrintSettings();
    kept = settings;
    textPath = SettingsTextPath(midiPath);
    ReloadImage();
}

void SVXMASTER::ReloadImage()
{
    image.clear();
    if (source)
        image = source();
}

void SVXMASTER::SaveSettings(int tag)
{
    kept = settings;
    shownAlone = tag;
}

void SVXMASTER::RestoreSettings()
{
    settings = kept;
    shownAlone = -1;
}

void SVXMASTER::SetText(int tag, const char* newText)
{
    if (!newText)
        return;
    text = std::string(newText);
    modified = 1;
    if (invalidate)
        invalidate(tag);
}

void SVXMASTER::FollowTrackEdit(const TrackRecordEdit& edit)
{
    if (edit.Unchanged())
        return;
    std::string was;
    if (text) {
        was = *text;
    } else {
        // The file as the engines read it; none (or an empty one): the
        // windows make their texts from the song, which follow it.
        size_t size = 0;
        char* file = common::ReadWholeFile(textPath.c_str(), &size);
        if (!file)
            return;
        was.assign(file, size);
        common::FreeBlock(file);
    }
    std::string followed = ::FollowTrackEdit(was, edit);
    if (followed == was)
        return;
    // Not SetText: every score window follows the same edit in its own
    // text and takes the song again, keeping its own edits; one told that
    // another changed the master would read the song anew without them.
    text = followed.c_str();
    modified = 1;
}

SVXMASTER* Master()
{
    return g_master.get();
}

SVXMASTER* MakeMaster(const std::string& midiPath, SVXMASTER::ImageSource source, SVXMASTER::Invalidate invalidate)
{
    g_master = std::make_unique<SVXMASTER>(midiPath, std::move(source), std::move(invalidate));
    return g_master.get();
}

void CommitToMaster(SVXMASTER* master, SVX_ENGN* engine, int tag)
{
    if (!master || !engine || tag != 0)
        return;
    NMidiText* model = engine->GetMidiText();
    if (!model || !model->IsModified())
        return;
    engine->stages.WriteMidiText(model, 0);
    master->SetText(0, model->GetText());
    model->SetModified(0);
}

namespace {

// The question names the file it asks about, in its text as well as in its
// caption (a caption is cut short where a window is narrow).
platform::MsgAnswer askAboutMasterText(const SVXMASTER& master, platform::MsgButtons buttons)
{
    const std::string shown = platform::PathToCp932(master.textPath);
    platform::MessageRequest ask;
    ask.text = std::string(kAskSaveMaster) + "\n\n" + shown;
    ask.caption = shown;
    ask.buttons = buttons;
    ask.icon = platform::MsgIcon::Warning;
    ask.defaultAnswer = platform::MsgAnswer::No;
    return platform::ShowMessage(ask);
}

bool writeMasterText(SVXMASTER& master)
{
    std::string error;
    if (!platform::WriteFileAtomic(master.textPath, master.text ? *master.text : std::string(), &error)) {
        // "テキストファイルを保存できませんでした。"
        platform::ShowInfo(std::string(kSaveTextFailed) + "\n" + platform::PathToCp932(master.textPath) + "\n" +
                               platform::Utf8ToCp932(error),
                           "SCORVEX", platform::MsgIcon::Error);
        return false;
    }
    master.modified = 0;
    return true;
}

} // namespace

bool saveMasterText(SVXMASTER* master)
{
    if (!master || !master->modified)
        return true;
    if (askAboutMasterText(*master, platform::MsgButtons::YesNo) != platform::MsgAnswer::Yes)
        return true;
    return writeMasterText(*master);
}

bool AskToSaveMasterText(SVXMASTER* master)
{
    if (!master || !master->modified)
        return true;
    switch (askAboutMasterText(*master, platform::MsgButtons::YesNoCancel)) {
    case platform::MsgAnswer::Yes:
        return writeMasterText(*master);
    case platform::MsgAnswer::No:
        master->modified = 0; // asked once: not again when the master goes
        return true;
    default:
        return false;
    }
}

void FreeMaster()
{
    if (!g_master)
        return;
    saveMasterText(g_master.get());
    g_master.reset();
}
