// The RECORD and TRACK SETTING screens and the track list they share with
// the track editor's selection screen: one row per track with its mode
// (Play, Mute, Mix, REC), port and channel, ST+, K#+, rhythm set, memo, event
// count and total steps. Recording has no input here: RECORD shows its
// screen and returns; TRACK SETTING draws the list and returns.
#pragma once

#include <cstdint>
#include <string>

#include "tonepad/screen/toolkit.h"

namespace tonepad {

struct EditorScreens;
class Model;

// Parts of DrawRecordScreen.
enum RecordPart : int {
    kRecordTitle = 0x0001,       // "       RECORD      " on row 1, row 3 cleared
    kRecordListFrame = 0x0002,   // the list's header and rules
    kRecordTrackRows = 0x0004,   // one row per shown track
    kRecordTrackNumbers = 0x0008, // the track-number column (moves TrackListTop)
    kRecordCursor = 0x0010,      // with 0x0008: the current track reversed
    kRecordValues = 0x7F00,      // row 3: range, tempo, beat, thru, sync, mode, metronome
    kRecordKeyBar = 0x8000,
};

void DrawRecordScreen(EditorScreens& s, int parts);
void RecordCommand(EditorScreens& s);
void TrackSettingCommand(EditorScreens& s);

// "OFF", or the port's letter and the channel 1-16 ("A 1", "B16").
std::string PortChannelLabel(const Model& m, int port, int channel);
// The port-and-channel field of a track (width 3): a port letter moves the
// value to that port, digits type the number 0-64 (0 OFF, else port x 16 +
// channel + 1), Page Up and Page Down step through the 65 labels. Channel
// 255 is OFF. Returns the key that ended it.
screen::KeyCode EditPortChannel(EditorScreens& s, uint16_t& port, uint16_t& channel, int column, int row);

} // namespace tonepad
