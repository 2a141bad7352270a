/*
 * Draws the RECORD and TRACK SETTING screens from the model's song and settings, and edits a
 * track's port-and-channel field. DrawRecordScreen takes a bitmask of parts, so callers redraw
 * only what changed. Its track-number block may move the model's trackListTop, and it runs before
 * the track-row block, so rows drawn in the same call use the new top. PortChannelLabels,
 * PortChannelLabel and EditPortChannel share one numbering: 0 is OFF, and port x 16 + channel + 1
 * picks one of the 65 labels. RecordCommand swaps each track's mute with its savedMute around
 * drawing.
 */
#include "tonepad/editor/recordscreen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "tonepad/editor/editor.h"
#include "tonepad/formats/songfile.h"

namespace tonepad {

using namespace screen;

namespace {

constexpr const char* kListHeader =
    "Tr.Mode CH. ST+ K#+ RHY ----- MEMO -------------------------  STEP     TOTAL ST ";
// Indexed by a track's mute value clamped to 3 (0 Play, 1 Mute, 2 Mix, 3 REC), together with the
// attribute of the same index.
constexpr const char* kModeLabels[4] = {"Play", "Mute", " Mix", " REC"};
constexpr Attribute kModeAttrs[4] = {15, 14, 0xD0, 0xC0};
constexpr Attribute kCyanLabel = 0xB0;
constexpr Attribute kYellowLabel = 0xE0;

// A port outside 0..3 uses the label of the nearest of the four ports.
const char* ShortLabel(const Model& m, int port)
{
    return m.song.ports[static_cast<size_t>(std::clamp(port, 0, 3))].shortLabel;
}

// The 65 labels of the port-and-channel field: OFF, then A 1 .. D16.
std::vector<std::string> PortChannelLabels(const Model& m)
{
    // Index 0 is OFF, and port p, channel c sits at p x 16 + c + 1; for example port 2, channel 4
    // is at 37. EditPortChannel indexes this list with that value.
    std::vector<std::string> labels{"OFF"};
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 16; ++c)
            labels.push_back(Format("%s%2d", ShortLabel(m, p), c + 1));
    return labels;
}

} // namespace

std::string PortChannelLabel(const Model& m, int port, int channel)
{
    // Any channel outside 0..15, not only 255, reads as OFF.
    if (channel == 255 || channel < 0 || channel > 15)
        return "OFF";
    return Format("%s%2d", ShortLabel(m, port), channel + 1);
}

void DrawRecordScreen(EditorScreens& s, int parts)
{
    Model& m = s.model();
    Toolkit& ui = s.ui();
    TextScreen& screen = s.screen();
    const int rows = screen.Rows(), columns = screen.Columns();
    const int cw = screen.CellWidth(), ch = screen.CellHeight();
    // The list runs from row 5 to three rows above the bottom; for example, 25 rows give rows 5-22
    // and 18 tracks shown.
    const int firstRow = 5, lastRow = rows - 3;
    const int shown = std::max(0, lastRow - firstRow + 1);

    if (parts & kRecordTitle) {
        ui.TextInWindow(nullptr, "       RECORD      ", 0xC0, 0, 1);
        ui.ClearCells(0, 3, columns);
    }
    if (parts & kRecordValues) {
        // With no metre change, the beat shows 4/4.
        const MetreChange* metre = m.song.metres.empty() ? nullptr : &m.song.metres.front();
        static const char* const kThru[3] = {"OFF", " ON", "REC"};
        const EditorSettings& set = m.settings;
        ui.TextInWindow(nullptr, "MEAS", kYellowLabel, 0, 3);
        ui.TextInWindow(nullptr,
                        Format("%4d>%4d:%4d(%2d)", s.main.recordFrom, s.main.recordTo, 1, m.currentTrack + 1), 15, 4,
                        3);
        ui.TextInWindow(nullptr, "Tempo", kYellowLabel, 23, 3);
        ui.TextInWindow(nullptr, Format("%3d", m.song.currentTempo), 15, 28, 3);
        ui.TextInWindow(nullptr, "Beat", kYellowLabel, 32, 3);
        ui.TextInWindow(nullptr, Format("%2d/%d", metre ? metre->numerator : 4, metre ? metre->denominator : 4), 15,
                        36, 3);
        ui.TextInWindow(nullptr, "Thru", kYellowLabel, 41, 3);
        ui.TextInWindow(nullptr, kThru[std::min<int>(set.midiThru, 2)], 15, 46, 3);
        ui.TextInWindow(nullptr, "Sync", kYellowLabel, 50, 3);
        ui.TextInWindow(nullptr, "INT", 15, 55, 3);
        ui.TextInWindow(nullptr, "Mode", kYellowLabel, 59, 3);
        ui.TextInWindow(nullptr, set.recordMode ? "Key on" : "------", 15, 63, 3);
        ui.TextInWindow(nullptr, "Metro", kYellowLabel, 71, 3);
        ui.TextInWindow(nullptr, set.metronome ? " ON" : "OFF", 15, 76, 3);
    }
    if (parts & kRecordListFrame) {
        // Rules are drawn in pixels: each vertical rule sits 4 pixels into its column's cell, and
        // the right edge is fixed at 80 columns whatever the screen width.
        screen.FillCells(0, 0, 4, columns - 1, rows - 2);
        ui.TextInWindow(nullptr, kListHeader, kCyanLabel, 0, 4);
        const int top = firstRow * ch, bottom = (rows - 2) * ch;
        screen.DrawLine(2 * cw, top, 2 * cw + 3, bottom, 11);
        for (int c : {7, 11, 15, 19, 23, 60, 66})
            screen.DrawLine(c * cw + 4, top, c * cw + 4, bottom, 11);
        screen.DrawLine(80 * cw - 1, top, 80 * cw - 1, bottom, 11);
        screen.DrawLine(0, bottom, columns * cw - 1, bottom, 11);
    }
    if (parts & kRecordTrackNumbers) {
        // Scrolls so the current track is shown. Above the top, the current track becomes the top;
        // below the last shown row, it becomes the bottom row (rows - 8 equals shown - 1). For
        // example, 18 rows shown, current index 30 and top 0 give top 13, showing tracks 14-31.
        if (m.currentTrack < m.trackListTop)
            m.trackListTop = m.currentTrack;
        else if (m.currentTrack > m.trackListTop + shown - 1)
            m.trackListTop = m.currentTrack - (rows - 8);
        m.trackListTop = std::max(0, m.trackListTop);
        for (int r = 0; r < shown; ++r) {
            const int t = m.trackListTop + r;
            if (t >= m.TrackCount()) {
                ui.TextInWindow(nullptr, "  ", 0, 0, firstRow + r);
                continue;
            }
            Attribute attr = t == m.currentTrack ? 0x20 : kCyanLabel;
            // The current track's number is reversed only when kRecordCursor comes with
            // kRecordTrackNumbers.
            if (t == m.currentTrack && (parts & kRecordCursor))
                attr |= kAttrReverseBit;
            ui.TextInWindow(nullptr, Format("%2d", t + 1), attr, 0, firstRow + r);
        }
    }
    if (parts & kRecordTrackRows) {
        for (int r = 0; r < shown; ++r) {
            const int row = firstRow + r;
            const TrackRecord* t = m.TrackByIndex(m.trackListTop + r);
            if (m.trackListTop + r >= m.TrackCount() || !t) {
                // Past the last track, each field's cells are cleared as column-and-width pairs
                // that match the drawn fields.
                for (auto [c, n] : {std::pair{3, 4}, {8, 3}, {12, 3}, {16, 3}, {20, 3}, {24, 36}, {61, 5}, {71, 8}})
                    ui.ClearCells(c, row, n);
                continue;
            }
            const int mode = std::min<int>(t->mute, 3);
            ui.TextInWindow(nullptr, kModeLabels[mode], kModeAttrs[mode], 3, row);
            ui.TextInWindow(nullptr, PortChannelLabel(m, t->port, t->channel), 15, 8, row);
            ui.TextInWindow(nullptr, Format("%3d", std::clamp(t->stepShift, -99, 999)), 15, 12, row);
            ui.TextInWindow(nullptr, t->keyShiftOn ? Format("%3d", std::clamp(t->keyShift, -99, 999)) : "OFF", 15, 16,
                            row);
            // The rhythm set shows only with the top bit of rhythmFlag set, and each set spans 32
            // values of rhythmRest; for example, rhythmRest 70 shows RH3.
            ui.TextInWindow(nullptr, (t->rhythmFlag & 0x80) ? Format("RH%d", t->rhythmRest / 32 + 1) : "OFF", 15, 20,
                            row);
            // The memo need not end in a zero byte; at most 36 characters are read.
            ui.TextInWindow(nullptr, std::string(t->memo, strnlen(t->memo, 36)), 15, 24, row);
            ui.TextInWindow(nullptr, Format("%5ld", static_cast<long>(t->eventCount)), 15, 61, row);
            ui.TextInWindow(nullptr, Format("%8ld", static_cast<long>(t->length)), 15, 71, row);
        }
    }
    if (parts & kRecordKeyBar)
        ui.DrawFunctionKeyBar(s.main.screenMode == FunctionKey(1) ? 11 : 1);
}

void RecordCommand(EditorScreens& s)
{
    Model& m = s.model();
    // Modes come back from savedMute before drawing.
    for (auto& t : m.song.tracks)
        t->mute = t->savedMute;
    s.main.screenMode = 0;
    s.main.recordFrom = 1;
    s.main.recordTo = 9999;
    DrawRecordScreen(s, kRecordTitle | kRecordValues | kRecordListFrame | kRecordTrackNumbers | kRecordTrackRows |
                            kRecordKeyBar);
    // The record loop has no input to record and returns at once.
    for (auto& t : m.song.tracks) {
        // After drawing, the shown modes go to savedMute and the live mode keeps only Mute: Play,
        // Mix and REC all become Play (0) until the next call restores them.
        t->savedMute = t->mute;
        t->mute = t->mute == 1 ? 1 : 0;
    }
}

void TrackSettingCommand(EditorScreens& s)
{
    Toolkit& ui = s.ui();
    ui.ClearCells(0, 3, s.screen().Columns());
    ui.TextInWindow(nullptr, " TRACK SETTING ", 0x20, 0, 3);
    DrawRecordScreen(s, kRecordListFrame | kRecordTrackNumbers | kRecordTrackRows);
    ui.DrawFunctionKey(4, 1);
}

KeyCode EditPortChannel(EditorScreens& s, uint16_t& port, uint16_t& channel, int column, int row)
{
    Model& m = s.model();
    Toolkit& ui = s.ui();
    // Same numbering as the label list; for example, port 1, channel 2 gives 19, and OFF or a
    // channel above 15 gives 0.
    int32_t v = channel == 255 || channel > 15 ? 0 : std::clamp<int>(port, 0, 3) * 16 + channel + 1;
    const std::vector<std::string> labels = PortChannelLabels(m);
    ui.TextInWindow(nullptr, labels[static_cast<size_t>(v)], 15, column, row);
    const KeyCode key = ui.KeyWait(column + 2, row, 15, labels[static_cast<size_t>(v)][2]);
    bool letter = false;
    // A key equal to a port label's first letter, in either case, moves the value to that port and
    // keeps the channel. OFF stays OFF, and when two ports share a letter the later one wins. For
    // example, 19 and the third port's letter give 2 x 16 + 2 + 1 = 35.
    for (int p = 0; p < 4; ++p) {
        const char c = ShortLabel(m, p)[0];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (key == static_cast<unsigned char>(c) || key == static_cast<unsigned char>(lower)) {
            letter = true;
            if (v != 0)
                v = p * 16 + (v - 1) % 16 + 1;
        }
    }
    KeyCode result = key;
    // Any other key goes back to the input so the editor that follows reads it first: a digit
    // opens a decimal entry of 0-64, and any other key opens a choice through the 65 labels.
    if (!letter) {
        ui.UngetKey(key);
        if (key >= '0' && key <= '9')
            result = ui.EditDecimal(0, 64, column, row, 3, v, 15, 15, kEndEscape | kEndEnter | kEndArrows);
        else
            result = ui.EditChoice(false, column, row, 3, v, labels, 15, 15, kEndFirstKey);
    }
    // Reverses the numbering: 35 gives port 2, channel 2. OFF sets channel 255 and leaves the port
    // as it was.
    v = std::clamp(v, 0, 64);
    if (v == 0) {
        channel = 255;
    } else {
        port = static_cast<uint16_t>((v - 1) / 16);
        channel = static_cast<uint16_t>((v - 1) % 16);
    }
    ui.TextInWindow(nullptr, labels[static_cast<size_t>(v)], 15, column, row);
    return result;
}

} // namespace tonepad
