#include "app/mainwindow/musicfont.h"

#include "engine/draw/glyphs.h"
#include "engine/model/settings.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

#include <string>

namespace {
MusicFontSession* g_session = nullptr;
} // namespace

MusicFontSession::MusicFontSession(bool writeBack) : writeBack_(writeBack)
{
    LoadMusicFont(font_);
    g_session = this;
}

SvxFontManager* MusicFontSession::Current()
{
    return g_session ? &g_session->font_ : nullptr;
}

MusicFontSession::~MusicFontSession()
{
    if (g_session == this)
        g_session = nullptr;
    if (!writeBack_)
        return;
    std::string error;
    const std::string path = GetFontFileName();
    if (!font_.Save(path, &error))
        platform::ShowInfo(platform::Utf8ToCp932("フォントファイルを保存できませんでした。\n") + platform::PathToCp932(path) +
                               "\n" + platform::Utf8ToCp932(error),
                           "SCORVEX", platform::MsgIcon::Error);
}
