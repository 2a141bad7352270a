/*
 * Loads the music font from the settings when a session begins and, when asked to, saves it back
 * when the session ends, telling of a failed save in a message box.
 */
#include "app/mainwindow/musicfont.h"

#include "engine/draw/glyphs.h"
#include "engine/model/settings.h"
#include "platform/cp932.h"
#include "platform/msgbox.h"

#include <string>

MusicFontSession::MusicFontSession(SettingsStore& settings, bool writeBack)
    : settings_(settings), writeBack_(writeBack)
{
    LoadMusicFont(settings_, font_);
}

MusicFontSession::~MusicFontSession()
{
    // A session made without writeBack leaves the font file as it was.
    if (!writeBack_)
        return;
    std::string error;
    const std::string path = settings_.GetFontFileName();
    if (!font_.Save(path, &error))
        platform::ShowInfo(platform::Utf8ToCp932("フォントファイルを保存できませんでした。\n") + platform::PathToCp932(path) +
                               "\n" + platform::Utf8ToCp932(error),
                           "SCORVEX", platform::MsgIcon::Error);
}
