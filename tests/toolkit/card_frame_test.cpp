// The open frame's clip: the tests of boxes against its rectangles (no display).
// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "toolkit/card_frame.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// --- Tests against a clipped frame's rectangles ---------------------------------------------
// Whether a box meets the clip, and the span of the rectangles it meets, must be what a look
// at every rectangle gives: clips of rectangles in rows far apart, overlapping, empty,
// reaching above zero and spanning many rows, probed by boxes of four sizes all over,
// each test after one that met the first rectangle, which the next test then tries first.
TEST(CardFrameClip, TestsAgreeWithEveryRectangle) {
    struct Clip {
        const char* what;
        std::vector<XRectangle> rects;
    };
    const Clip clips[] = {
        {"strips along one row", {{89, 259, 31, 10}, {153, 259, 30, 10}, {400, 258, 60, 12}}},
        {"rows far apart", {{330, 73, 14, 13}, {89, 259, 31, 10}, {78, 606, 14, 13}}},
        {"overlapping, empty and tall",
         {{10, 10, 50, 300}, {40, 40, 0, 20}, {40, 40, 20, 0}, {30, 95, 80, 2}, {0, 31, 5, 2}}},
        {"above zero", {{-20, -40, 30, 30}, {5, -3, 2, 70}}},
    };
    for (const Clip& c : clips) {
        SCOPED_TRACE(c.what);
        xf::open_card_frame(nullptr, 7, 960, 680, 0);
        xf::clip_card_frame(c.rects.data(), static_cast<int>(c.rects.size()));
        int disagree = 0;
        std::vector<xf::FrameArea> areas;
        for (int y1 = -50; y1 < 640; y1 += 7)
            for (int x1 = -30; x1 < 500; x1 += 11)
                for (int size : {1, 3, 9, 40}) {
                    const int x2 = x1 + size, y2 = y1 + (size == 40 ? 2 : size);
                    bool met = false;
                    int left = 0, right = 0;
                    std::size_t meeting = 0;
                    for (const XRectangle& r : c.rects) {
                        if (!(x1 < r.x + r.width && r.x < x2 && y1 < r.y + r.height && r.y < y2))
                            continue;
                        left = met ? std::min(left, int{r.x}) : r.x;
                        right = met ? std::max(right, r.x + r.width) : r.x + r.width;
                        met = true;
                        ++meeting;
                    }
                    int l = -1, r = -1;
                    const bool span = xf::frame_clip_span(7, x1, y1, x2, y2, l, r);
                    const bool clipped = xf::frame_clip_areas(7, x1, y1, x2, y2, areas);
                    const bool areas_meet =
                        std::all_of(areas.begin(), areas.end(), [&](const xf::FrameArea& a) {
                            return x1 < a.x2 && a.x1 < x2 && y1 < a.y2 && a.y1 < y2;
                        });
                    disagree += xf::frame_clip_meets(7, x1, y1, x2, y2) != met || span != met ||
                                (met && (l != left || r != right)) || !clipped ||
                                areas.size() != meeting || !areas_meet;
                    const XRectangle& first = c.rects.front();
                    EXPECT_TRUE(
                        xf::frame_clip_meets(7, first.x, first.y, first.x + 1, first.y + 1));
                }
        EXPECT_EQ(disagree, 0);
        EXPECT_TRUE(xf::frame_clip_meets(8, 0, 0, 1, 1)) << "another drawable is not clipped";
        EXPECT_FALSE(xf::frame_clip_areas(8, 0, 0, 1, 1, areas));
        xf::close_card_frame();
        EXPECT_FALSE(xf::frame_clip_areas(7, 0, 0, 1, 1, areas)) << "no frame is open";
    }
}

}  // namespace
