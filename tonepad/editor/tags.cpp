/*
 * Both tag commands share one picker window that lists every entry of s.tags with its track,
 * measure and step, highlights one and moves it with wrapping Up/Down. SetTag overwrites the
 * picked slot, while JumpToTag copies a slot's place out through its references. A slot with a
 * negative track counts as unset: it shows blank and JumpToTag refuses it.
 */
#include "tonepad/editor/tags.h"

#include <cstdio>
#include <string>

#include "tonepad/editor/editor.h"

namespace tonepad {

using namespace screen;

namespace {

// Runs the tag window; the picked tag, or -1 when cancelled.
int PickTag(EditorScreens& s, const char* title)
{
    Toolkit& ui = s.ui();
    const ScreenWindow w{(s.screen().Columns() - 16) / 2, 3, 16, 20};
    ui.DrawFramedWindow(w, title, 0xB0, kFrameLine | 14, kFrameLine | 14);
    ui.TextInWindow(&w, "   TR MEAS STEP ", 0xE0, 0, 1);
    int selected = 0;
    // Redraws one row, inverted when it is the selected one; the track is shown one-based.
    auto draw = [&](int i) {
        const Tag& t = s.tags[static_cast<size_t>(i)];
        char buf[32];
        if (t.track >= 0)
            std::snprintf(buf, sizeof buf, "%c:%2d%5d%5d", 'A' + i, t.track + 1, t.measure, t.step);
        else
            std::snprintf(buf, sizeof buf, "%c:%s", 'A' + i, "            ");
        ui.TextInWindow(&w, buf, i == selected ? 0xF0 : 15, 0, 2 + i);
    };
    for (int i = 0; i < kTagCount; ++i)
        draw(i);
    for (;;) {
        // The cursor waits on the letter of the selected row.
        const KeyCode key = ui.KeyWait(w.left, w.top + 2 + selected, 0xF0, static_cast<char>('A' + selected));
        const int before = selected;
        if (key == kKeyUp)
            selected = selected == 0 ? kTagCount - 1 : selected - 1;
        else if (key == kKeyDown)
            selected = selected == kTagCount - 1 ? 0 : selected + 1;
        else if (key == kKeyEnter)
            return selected;
        else if (key == kKeyEscape)
            return -1;
        // Only the two rows involved are redrawn: the old one loses its highlight and the new one
        // gains it.
        draw(before);
        draw(selected);
    }
}

} // namespace

void SetTag(EditorScreens& s, int32_t track, int32_t measure, int32_t step)
{
    const int i = PickTag(s, "     SET TAG");
    if (i >= 0)
        s.tags[static_cast<size_t>(i)] = Tag{track, measure, step};
}

int JumpToTag(EditorScreens& s, int32_t& track, int32_t& measure, int32_t& step)
{
    const int i = PickTag(s, "   JUMP TO TAG");
    // Both a cancel and an unset slot return 27 and leave the three outputs untouched.
    if (i < 0 || s.tags[static_cast<size_t>(i)].track < 0)
        return 27;
    const Tag& t = s.tags[static_cast<size_t>(i)];
    track = t.track;
    measure = t.measure;
    step = t.step;
    return 13;
}

} // namespace tonepad
