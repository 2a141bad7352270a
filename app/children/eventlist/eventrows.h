// What the track event grid shows and does with its rows, apart from any
// widget: the time text of an event, and the transposition of the notes
// among a set of events.
#pragma once

#include "app/model/events.h"

#include <cstdint>
#include <string>
#include <vector>

// The time display formats of the program-wide flag.
inline constexpr int kTimeTicks = 0;         // "%08d", the absolute tick
inline constexpr int kTimeMeasureBeatTick = 1; // measure (from 1), beat (from 0), tick in the beat

// The time column's text. Measure:beat:tick gives the tick within the beat
// two, three or four digits wide for divisions below 100, from 100 to 999
// and from 1000 on ("0002:00:010" at division 480). The position is the
// one the song's last rebuild gave the event.
std::string TimeText(const TEVENT& e, int32_t division, int timeFormat);

// Moves every note that starts among `events` (a note-on with velocity
// above 0 and a partner) by `semitones`, and its partner (the note-off, or
// the note-on of velocity 0 that ends it) with it. A note whose key would
// leave 0..127 is left as it is: no key byte of 128 or more can reach the
// file, and no note is split from its end. Returns the number of notes
// moved.
int TransposeNotes(const std::vector<TEVENT*>& events, int semitones);
