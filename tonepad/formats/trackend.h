// Where a track of a list of the RCP family (RCP, G36) ends. Its events end
// at its end record (a record of kind FE); the size field in its header only
// says where that record should be. A field a few bytes off would read the
// next track's header and memo as events (a memo's blanks are notes of key
// 32), and lose every track after it; so the end record is looked for, and
// the field is taken at its word only where nothing better is found.
#pragma once

#include <cstdint>

#include "tonepad/formats/recordio.h"
#include "tonepad/formats/songfile.h"

namespace tonepad {

struct TrackEnd {
    enum Kind {
        kEndRecord, // the end record is at `at`
        kNoEndRecord, // none was found: the track is read up to where its field puts the end record, `at`
        kCut, // none was found and the file ends before the field's end: cut short
    } kind;
    uint64_t at; // a file offset
};

// The end of the track whose body starts at `body` (a file offset) and whose
// size field puts its end record at `fieldEnd`; `nextNumber` is the number
// the next track's header carries (from 1). A track ends at an end record
// that a sound track header follows, or the end of the file. A header is
// sound when its size field leads to an end record; or, its own field off
// too (neighbouring fields damaged), when it carries `nextNumber` and an
// end record of its body is followed by a header whose field leads to one,
// or by a header of the track after it that is sound the same way.
// The end record is, in this order:
//  - the one where the field puts it, when a header whose field leads to an
//    end record follows it (the field is right, whatever FE records the
//    track holds before it);
//  - the first one from the body on, up to the field's end, that a sound
//    header follows (the field is too big: a track never runs on past the
//    header that follows its end record);
//  - the one where the field puts it, though what follows is not sound (the
//    next track's header is damaged, or bytes follow the last track);
//  - none, when a header whose field leads to an end record follows the
//    record where the field puts it: that record is a damaged end record;
//  - the first one past the field's end that a sound header follows (the
//    field is too small);
//  - else the first one before the field's end, or the first one after it.
// With no end record at all the track ends where its field says, or the
// file is cut short inside it. A damaged file full of FE bytes, or without
// any, costs no more than a few readings of it.
TrackEnd FindTrackEnd(SongFileReader& file, const BodyForm& form, int nextNumber, uint64_t body, uint64_t fieldEnd);

} // namespace tonepad
