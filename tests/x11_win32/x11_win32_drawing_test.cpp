// Pixmaps, bitmaps, clears and every drawing primitive, checked pixel by pixel in back stores.
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>

#include "x11_win32_test_util.h"

namespace {

constexpr unsigned long kPaper = 0xFFFFFF;
constexpr unsigned long kInk = 0x102030;

using Picture = std::vector<std::string>;

// A 16 x 16 white pixmap and a GC drawing in kInk.
class DrawTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        pix = XCreatePixmap(dpy, RootWindow(dpy, 0), 16, 16, 24);
        gc = XCreateGC(dpy, pix, 0, nullptr);
        clear();
    }
    void clear(unsigned long paper = kPaper) {
        XGCValues v{};
        v.foreground = paper;
        GC g = XCreateGC(dpy, pix, GCForeground, &v);
        XFillRectangle(dpy, pix, g, 0, 0, 16, 16);
        XFreeGC(dpy, g);
        XSetForeground(dpy, gc, kInk);
    }
    Picture area(int width, int height) { return picture(dpy, pix, 0, 0, width, height, kInk); }
    // Every inked pixel of the 16 x 16 pixmap.
    std::vector<POINT> inked() {
        std::vector<POINT> out;
        std::vector<unsigned long> words = read_area(dpy, pix, 0, 0, 16, 16);
        for (int i = 0; i < 256; ++i)
            if (words[i] == kInk) out.push_back(POINT{i % 16, i / 16});
        return out;
    }
    Pixmap pix = 0;
    GC gc = nullptr;
};

}  // namespace

using Drawing = DrawTest;

// Xlib's pixel rules, exactly: lines include their end point, outlines cover one more pixel than
// their size, fills exactly their size.
TEST_F(Drawing, PrimitivesCoverExactlyXlibsPixels) {
    struct Case {
        const char* name;
        std::function<int(Display*, Pixmap, GC)> draw;
        Picture expected;
    };
    XPoint relative[] = {{1, 0}, {2, 1}, {0, 1}};  // with CoordModePrevious
    XPoint zigzag[] = {{0, 0}, {3, 0}, {3, 2}};
    XRectangle boxes[] = {{0, 0, 1, 1}, {3, 2, 2, 1}};
    XPoint square[] = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
    const Case cases[] = {
        {"line (0,0)-(3,0)", [](Display* d, Pixmap p, GC g) { return XDrawLine(d, p, g, 0, 0, 3, 0); },
         {"####..", "......"}},
        {"diagonal line", [](Display* d, Pixmap p, GC g) { return XDrawLine(d, p, g, 0, 0, 2, 2); },
         {"#...", ".#..", "..#.", "...."}},
        {"point", [](Display* d, Pixmap p, GC g) { return XDrawPoint(d, p, g, 2, 1); },
         {"....", "..#.", "...."}},
        {"points relative to the previous one",
         [&](Display* d, Pixmap p, GC g) {
             return XDrawPoints(d, p, g, relative, 3, CoordModePrevious);
         },
         {".#..", "...#", "...#", "...."}},
        {"polyline ends on its last point",
         [&](Display* d, Pixmap p, GC g) {
             return XDrawLines(d, p, g, zigzag, 3, CoordModeOrigin);
         },
         {"####.", "...#.", "...#.", "....."}},
        {"rectangle outline of 3 x 2 covers 4 x 3",
         [](Display* d, Pixmap p, GC g) { return XDrawRectangle(d, p, g, 0, 0, 3, 2); },
         {"####.", "#..#.", "####.", "....."}},
        {"filled rectangle of 3 x 2",
         [](Display* d, Pixmap p, GC g) { return XFillRectangle(d, p, g, 0, 0, 3, 2); },
         {"###.", "###.", "...."}},
        {"filled rectangles",
         [&](Display* d, Pixmap p, GC g) { return XFillRectangles(d, p, g, boxes, 2); },
         {"#.....", "......", "...##.", "......"}},
        {"rectangle outlines",
         [&](Display* d, Pixmap p, GC g) { return XDrawRectangles(d, p, g, boxes, 2); },
         {"##....", "##....", "...###", "...###", "......"}},
        {"filled polygon with its outline",
         [&](Display* d, Pixmap p, GC g) {
             return XFillPolygon(d, p, g, square, 4, Convex, CoordModeOrigin);
         },
         {"#####.", "#####.", "#####.", "#####.", "......"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        EXPECT_EQ(c.draw(dpy, pix, gc), 1);
        EXPECT_EQ(area(static_cast<int>(c.expected[0].size()), static_cast<int>(c.expected.size())),
                  c.expected);
    }
}

TEST_F(Drawing, NullGcMeansTheDefaultGc) {
    XSetForeground(dpy, DefaultGC(dpy, 0), kInk);
    EXPECT_EQ(XDrawLine(dpy, pix, nullptr, 0, 0, 2, 0), 1);
    EXPECT_EQ(area(4, 1), Picture{"###."});
}

TEST_F(Drawing, ArgumentChecks) {
    XPoint two[] = {{0, 0}, {1, 1}};
    EXPECT_EQ(XDrawLines(dpy, pix, gc, two, 1, CoordModeOrigin), 0);
    EXPECT_EQ(XDrawLines(dpy, pix, gc, nullptr, 2, CoordModeOrigin), 0);
    EXPECT_EQ(XFillPolygon(dpy, pix, gc, two, 2, Complex, CoordModeOrigin), 0);
    EXPECT_EQ(XDrawPoints(dpy, 99, gc, two, 2, CoordModeOrigin), 1);
    EXPECT_EQ(XFillRectangles(dpy, pix, gc, nullptr, 0), 1);
    EXPECT_EQ(XDrawPoint(dpy, 99, gc, 0, 0), 0);
    EXPECT_EQ(XDrawArc(dpy, 99, gc, 0, 0, 4, 4, 0, 23040), 0);
    EXPECT_TRUE(inked().empty());
}

namespace {

// Whether this GDI lets SetPixelV follow the ROP2 mode. Windows does not; wine 8 does (later
// wine versions ignore the mode, as Windows does).
bool set_pixel_follows_rop2() {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    *static_cast<DWORD*>(bits) = 0x00FF00;
    SetROP2(dc, R2_XORPEN);
    SetPixelV(dc, 0, 0, RGB(255, 0, 0));
    GdiFlush();
    bool follows = (*static_cast<DWORD*>(bits) & 0xFFFFFF) != 0xFF0000;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
    return follows;
}

}  // namespace

// The pen follows GDI's ROP2 mode; SetPixelV, which adds the end point, does not.
TEST_F(Drawing, XorLineTwiceRestoresAllButTheEndPoint) {
    clear(0x00FF00);
    XSetForeground(dpy, gc, 0xFF0000);
    XSetFunction(dpy, gc, GXxor);
    XDrawLine(dpy, pix, gc, 0, 0, 3, 0);
    EXPECT_EQ(pixel_at(dpy, pix, 1, 0), 0xFFFF00u);
    XDrawLine(dpy, pix, gc, 0, 0, 3, 0);
    std::vector<unsigned long> row = read_area(dpy, pix, 0, 0, 5, 1);
    std::vector<unsigned long> expected = {0x00FF00, 0x00FF00, 0x00FF00, 0xFF0000, 0x00FF00};
    // Under wine 8 the end point is xored twice as well and comes back to the paper colour.
    if (set_pixel_follows_rop2()) expected[3] = 0x00FF00;
    EXPECT_EQ(row, expected);

    // FillRect ignores the mode: the rectangle is simply filled.
    XFillRectangle(dpy, pix, gc, 0, 2, 2, 1);
    XFillRectangle(dpy, pix, gc, 0, 2, 2, 1);
    EXPECT_EQ(pixel_at(dpy, pix, 1, 2), 0xFF0000u);
}

TEST_F(Drawing, FunctionsMapToRop2Modes) {
    struct Case {
        int function;
        unsigned long result;  // of a line in 0x0000FF over 0x00FF00
    };
    const Case cases[] = {
        {GXcopy, 0x0000FF}, {GXxor, 0x00FFFF}, {GXinvert, 0xFF00FF}, {GXclear, 0x000000},
        {GXset, 0xFFFFFF},  {GXnoop, 0x00FF00}, {GXand, 0x0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        clear(0x00FF00);
        XSetForeground(dpy, gc, 0x0000FF);
        XSetFunction(dpy, gc, c.function);
        XDrawLine(dpy, pix, gc, 0, 0, 4, 0);
        // The whole word: the spare top byte stays 0 under every function.
        EXPECT_EQ(pixel_at(dpy, pix, 1, 0), c.result);
    }
}

// GDI's own inversion and set modes write all 32 bits of a word; the back store must keep its
// words 0x00RRGGBB whatever draws into it, since XGetImage and clip masks read whole words.
TEST_F(Drawing, InvertAndSetKeepTheSpareByteClear) {
    struct Primitive {
        const char* name;
        std::function<int(Display*, Pixmap, GC)> draw;
    };
    XPoint zigzag[] = {{0, 0}, {6, 0}, {6, 5}};
    XPoint triangle[] = {{1, 1}, {12, 2}, {4, 12}};
    const Primitive primitives[] = {
        {"line", [](Display* d, Pixmap p, GC g) { return XDrawLine(d, p, g, 0, 0, 9, 4); }},
        {"lines",
         [&](Display* d, Pixmap p, GC g) {
             return XDrawLines(d, p, g, zigzag, 3, CoordModeOrigin);
         }},
        {"point", [](Display* d, Pixmap p, GC g) { return XDrawPoint(d, p, g, 3, 3); }},
        {"rectangle",
         [](Display* d, Pixmap p, GC g) { return XDrawRectangle(d, p, g, 1, 1, 10, 8); }},
        {"arc",
         [](Display* d, Pixmap p, GC g) { return XDrawArc(d, p, g, 1, 1, 12, 12, 0, 200 * 64); }},
        {"filled arc",
         [](Display* d, Pixmap p, GC g) { return XFillArc(d, p, g, 1, 1, 12, 12, 0, 300 * 64); }},
        {"polygon",
         [&](Display* d, Pixmap p, GC g) {
             return XFillPolygon(d, p, g, triangle, 3, Convex, CoordModeOrigin);
         }},
        {"wide line",
         [](Display* d, Pixmap p, GC g) {
             XSetLineAttributes(d, g, 3, LineSolid, CapRound, JoinRound);
             return XDrawLine(d, p, g, 2, 12, 12, 3);
         }},
    };
    constexpr unsigned long kDim = 0x101010;  // inverted: 0xEFEFEF, not 0xFFEFEFEF
    for (int function : {GXinvert, GXset}) {
        for (const Primitive& prim : primitives) {
            SCOPED_TRACE(testing::Message() << prim.name << ", function " << function);
            clear(kDim);
            XSetLineAttributes(dpy, gc, 1, LineSolid, CapButt, JoinMiter);
            XSetFunction(dpy, gc, function);
            EXPECT_EQ(prim.draw(dpy, pix, gc), 1);
            std::vector<unsigned long> words = read_area(dpy, pix, 0, 0, 16, 16);
            ASSERT_EQ(words.size(), 256u);
            int changed = 0;
            for (int i = 0; i < 256; ++i) {
                EXPECT_EQ(words[i] >> 24, 0u) << std::hex << words[i] << " at " << i % 16 << ","
                                              << i / 16;
                changed += words[i] != kDim;
            }
            EXPECT_GT(changed, 0) << "drew nothing";
        }
    }

    // FillRect ignores the mode, so filled rectangles still write the foreground.
    for (int function : {GXinvert, GXset}) {
        clear(kDim);
        XSetFunction(dpy, gc, function);
        XFillRectangle(dpy, pix, gc, 0, 0, 3, 2);
        EXPECT_EQ(area(4, 2), (Picture{"###.", "###."})) << function;
    }
}

TEST_F(Drawing, WideAndDashedLines) {
    XSetLineAttributes(dpy, gc, 3, LineSolid, CapButt, JoinMiter);
    XDrawLine(dpy, pix, gc, 2, 5, 12, 5);
    for (int y : {4, 5, 6}) EXPECT_EQ(pixel_at(dpy, pix, 7, y), kInk) << y;
    for (int y : {2, 8}) EXPECT_EQ(pixel_at(dpy, pix, 7, y), kPaper) << y;

    clear();
    XSetLineAttributes(dpy, gc, 0, LineOnOffDash, CapButt, JoinMiter);
    XDrawLine(dpy, pix, gc, 0, 0, 15, 0);
    Picture row = area(16, 1);
    EXPECT_NE(row[0].find('#'), std::string::npos);
    EXPECT_NE(row[0].substr(0, 15).find('.'), std::string::npos) << row[0];
}

TEST_F(Drawing, FullArcsAreEllipsesQuartersGoCounterClockwise) {
    // A 12 x 12 circle at (2, 2) covers columns and rows 2 to 14, centred on (8, 8).
    XDrawArc(dpy, pix, gc, 2, 2, 12, 12, 0, 360 * 64);
    std::vector<POINT> full = inked();
    ASSERT_FALSE(full.empty());
    for (const POINT& p : full) {
        EXPECT_GE(p.x, 2);
        EXPECT_LE(p.x, 14);
        EXPECT_GE(p.y, 2);
        EXPECT_LE(p.y, 14);
    }
    for (POINT extreme : {POINT{14, 8}, POINT{2, 8}, POINT{8, 2}, POINT{8, 14}})
        EXPECT_EQ(pixel_at(dpy, pix, extreme.x, extreme.y), kInk) << extreme.x << "," << extreme.y;
    EXPECT_EQ(pixel_at(dpy, pix, 8, 8), kPaper) << "an outline, not a fill";

    // Wine ends an arc at the nearest vertex of its ellipse outline, up to two pixels short of the
    // exact end point, so the ends are checked as the right column and the top or bottom row.
    struct Quarter {
        int angle2;
        int y_side;  // -1: above the centre, +1: below
    };
    for (Quarter q : {Quarter{90 * 64, -1}, Quarter{-90 * 64, +1}}) {
        SCOPED_TRACE(q.angle2);
        clear();
        XDrawArc(dpy, pix, gc, 2, 2, 12, 12, 0, q.angle2);
        std::vector<POINT> quarter = inked();
        ASSERT_FALSE(quarter.empty());
        bool right_column = false, far_row = false;
        for (const POINT& p : quarter) {
            EXPECT_GE(p.x, 7) << p.x << "," << p.y;
            EXPECT_GE((p.y - 8) * q.y_side, -1) << p.x << "," << p.y;
            right_column |= p.x == 14;
            far_row |= p.y == (q.y_side < 0 ? 2 : 14);
        }
        EXPECT_TRUE(right_column) << "reaches 3 o'clock";
        EXPECT_TRUE(far_row) << "reaches 12 or 6 o'clock";
    }
}

namespace {

// An arc as Xlib defines it: the ellipse inscribed in the box, angles in 1/64 degree of the circle
// the ellipse is stretched from, the extent relative to the start.
struct ExactArc {
    double cx, cy, hw, hh, a1, a2;
    ExactArc(int x, int y, int width, int height, int angle1, int angle2)
        : cx(x + width / 2.0), cy(y + height / 2.0), hw(width / 2.0), hh(height / 2.0),
          a1(radians(angle1)), a2(radians(angle1 + angle2)) {}
    static double radians(int sixty_fourths) {
        return sixty_fourths / 64.0 * 3.14159265358979 / 180;
    }
    // The point a fraction t of the way along the arc.
    std::pair<double, double> at(double t) const {
        double a = a1 + (a2 - a1) * t;
        return {cx + std::cos(a) * hw, cy - std::sin(a) * hh};
    }
    double length() const {
        double sum = 0;
        for (int i = 0; i < 256; ++i) {
            auto [x0, y0] = at(i / 256.0);
            auto [x1, y1] = at((i + 1) / 256.0);
            sum += std::hypot(x1 - x0, y1 - y0);
        }
        return sum;
    }
};

double distance_to_segment(double px, double py, std::pair<double, double> a,
                           std::pair<double, double> b) {
    double dx = b.first - a.first, dy = b.second - a.second;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - a.first) * dx + (py - a.second) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.first + t * dx), py - (a.second + t * dy));
}

// How far a pixel is from the arc, or from the arc and its two radii (a pie).
double distance_to_arc(const ExactArc& arc, POINT p, bool with_radii) {
    double best = 1e9;
    for (int i = 0; i < 64; ++i)
        best = std::min(best,
                        distance_to_segment(p.x, p.y, arc.at(i / 64.0), arc.at((i + 1) / 64.0)));
    if (with_radii) {
        for (double t : {0.0, 1.0})
            best = std::min(best, distance_to_segment(p.x, p.y, {arc.cx, arc.cy}, arc.at(t)));
    }
    return best;
}

}  // namespace

using Arcs = DisplayTest;

// Xlib draws nothing for an extent of 0 and a few pixels for an arc of a degree or two; GDI takes
// ends it cannot tell apart for the whole ellipse. A 40 x 40 box, as in a small round control.
TEST_F(Arcs, ShortExtentsDrawOnlyTheirShortArc) {
    constexpr int kSide = 48;
    Pixmap pix = XCreatePixmap(dpy, 1, kSide, kSide, 24);
    GC paper = XCreateGC(dpy, pix, 0, nullptr);
    XSetForeground(dpy, paper, kPaper);
    GC gc = XCreateGC(dpy, pix, 0, nullptr);
    XSetForeground(dpy, gc, kInk);
    auto inked = [&] {
        std::vector<POINT> out;
        std::vector<unsigned long> words = read_area(dpy, pix, 0, 0, kSide, kSide);
        for (int i = 0; i < kSide * kSide; ++i)
            if (words[i] == kInk) out.push_back(POINT{i % kSide, i / kSide});
        return out;
    };
    enum Shape { kOutline, kPie, kChord };
    auto draw = [&](Shape shape, int angle1, int angle2) {
        XFillRectangle(dpy, pix, paper, 0, 0, kSide, kSide);
        XGCValues v{};
        v.arc_mode = shape == kChord ? ArcChord : ArcPieSlice;
        XChangeGC(dpy, gc, GCArcMode, &v);
        int drawn = shape == kOutline ? XDrawArc(dpy, pix, gc, 4, 4, 40, 40, angle1, angle2)
                                      : XFillArc(dpy, pix, gc, 4, 4, 40, 40, angle1, angle2);
        EXPECT_EQ(drawn, 1);
        return inked();
    };
    const char* const names[] = {"outline", "pie", "chord"};

    for (Shape shape : {kOutline, kPie, kChord})
        for (int degrees = 0; degrees < 360; degrees += 45)
            EXPECT_TRUE(draw(shape, degrees * 64, 0).empty())
                << names[shape] << " at " << degrees << " degrees, extent 0";

    // The pixels a real X server draws at the start of a one-degree arc with a thin line.
    struct Start {
        int degrees;
        POINT pixel;
    };
    const Start x_server_starts[] = {{0, {44, 24}}, {90, {24, 4}}, {180, {4, 24}}, {270, {24, 44}}};

    int full_ellipse = static_cast<int>(draw(kOutline, 0, 360 * 64).size());
    int long_arcs = 0;
    for (int degrees = 0; degrees < 360; degrees += 15) {
        for (int extent : {64, 128, -64, -128}) {
            for (Shape shape : {kOutline, kPie, kChord}) {
                SCOPED_TRACE(testing::Message() << names[shape] << " at " << degrees
                                                << " degrees, extent " << extent << "/64");
                ExactArc arc(4, 4, 40, 40, degrees * 64, extent);
                std::vector<POINT> pixels = draw(shape, degrees * 64, extent);
                // A pie also has its two radii, 20 pixels each.
                size_t most = shape == kPie ? 2 * 21 + 4 : static_cast<size_t>(arc.length()) + 4;
                EXPECT_GE(pixels.size(), 1u);
                EXPECT_LE(pixels.size(), most);
                long_arcs += pixels.size() > most;
                for (const POINT& p : pixels)
                    EXPECT_LE(distance_to_arc(arc, p, shape == kPie), 1.5) << p.x << "," << p.y;
                for (const Start& s : x_server_starts) {
                    if (s.degrees != degrees || shape != kOutline) continue;
                    bool found = std::any_of(pixels.begin(), pixels.end(), [&](POINT p) {
                        return p.x == s.pixel.x && p.y == s.pixel.y;
                    });
                    EXPECT_TRUE(found) << "the X server's start pixel " << s.pixel.x << ","
                                       << s.pixel.y;
                }
            }
        }
    }
    EXPECT_EQ(long_arcs, 0) << "of 288 short arcs, drawn with up to " << full_ellipse
                            << " pixels each";

    // Longer arcs reach GDI with their ends as exact directions: still only their own pixels.
    for (int degrees = 0; degrees < 360; degrees += 30) {
        for (int extent : {5 * 64, 10 * 64, -10 * 64, 45 * 64}) {
            SCOPED_TRACE(testing::Message() << degrees << " degrees, extent " << extent / 64);
            ExactArc arc(4, 4, 40, 40, degrees * 64, extent);
            std::vector<POINT> pixels = draw(kOutline, degrees * 64, extent);
            EXPECT_GE(pixels.size(), 1u);
            EXPECT_LE(pixels.size(), static_cast<size_t>(arc.length()) + 4);
            for (const POINT& p : pixels) EXPECT_LE(distance_to_arc(arc, p, false), 1.5);
        }
    }

    // A degree short of the full turn misses at most a pixel or two of the ellipse.
    for (int extent : {359 * 64, -359 * 64, 358 * 64}) {
        size_t n = draw(kOutline, 30 * 64, extent).size();
        EXPECT_GE(n + 3, static_cast<size_t>(full_ellipse)) << extent;
        EXPECT_LE(n, static_cast<size_t>(full_ellipse)) << extent;
    }
}

// An arc's box is what an XArc holds, as Xlib sends it to a server: a larger box is drawn as the
// box held to those ranges. GDI itself fails on ellipses of a million pixels and more.
TEST_F(Arcs, HugeBoxesAreDrawnHeldToTheRangesOfAnXArc) {
    constexpr int kSide = 64;
    auto hold = [](long long v, auto field) {
        using Field = decltype(field);
        return std::clamp<long long>(v, std::numeric_limits<Field>::min(),
                                     std::numeric_limits<Field>::max());
    };
    XArc range{};
    Pixmap huge_pix = XCreatePixmap(dpy, 1, kSide, kSide, 24);
    Pixmap held_pix = XCreatePixmap(dpy, 1, kSide, kSide, 24);
    GC paper = XCreateGC(dpy, huge_pix, 0, nullptr);
    XSetForeground(dpy, paper, kPaper);
    GC gc = XCreateGC(dpy, huge_pix, 0, nullptr);
    XSetForeground(dpy, gc, kInk);

    struct Case {
        const char* name;
        int x, y;
        unsigned int width, height;
        int angle1, angle2;
        bool crosses;  // the held arc's outline crosses the pixmap
    };
    constexpr unsigned int kMinusOne = 0xFFFFFFFFu;
    const Case cases[] = {
        // name            x         y         width      height     angle1   angle2   crosses
        {"1.4M, top",      -32736,   0,        1400000,   1400000,   0,       23040,   true},
        {"2M, top",        -32736,   0,        2000000,   2000000,   0,       23040,   true},
        {"2M, left",       0,        -32736,   2000000,   2000000,   0,       23040,   true},
        {"negative sizes", 0,        -32736,   kMinusOne, kMinusOne, 0,       23040,   true},
        {"top 10 degrees", -32736,   0,        2000000,   2000000,   90 * 64, 10 * 64, true},
        {"clockwise 90",   -32736,   0,        2000000,   2000000,   90 * 64, -5760,   true},
        {"flat and wide",  -1000000, 8,        kMinusOne, 40,        0,       23040,   true},
        {"huge angles",    -32736,   0,        2000000,   2000000,   INT_MAX, INT_MIN, true},
        {"far corner",     INT_MIN,  INT_MAX,  kMinusOne, kMinusOne, 0,       23040,   false},
        {"all around",     -1000000, -1000000, 2000000,   2000000,   0,       23040,   false},
    };
    enum Shape { kOutline, kPie, kChord, kWideOutline };
    const char* const names[] = {"outline", "pie", "chord", "wide outline"};
    auto draw = [&](Pixmap pix, Shape shape, int x, int y, unsigned int w, unsigned int h, int a1,
                    int a2) {
        XFillRectangle(dpy, pix, paper, 0, 0, kSide, kSide);
        XGCValues v{};
        v.arc_mode = shape == kChord ? ArcChord : ArcPieSlice;
        v.line_width = shape == kWideOutline ? 3 : 1;
        XChangeGC(dpy, gc, GCArcMode | GCLineWidth, &v);
        return shape == kOutline || shape == kWideOutline
                   ? XDrawArc(dpy, pix, gc, x, y, w, h, a1, a2)
                   : XFillArc(dpy, pix, gc, x, y, w, h, a1, a2);
    };
    for (const Case& c : cases) {
        for (Shape shape : {kOutline, kPie, kChord, kWideOutline}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << names[shape]);
            long long x = hold(c.x, range.x), y = hold(c.y, range.y);
            long long w = hold(c.width, range.width), h = hold(c.height, range.height);
            ASSERT_EQ(
                draw(held_pix, shape, int(x), int(y), unsigned(w), unsigned(h), c.angle1, c.angle2),
                1);
            Picture held = picture(dpy, held_pix, 0, 0, kSide, kSide, kInk);
            ASSERT_EQ(draw(huge_pix, shape, c.x, c.y, c.width, c.height, c.angle1, c.angle2), 1);
            EXPECT_EQ(picture(dpy, huge_pix, 0, 0, kSide, kSide, kInk), held);
            if (shape != kOutline) continue;
            long inked = 0;
            for (const std::string& row : held) inked += std::count(row.begin(), row.end(), '#');
            EXPECT_EQ(inked > 0, c.crosses) << inked << " pixels";
        }
    }
}

TEST_F(Drawing, FilledArcsArePiesOrChords) {
    struct Case {
        int arc_mode;
        bool centre_filled;
    };
    for (Case c : {Case{ArcPieSlice, true}, Case{ArcChord, false}}) {
        SCOPED_TRACE(c.arc_mode);
        clear();
        XGCValues v{};
        v.arc_mode = c.arc_mode;
        XChangeGC(dpy, gc, GCArcMode, &v);
        XFillArc(dpy, pix, gc, 0, 0, 16, 16, 0, 90 * 64);
        // Near the centre, inside the quarter: only the pie reaches it.
        EXPECT_EQ(pixel_at(dpy, pix, 9, 6) == kInk, c.centre_filled);
        // Near the arc, inside the quarter: both.
        EXPECT_EQ(pixel_at(dpy, pix, 13, 3), kInk);
        // Outside the quarter: neither.
        EXPECT_EQ(pixel_at(dpy, pix, 4, 12), kPaper);
    }
    clear();
    XFillArc(dpy, pix, gc, 0, 0, 15, 15, 0, 360 * 64);
    EXPECT_EQ(pixel_at(dpy, pix, 7, 7), kInk);
    EXPECT_EQ(pixel_at(dpy, pix, 0, 0), kPaper);
}

TEST_F(Drawing, ClipMaskLimitsDrawingToItsPixelsAtTheOrigin) {
    Pixmap big = XCreatePixmap(dpy, 1, 32, 32, 24);
    GC paper = XCreateGC(dpy, big, 0, nullptr);
    XSetForeground(dpy, paper, kPaper);
    XFillRectangle(dpy, big, paper, 0, 0, 32, 32);
    // One set bit at (2, 3) of a 4 x 4 bitmap: byte 3 has bit 2.
    const char bits[] = {0, 0, 0, 0x04};
    Pixmap mask = XCreateBitmapFromData(dpy, big, bits, 4, 4);
    XSetClipMask(dpy, gc, mask);
    XSetClipOrigin(dpy, gc, 10, 10);
    EXPECT_EQ(XFillRectangle(dpy, big, gc, 0, 0, 32, 32), 1);
    std::vector<unsigned long> words = read_area(dpy, big, 0, 0, 32, 32);
    for (int i = 0; i < 32 * 32; ++i)
        EXPECT_EQ(words[i], i == 13 * 32 + 12 ? kInk : kPaper) << i % 32 << "," << i / 32;

    // A mask that no longer has pixels clips nothing.
    XFreePixmap(dpy, mask);
    XFillRectangle(dpy, big, gc, 0, 0, 32, 32);
    EXPECT_EQ(pixel_at(dpy, big, 31, 31), kInk);
}

namespace {

// A bitmap of width x height from a rule for its bits, with the layer's stride.
struct Bits {
    int width, height;
    std::vector<char> bytes;
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height &&
               (bytes[size_t(y) * ((width + 7) / 8) + x / 8] >> (x % 8) & 1);
    }
};

template <class Rule>
Bits make_bits(int width, int height, Rule set) {
    Bits b{width, height, std::vector<char>(size_t(height) * ((width + 7) / 8), 0)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (set(x, y)) b.bytes[size_t(y) * ((width + 7) / 8) + x / 8] |= char(1 << (x % 8));
    return b;
}

}  // namespace

using Masks = DisplayTest;

// Masks of every shape of run: single pixels, long runs, runs at both edges, whole rows set and
// rows left empty, placed at origins that put parts of them off the drawable.
TEST_F(Masks, RandomMasksClipToTheirSetPixels) {
    constexpr int kWidth = 96, kHeight = 80;
    Pixmap pix = XCreatePixmap(dpy, 1, kWidth, kHeight, 24);
    GC paper = XCreateGC(dpy, pix, 0, nullptr);
    XSetForeground(dpy, paper, kPaper);
    GC gc = XCreateGC(dpy, pix, 0, nullptr);
    XSetForeground(dpy, gc, kInk);
    std::mt19937 random(20240131);
    struct Case {
        int width, height;
        double density;  // chance that a run of pixels is set
        int longest_run;
        int x, y;  // clip origin
    };
    const Case cases[] = {
        // width  height  density  longest run  origin
        {37,      23,     0.5,     1,           0,    0},
        {96,      80,     0.3,     12,          0,    0},
        {96,      80,     0.9,     40,          -5,   3},
        {64,      1,      0.5,     3,           20,   -7},
        {1,       64,     0.5,     1,           95,   10},
        {100,     90,     0.5,     100,         -2,   -2},
        {50,      50,     0.05,    2,           30,   40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << " x " << c.height << " at " << c.x << "," << c.y);
        std::vector<std::vector<bool>> set(size_t(c.height), std::vector<bool>(size_t(c.width)));
        for (auto& row : set) {
            for (int x = 0; x < c.width;) {
                int run = std::uniform_int_distribution<int>(1, c.longest_run)(random);
                bool on = std::bernoulli_distribution(c.density)(random);
                for (int i = 0; i < run && x < c.width; ++i) row[size_t(x++)] = on;
            }
        }
        Bits bits = make_bits(c.width, c.height, [&](int x, int y) { return set[y][x]; });
        Pixmap mask = XCreateBitmapFromData(dpy, pix, bits.bytes.data(), c.width, c.height);
        ASSERT_NE(mask, 0u);
        XFillRectangle(dpy, pix, paper, 0, 0, kWidth, kHeight);
        XSetClipMask(dpy, gc, mask);
        XSetClipOrigin(dpy, gc, c.x, c.y);
        EXPECT_EQ(XFillRectangle(dpy, pix, gc, 0, 0, kWidth, kHeight), 1);
        std::vector<unsigned long> words = read_area(dpy, pix, 0, 0, kWidth, kHeight);
        ASSERT_EQ(words.size(), size_t(kWidth * kHeight));
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                wrong +=
                    words[size_t(y) * kWidth + x] != (bits.at(x - c.x, y - c.y) ? kInk : kPaper);
        EXPECT_EQ(wrong, 0);
        XSetClipMask(dpy, gc, None);
        XFreePixmap(dpy, mask);
    }

    // Any non-zero word of a pixmap counts as set, whatever its depth.
    Pixmap colours = XCreatePixmap(dpy, 1, 4, 1, 24);
    const unsigned long words[] = {0x000001, 0, 0xFF0000, 0xFFFFFF};
    for (int x = 0; x < 4; ++x) {
        XSetForeground(dpy, gc, words[x]);
        XDrawPoint(dpy, colours, gc, x, 0);
    }
    XSetForeground(dpy, gc, kInk);
    XFillRectangle(dpy, pix, paper, 0, 0, kWidth, kHeight);
    XSetClipMask(dpy, gc, colours);
    XSetClipOrigin(dpy, gc, 0, 0);
    XFillRectangle(dpy, pix, gc, 0, 0, kWidth, kHeight);
    EXPECT_EQ(picture(dpy, pix, 0, 0, 5, 2, kInk), (Picture{"#.##.", "....."}));
}

// A mask of 1024 x 1024 single-pixel runs through every primitive that clips: what each draws
// through it is what it draws without it, on the mask's pixels only. Turning so many runs into a
// region must cost about as much as the runs themselves; merged one by one, half a million runs
// would take hours per call.
TEST_F(Masks, EveryPrimitiveHonoursALargeCheckerboard) {
    constexpr int kSide = 1024;
    Bits bits = make_bits(kSide, kSide, [](int x, int y) { return (x + y) % 2 == 0; });
    Pixmap mask = XCreateBitmapFromData(dpy, 1, bits.bytes.data(), kSide, kSide);
    ASSERT_NE(mask, 0u);
    Pixmap pix = XCreatePixmap(dpy, 1, kSide, kSide, 24);
    GC paper = XCreateGC(dpy, pix, 0, nullptr);
    XSetForeground(dpy, paper, kPaper);
    GC gc = XCreateGC(dpy, pix, 0, nullptr);
    XSetForeground(dpy, gc, kInk);
    XSetLineAttributes(dpy, gc, 9, LineSolid, CapRound, JoinRound);
    XFontStruct* font = XLoadQueryFont(dpy, "-misc-fixed-medium-r-normal--40-*");
    ASSERT_NE(font, nullptr);
    XSetFont(dpy, gc, font->fid);
    Pixmap source = XCreatePixmap(dpy, 1, kSide, kSide, 24);
    XFillRectangle(dpy, source, gc, 0, 0, kSide, kSide);
    char* data = static_cast<char*>(std::malloc(size_t(kSide) * kSide * 4));
    std::fill_n(reinterpret_cast<unsigned int*>(data), kSide * kSide, unsigned(kInk));
    XImage* image = XCreateImage(dpy, nullptr, 24, ZPixmap, 0, data, kSide, kSide, 32, 0);
    XPoint star[] = {{10, 10}, {1000, 120}, {80, 1000}, {512, 5}, {940, 960}};
    XRectangle boxes[] = {{3, 3, 400, 200}, {600, 500, 300, 400}};

    struct Primitive {
        const char* name;
        std::function<int()> draw;
    };
    const Primitive primitives[] = {
        {"fill", [&] { return XFillRectangle(dpy, pix, gc, 0, 0, kSide, kSide); }},
        {"wide line", [&] { return XDrawLine(dpy, pix, gc, 5, 20, 1000, 980); }},
        {"polyline", [&] { return XDrawLines(dpy, pix, gc, star, 5, CoordModeOrigin); }},
        {"polygon", [&] { return XFillPolygon(dpy, pix, gc, star, 5, Complex, CoordModeOrigin); }},
        {"outlines", [&] { return XDrawRectangles(dpy, pix, gc, boxes, 2); }},
        {"arc", [&] { return XDrawArc(dpy, pix, gc, 20, 30, 900, 800, 30 * 64, 250 * 64); }},
        {"pie", [&] { return XFillArc(dpy, pix, gc, 20, 30, 900, 800, 30 * 64, 250 * 64); }},
        {"text", [&] { return XDrawString(dpy, pix, gc, 10, 600, "MWMWMWMWMWM", 11); }},
        {"copy", [&] { return XCopyArea(dpy, source, pix, gc, 0, 0, kSide, kSide, 0, 0); }},
        {"image", [&] { return XPutImage(dpy, pix, gc, image, 0, 0, 0, 0, kSide, kSide); }},
    };
    for (const Primitive& p : primitives) {
        SCOPED_TRACE(p.name);
        XSetClipMask(dpy, gc, None);
        XFillRectangle(dpy, pix, paper, 0, 0, kSide, kSide);
        ASSERT_EQ(p.draw(), 1);
        std::vector<unsigned long> whole = read_area(dpy, pix, 0, 0, kSide, kSide);
        XSetClipMask(dpy, gc, mask);
        XFillRectangle(dpy, pix, paper, 0, 0, kSide, kSide);
        ASSERT_EQ(p.draw(), 1);
        std::vector<unsigned long> clipped = read_area(dpy, pix, 0, 0, kSide, kSide);
        ASSERT_EQ(clipped.size(), whole.size());
        int wrong = 0, drawn = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                size_t i = size_t(y) * kSide + x;
                wrong += clipped[i] != (bits.at(x, y) ? whole[i] : kPaper);
                drawn += clipped[i] != kPaper;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(drawn, 0);
    }
    XDestroyImage(image);
}

TEST_F(Drawing, CopyAreaCopiesThroughTheDestinationClip) {
    Pixmap src = XCreatePixmap(dpy, 1, 4, 4, 24);
    GC g = XCreateGC(dpy, src, 0, nullptr);
    XSetForeground(dpy, g, kInk);
    XFillRectangle(dpy, src, g, 0, 0, 4, 4);
    XSetFunction(dpy, gc, GXxor);  // BitBlt with SRCCOPY ignores it
    EXPECT_EQ(XSetGraphicsExposures(dpy, gc, True), 1);
    EXPECT_EQ(XCopyArea(dpy, src, pix, gc, 1, 1, 3, 2, 2, 1), 1);
    Picture expected = {"......", "..###.", "..###.", "......"};
    EXPECT_EQ(area(6, 4), expected);
    EXPECT_EQ(XPending(dpy), 0) << "copies raise no GraphicsExpose or NoExpose";

    clear();
    XRectangle r = {3, 0, 1, 16};
    XSetClipRectangles(dpy, gc, 0, 0, &r, 1, Unsorted);
    XCopyArea(dpy, src, pix, gc, 0, 0, 4, 4, 2, 0);
    EXPECT_EQ(area(6, 1), Picture{"...#.."});
    EXPECT_EQ(XCopyArea(dpy, 99, pix, gc, 0, 0, 1, 1, 0, 0), 0);
    EXPECT_EQ(XCopyArea(dpy, src, 99, gc, 0, 0, 1, 1, 0, 0), 0);
}

// A copy changes only pixels whose source lies inside the source drawable, as GDI clips a blit
// between memory DCs. Sizes beyond the int range must not reach BitBlt as negative widths, which
// GDI would read as an area to the left of and above the destination point.
TEST_F(Drawing, CopiesChangeOnlyWhatLiesInsideBothDrawables) {
    Pixmap src = XCreatePixmap(dpy, 1, 3, 3, 24);
    GC g = XCreateGC(dpy, src, 0, nullptr);
    XSetForeground(dpy, g, kInk);
    XFillRectangle(dpy, src, g, 0, 0, 3, 3);
    const Picture at_two = {"......", "......", "..###.", "..###.", "..###.", "......"};
    const Picture at_three = {"......", "......", "......", "...###", "...###", "...###"};
    struct Case {
        int src_xy;
        unsigned int width, height;
        const Picture& expected;
    };
    const Case cases[] = {
        // source x, y  width         height        picture
        {0,             0xFFFFFFFFu,  0xFFFFFFFFu,  at_two},
        {0,             0x80000000u,  0x80000000u,  at_two},
        {0,             0x7FFFFFFFu,  3,            at_two},
        {-1,            5,            5,            at_three},
        {-1,            0xFFFFFFFFu,  0xFFFFFFFFu,  at_three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src_xy << ": " << c.width << " x " << c.height);
        clear();
        EXPECT_EQ(XCopyArea(dpy, src, pix, gc, c.src_xy, c.src_xy, c.width, c.height, 2, 2), 1);
        EXPECT_EQ(area(6, 6), c.expected);
    }
}

using Pixmaps = DisplayTest;

TEST_F(Pixmaps, CreationStartsBlackAndFailsForZeroOrHugeSizes) {
    Pixmap p = XCreatePixmap(dpy, 1, 3, 2, 8);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(read_area(dpy, p, 0, 0, 3, 2), std::vector<unsigned long>(6, 0));
    unsigned int depth = 0;
    XGetGeometry(dpy, p, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &depth);
    EXPECT_EQ(depth, 8u);
    EXPECT_EQ(XCreatePixmap(dpy, 1, 0, 5, 24), 0u);
    EXPECT_EQ(XCreatePixmap(dpy, 1, 5, 0, 24), 0u);
    // 4 bytes per pixel would not fit the size of a DIB section; nothing short is allocated.
    EXPECT_EQ(XCreatePixmap(dpy, 1, 0x10000, 0x10000, 24), 0u);
    EXPECT_EQ(XCreatePixmap(dpy, 1, 0xFFFFFFFFu, 1, 24), 0u);
    // Sizes whose word count wraps 32 bits to 0, and whose byte count wraps 64 bits.
    EXPECT_EQ(XCreatePixmap(dpy, 1, 0x80000000u, 2, 24), 0u);
    EXPECT_EQ(XCreatePixmap(dpy, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 24), 0u);
    const char bits[1] = {0};
    EXPECT_EQ(XCreateBitmapFromData(dpy, 1, bits, 0x80000000u, 2), 0u);
    EXPECT_EQ(XCreateBitmapFromData(dpy, 1, bits, 0xFFFFFFFFu, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(XCreatePixmap(dpy, 1, 2, 2, 24), p + 1) << "failed creations take no id";
}

TEST_F(Pixmaps, BitmapFromDataIsLeastSignificantBitFirst) {
    const char bits[] = {0x01, 0x02};  // width 10: pixel 0 and pixel 8 + 1
    Pixmap b = XCreateBitmapFromData(dpy, 1, bits, 10, 1);
    ASSERT_NE(b, 0u);
    std::vector<unsigned long> expected = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(read_area(dpy, b, 0, 0, 10, 1), expected);

    const char rows[] = {0x03, 0x00, 0x02, 0x00};  // 9 wide: two bytes per row
    Pixmap two = XCreateBitmapFromData(dpy, 1, rows, 9, 2);
    expected = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(read_area(dpy, two, 0, 0, 9, 2), expected);
    unsigned int depth = 0;
    XGetGeometry(dpy, two, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &depth);
    EXPECT_EQ(depth, 1u);
}

TEST_F(Pixmaps, OnlyPixmapsCanBeFreed) {
    Window w = make_window(dpy, 150, 40, 0x00FF00, 0).id;
    Pixmap p = XCreatePixmap(dpy, 1, 2, 2, 24);
    EXPECT_EQ(XFreePixmap(dpy, w), 0);
    EXPECT_EQ(XFreePixmap(dpy, RootWindow(dpy, 0)), 0);
    EXPECT_EQ(pixel_at(dpy, w, 0, 0), 0x00FF00u);
    EXPECT_EQ(XFreePixmap(dpy, p), 1);
    EXPECT_EQ(XFreePixmap(dpy, 99), 0);
    EXPECT_EQ(XDrawLine(dpy, p, nullptr, 0, 0, 1, 1), 0);
}

using Clearing = DisplayTest;

TEST_F(Clearing, ClearAreaUsesTheBackgroundAndExposesAsAsked) {
    Window w = make_window(dpy, 150, 40, 0x0000FF, 0).id;  // no ExposureMask selected
    GC gc = XCreateGC(dpy, w, 0, nullptr);
    XFillRectangle(dpy, w, gc, 0, 0, 150, 40);
    XSetWindowBackground(dpy, w, 0x00FF00);
    EXPECT_EQ(pixel_at(dpy, w, 0, 0), 0u) << "a new background does not repaint";

    EXPECT_EQ(XClearArea(dpy, w, -2, 1, 4, 2, True), 1);
    Picture expected = {"......", "##....", "##....", "......"};
    EXPECT_EQ(picture(dpy, w, 0, 0, 6, 4, 0x00FF00), expected);
    // A zero width clears nothing, where Xlib would clear to the edge; the Expose still comes.
    EXPECT_EQ(XClearArea(dpy, w, 3, 0, 0, 40, True), 1);
    EXPECT_EQ(XClearArea(dpy, w, 0, 30, 10, 10, False), 1);
    EXPECT_EQ(pixel_at(dpy, w, 5, 3), 0u);
    EXPECT_EQ(pixel_at(dpy, w, 9, 39), 0x00FF00u);

    std::vector<XEvent> events = drain(dpy);
    ASSERT_EQ(events.size(), 2u);
    const XExposeEvent& first = events[0].xexpose;
    EXPECT_EQ(first.type, Expose);
    EXPECT_EQ(first.window, w);
    EXPECT_EQ(first.x, -2);
    EXPECT_EQ(first.y, 1);
    EXPECT_EQ(first.width, 4);
    EXPECT_EQ(first.height, 2);
    EXPECT_EQ(first.count, 0);
    EXPECT_EQ(events[1].xexpose.width, 0);
    EXPECT_EQ(events[1].xexpose.height, 40);

    EXPECT_EQ(XClearWindow(dpy, w), 1);
    EXPECT_EQ(picture(dpy, w, 0, 0, 150, 40, 0x00FF00),
              Picture(40, std::string(150, '#')));
    EXPECT_TRUE(drain(dpy).empty()) << "XClearWindow queues no Expose";
    EXPECT_EQ(XClearWindow(dpy, 99), 0);
    EXPECT_EQ(XClearArea(dpy, 99, 0, 0, 1, 1, True), 0);
    EXPECT_TRUE(drain(dpy).empty());
}
