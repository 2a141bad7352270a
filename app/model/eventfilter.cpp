/*
 * Maps an event to the one EventFilter hide flag that governs it. The choice rests on its stored
 * status nibble and, for controllers, on its controller number.
 */
#include "app/model/eventfilter.h"

#include "app/model/events.h"

EventFilter::Kind EventFilter::KindOf(const TEVENT& e)
{
    switch (e.status) {
    case 0x80:
        return NoteOff;
    case 0x90: {
        // A 90 event that is not a TNOTEON counts as a note-on; only a velocity of 0 turns it into
        // a note-off.
        auto* on = dynamic_cast<const TNOTEON*>(&e);
        return on && on->velocity == 0 ? NoteOff : NoteOn;
    }
    case 0xA0:
        return KeyPress;
    case 0xB0: {
        auto* c = dynamic_cast<const TCONTROL*>(&e);
        // A B0 event that is not a TCONTROL switches on -1 and so falls to OtherControl.
        switch (c ? c->controller : -1) {
        case 6:
        case 38:
            return DataEntry;
        case 7:
            return Volume;
        case 10:
            return Panpot;
        case 11:
            return Expression;
        case 98:
        case 99:
            return Nrpn;
        case 100:
        case 101:
            return Rpn;
        default:
            return OtherControl;
        }
    }
    case 0xC0:
        return Program;
    case 0xD0:
        return ChPress;
    case 0xE0:
        return Pitch;
    case 0xF0:
        return Exclusive;
    default:
        return Meta;
    }
}
