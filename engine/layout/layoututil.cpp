#include "layout/layoututil.h"

#include <algorithm>
#include <vector>

namespace layout {

int MeasureCount(SvxLayoutState* engine)
{
    const Song* song = engine && engine->system ? engine->system->song : nullptr;
    if (!song)
        return 0;
    return song->songMeasureCount > 0 ? std::min(song->measureCount, song->songMeasureCount) : song->measureCount;
}

Measure* MeasureAt(SvxLayoutState* engine, int m)
{
    if (m < 0 || m >= MeasureCount(engine))
        return nullptr;
    return GetMeasure(engine, m);
}

int PrevShown(SvxLayoutState* engine, int m)
{
    for (int i = m - 1; i >= 0; --i)
        if (Shown(MeasureAt(engine, i)))
            return i;
    return -1;
}

int NextShown(SvxLayoutState* engine, int m)
{
    for (int i = std::max(m, 0);; ++i) {
        Measure* ms = MeasureAt(engine, i);
        if (!ms)
            return -1;
        if (Shown(ms))
            return i;
    }
}

KeySigns KeyOf(SvxLayoutState* engine, int m, int capo)
{
    const Measure* ms = MeasureAt(engine, m);
    const int k = ms && ms->key && ms->key->keyIndex <= 14 ? ms->key->keyIndex : 7;
    const int t = TransposeKey(k, capo);
    KeySigns s;
    s.sharps = std::min(t >= 8 ? t - 7 : 0, 7);
    s.flats = std::min(t <= 6 ? 7 - t : 0, 7);
    return s;
}

bool MeterDiffers(const Measure* a, const Measure* b)
{
    if (!a || !b || !a->meter || !b->meter)
        return false;
    return a->meter->numerator != b->meter->numerator || a->meter->denominator != b->meter->denominator ||
           a->meter->scale != b->meter->scale;
}

Track* RowTrack(SvxLayoutState* engine, int row)
{
    if (!engine || !engine->system)
        return nullptr;
    for (Track* t = engine->system->tracks; t; t = t->next)
        if (t->dan_no == row)
            return t;
    return nullptr;
}

int IntervalOf(SvxLayoutState* engine, const Track* track)
{
    const Song* song = engine && engine->system ? engine->system->song : nullptr;
    if (!track || track->tab == 0 || !song)
        return 20;
    return std::max(1, 20 * song->settings.tabLineRatio / 100);
}

} // namespace layout
