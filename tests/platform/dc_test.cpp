/*
 * Tests of RecordingDC, a device context that records each drawing call together with the state in
 * force, so that drawing can be checked as data. The tests cover device capabilities, the text and
 * anisotropic mappings, the SaveDC and RestoreDC stack, paths built from polygons, the dump of
 * records, fixed text metrics, face name cutting and face substitution. Each test builds its own
 * context, whose four arguments are read back as HORZRES, VERTRES, LOGPIXELSX and LOGPIXELSY.
 */
#include "platform/dc.h"
#include "platform/recdc.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(DeviceContext, CapabilitiesAndTheAnisotropicMapping)
{
    RecordingDC dc(4960, 7016, 600, 300);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 4960);
    EXPECT_EQ(dc.GetDeviceCaps(VERTRES), 7016);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 600);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 300);
    // Unknown capability indexes give 0.
    EXPECT_EQ(dc.GetDeviceCaps(0), 0);
    EXPECT_EQ(dc.GetDeviceCaps(88), 0);

    // Extents are ignored in the text mode.
    EXPECT_TRUE(dc.SetWindowExt(10, 10));
    // In MM_TEXT the mapping stays one to one whatever the extents.
    EXPECT_EQ(dc.LogicalToDevice({7, 9}), (DcPoint{7, 9}));

    EXPECT_EQ(dc.SetMapMode(MM_ANISOTROPIC), MM_TEXT);
    ASSERT_TRUE(dc.SetWindowExt(2976, 4209));
    ASSERT_TRUE(dc.SetViewportExt(4960, 7016));
    EXPECT_EQ(dc.LogicalToDevice({2976, 4209}), (DcPoint{4960, 7016}));
    // Each axis scales by viewport over window extent: 300*4960/2976 = 500, and 600*7016/4209 =
    // 1000.1, which gives 1000.
    EXPECT_EQ(dc.LogicalToDevice({300, 600}), (DcPoint{500, 1000}));
    EXPECT_EQ(dc.DeviceToLogical({500, 1000}), (DcPoint{300, 600}));
    // x and y scale apart.
    ASSERT_TRUE(dc.SetViewportExt(2976 * 2, 4209));
    // x now scales by 5952/2976 = 2, while y stays at 4209/4209 = 1.
    EXPECT_EQ(dc.LogicalToDevice({100, 100}), (DcPoint{200, 100}));
    // Origins move the picture.
    dc.SetWindowOrg(100, 0);
    dc.SetViewportOrg(0, 50);
    // Device = (logical - window origin) * scale + viewport origin: x is (100-100)*2+0 = 0, and y
    // is (0-0)*1+50 = 50.
    EXPECT_EQ(dc.LogicalToDevice({100, 0}), (DcPoint{0, 50}));

    // A zero extent and an unknown mode are refused and change nothing.
    DcSize old;
    // Even a refused call fills old with the current extent.
    EXPECT_FALSE(dc.SetWindowExt(0, 5, &old));
    EXPECT_EQ(old, (DcSize{2976, 4209}));
    EXPECT_EQ(dc.GetWindowExt(), (DcSize{2976, 4209}));
    // SetMapMode returns the previous mode, or 0 when it refuses.
    EXPECT_EQ(dc.SetMapMode(3), 0);
    EXPECT_EQ(dc.GetMapMode(), MM_ANISOTROPIC);

    // Back to the text mode: one to one again.
    EXPECT_EQ(dc.SetMapMode(MM_TEXT), MM_ANISOTROPIC);
    dc.SetWindowOrg(0, 0);
    dc.SetViewportOrg(0, 0);
    EXPECT_EQ(dc.LogicalToDevice({300, 600}), (DcPoint{300, 600}));
}

TEST(DeviceContext, SaveAndRestoreTheState)
{
    RecordingDC dc(100, 100, 96, 96);
    dc.SetTextColor(Rgb(1, 2, 3));
    // The first save is level 1; the second save below is level 2.
    int level = dc.SaveDC();
    EXPECT_EQ(level, 1);
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(50, 50);
    dc.SetTextColor(kWhite);
    dc.SetPen(Pen{PenStyle::Dash, 3, Rgb(9, 9, 9)});
    dc.SaveDC();
    dc.SetBkMode(TRANSPARENT);
    // -1 restores the latest save, taken after the text colour became white, so only the
    // background mode reverts.
    EXPECT_TRUE(dc.RestoreDC(-1));
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    EXPECT_EQ(dc.GetTextColor(), kWhite);
    // Restoring level 1 undoes everything since it: the map mode, the white text colour and the
    // dashed pen.
    EXPECT_TRUE(dc.RestoreDC(1));
    EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
    EXPECT_EQ(dc.GetTextColor(), Rgb(1, 2, 3));
    EXPECT_EQ(dc.GetPen(), Pen{});
    // Level 1 was used up by restoring it, so there is nothing left to restore.
    EXPECT_FALSE(dc.RestoreDC(1)); // dropped
    // Setters return what was there.
    EXPECT_EQ(dc.SetTextAlign(TA_RIGHT | TA_BOTTOM), TA_LEFT | TA_TOP);
    EXPECT_EQ(dc.SetTextAlign(0), TA_RIGHT | TA_BOTTOM);
    EXPECT_EQ(dc.SetPolyFillMode(WINDING), ALTERNATE);
    // Returns WINDING, the mode in force before this call.
    EXPECT_EQ(dc.SetPolyFillMode(7), WINDING);
}

TEST(DeviceContext, PathsCollectPolygonsUntilTheyAreFilled)
{
    RecordingDC dc(100, 100, 96, 96);
    const DcPoint outer[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const DcPoint inner[] = {{25, 25}, {75, 25}, {75, 75}, {25, 75}};
    // FillPath needs a path that has been begun and ended.
    EXPECT_FALSE(dc.FillPath()); // no path
    dc.BeginPath();
    dc.Polygon(outer, 4);
    dc.Polygon(inner, 4);
    dc.LineTo(5, 5); // lines inside a path draw nothing
    EXPECT_FALSE(dc.FillPath()); // not ended
    dc.EndPath();
    // A path records nothing until it is filled.
    EXPECT_TRUE(dc.records().empty());
    EXPECT_TRUE(dc.FillPath());
    ASSERT_EQ(dc.records().size(), 1u);
    const DcRecord& r = dc.records()[0];
    EXPECT_EQ(r.op, "path");
    ASSERT_EQ(r.contours.size(), 2u);
    EXPECT_EQ(r.contours[1][2], (DcPoint{75, 75}));
    // The record keeps the fill mode in force, ALTERNATE by default.
    EXPECT_EQ(r.state.polyFillMode, ALTERNATE);
    EXPECT_FALSE(dc.FillPath()); // used up

    dc.clear();
    dc.Polygon(outer, 4); // outside a path: filled and outlined at once
    // A polygon of fewer than two points adds no record.
    dc.Polygon(outer, 1); // too few points: nothing
    ASSERT_EQ(dc.records().size(), 1u);
    EXPECT_EQ(dc.records()[0].op, "polygon");
}

TEST(DeviceContext, RecordsCallsWithTheirState)
{
    RecordingDC dc(100, 100, 96, 96);
    dc.SetPen(Pen{PenStyle::Solid, 4, Rgb(255, 0, 0)});
    dc.MoveTo(1, 2);
    dc.LineTo(3, 4);
    dc.LineTo(5, 6);
    dc.Arc(0, 0, 10, 10, 10, 5, 5, 0);
    dc.Ellipse(1, 1, 4, 4);
    dc.FillRect({0, 0, 5, 5}, kWhite);
    dc.SetTextAlign(TA_CENTER);
    dc.TextOut(7, 8, "abc");
    // The dump has one line per record: each LineTo starts at the current position, so the second
    // line runs from 3 4. Colours are written as one integer.
    EXPECT_EQ(dc.dump(), "line 1 2 3 4\n"
                         "line 3 4 5 6\n"
                         "arc 0 0 10 10 10 5 5 0\n"
                         "ellipse 1 1 4 4\n"
                         "fill 0 0 5 5 16777215\n"
                         "text 7 8 \"abc\"\n");
    EXPECT_EQ(dc.records()[0].state.pen.width, 4);
    // Record 5 is the text; it holds the alignment set just before it.
    EXPECT_EQ(dc.records()[5].state.textAlign, static_cast<unsigned>(TA_CENTER));

    // The memory context takes the given size but keeps the parent's 96 dpi.
    auto mem = dc.CreateMemoryDC(40, 20);
    EXPECT_EQ(mem->GetDeviceCaps(HORZRES), 40);
    EXPECT_EQ(mem->GetDeviceCaps(LOGPIXELSY), 96);
    EXPECT_TRUE(dc.StretchBlt(0, 0, 80, 40, *mem, 0, 0, 40, 20, RasterOp::SrcAnd));
    // The args are the destination rectangle, the source rectangle and the raster op, followed by
    // the source context's 40 by 20 size.
    EXPECT_EQ(dc.records().back().args,
              (std::vector<int>{0, 0, 80, 40, 0, 0, 40, 20, static_cast<int>(RasterOp::SrcAnd), 40, 20}));
}

TEST(DeviceContext, TheRecordingTextMetricsAreFixed)
{
    RecordingDC dc(100, 100, 96, 96);
    LogFont f;
    f.height = -20;
    dc.SelectFont(f);
    // At height -20 each single byte is 10 wide and each double-byte character 20, so "abc" is 30;
    // ascent and descent split 20 as 16 and 4.
    EXPECT_EQ(dc.GetTextExtent("abc"), (DcSize{30, 20}));
    EXPECT_EQ(dc.GetTextExtent("\x82\xA0\x82\xA2x"), (DcSize{50, 20})); // あい + x
    // A lead byte with no trail byte counts as one single-byte character.
    EXPECT_EQ(dc.GetTextExtent("\x82"), (DcSize{10, 20}));            // a lead byte alone
    EXPECT_EQ(dc.GetTextExtent(""), (DcSize{0, 20}));
    TextMetrics m = dc.GetTextMetrics();
    EXPECT_EQ(m.height, 20);
    EXPECT_EQ(m.ascent, 16);
    EXPECT_EQ(m.descent, 4);
    EXPECT_EQ(m.aveCharWidth, 10);

    f.height = 15; // a cell height
    f.width = 4;   // squeezed
    dc.SelectFont(f);
    // With width 4, "ab" takes 8 and あ takes 8, 16 in all; a positive height of 15 is the extent's
    // height.
    EXPECT_EQ(dc.GetTextExtent("ab\x82\xA0"), (DcSize{16, 15}));
    f.height = 0;
    f.width = 0;
    LogFont old = dc.SelectFont(f);
    EXPECT_EQ(old.width, 4);
    // With height and width both 0, the metrics come from the defaults: 16 high, 8 per single
    // byte.
    EXPECT_EQ(dc.GetTextExtent("a"), (DcSize{8, 16}));
}

TEST(DeviceContext, FaceNamesAreCutAtACharacterBoundaryAndStandInsAreKnown)
{
    LogFont f;
    // All 32 bytes cannot be kept; the cut drops the whole double-byte character rather than leave
    // its lead byte alone.
    std::string longFace = std::string(30, 'A') + "\x82\xA0"; // 32 bytes
    f.setFace(longFace);
    EXPECT_EQ(f.face(), std::string(30, 'A'));
    f.setFace("\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9"); // ＭＳ 明朝
    EXPECT_EQ(f.face().size(), 9u);
    // Known face names map to fonts found on this platform; an unknown one gives an empty string.
    EXPECT_EQ(SubstituteFace("ＭＳ 明朝"), "IPAMincho");
    EXPECT_EQ(SubstituteFace("ＭＳ Ｐゴシック"), "IPAPGothic");
    EXPECT_EQ(SubstituteFace("Arial"), "Liberation Sans");
    EXPECT_EQ(SubstituteFace("FixedSys"), "Unifont");
    EXPECT_EQ(SubstituteFace("Nothing Like It"), "");
}
