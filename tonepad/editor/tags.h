// The tag windows: 18 remembered places of the song ("A" to "R"), each a
// track, measure and step, set and revisited from the track editor.
#pragma once

#include <cstdint>

namespace tonepad {

struct EditorScreens;

// Lets the user pick a tag (Up/Down, wrapping; Enter picks) and stores the
// place there; Escape stores nothing.
void SetTag(EditorScreens& s, int32_t track, int32_t measure, int32_t step);
// Lets the user pick a tag: 13 with its place when a set tag was picked, 27
// when cancelled or the tag is unset.
int JumpToTag(EditorScreens& s, int32_t& track, int32_t& measure, int32_t& step);

} // namespace tonepad
