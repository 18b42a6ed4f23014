// Client-side images: their layout, pixel access, and the exchange with back stores.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "x11_win32_test_util.h"

namespace {

// A malloc'ed 32-bit image whose pixel (x, y) is 0x10000 * y + x, so that every source position
// is recognisable in the destination.
XImage* numbered_image(int width, int height) {
    // The pixels must come from malloc because XDestroyImage frees them together with the
    // structure. The cast comes first so that the product is computed in size_t.
    char* data = static_cast<char*>(std::malloc(static_cast<size_t>(width) * height * 4));
    XImage* image = XCreateImage(nullptr, nullptr, 24, ZPixmap, 0, data, width, height, 32, 0);
    // Pixel (2, 3) becomes 0x30002. Heights must stay at 256 or less, since XGetPixel returns just
    // the low 24 bits.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) XPutPixel(image, x, y, 0x10000ul * y + x);
    return image;
}

// Reads the stored word directly, so the top byte that XGetPixel masks off can be checked too. It
// fits images with 32 bits per pixel only; memcpy avoids any alignment demand on data.
std::uint32_t word_at(const XImage* image, int x, int y) {
    std::uint32_t w;
    std::memcpy(&w, image->data + y * image->bytes_per_line + 4 * x, 4);
    return w;
}

}  // namespace

// Depths 0 and 1 give one bit per pixel, the other depths here 32. A stride of 0 asks for the
// smallest row in whole bytes, so 10 one-bit pixels take (10 + 7) / 8 = 2 bytes. The pad is
// stored, with 0 becoming 32, but does not widen the row; an explicit stride is kept as given.
TEST(Images, CreateComputesTheLayoutOfBothKinds) {
    struct Case {
        unsigned int depth;
        unsigned int width;
        int bitmap_pad, bytes_per_line;
        int bits_per_pixel, expected_bpl, expected_pad;
    };
    const Case cases[] = {
        // depth  width  pad  bpl   bpp  bpl  pad
        {24,      10,    32,  0,    32,  40,  32},
        {32,      10,    0,   0,    32,  40,  32},
        {2,       3,     8,   0,    32,  12,  8},
        {1,       10,    0,   0,    1,   2,   32},
        {0,       16,    8,   0,    1,   2,   8},
        {1,       9,     32,  4,    1,   4,   32},
        {24,      10,    32,  64,   32,  64,  32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " width " << c.width);
        XImage* image = XCreateImage(nullptr, nullptr, c.depth, ZPixmap, 3, nullptr, c.width, 5,
                                     c.bitmap_pad, c.bytes_per_line);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, static_cast<int>(c.width));
        EXPECT_EQ(image->height, 5);
        EXPECT_EQ(image->xoffset, 3);
        EXPECT_EQ(image->format, ZPixmap);
        EXPECT_EQ(image->depth, static_cast<int>(c.depth));
        EXPECT_EQ(image->bits_per_pixel, c.bits_per_pixel);
        EXPECT_EQ(image->bytes_per_line, c.expected_bpl);
        EXPECT_EQ(image->bitmap_pad, c.expected_pad);
        EXPECT_EQ(image->bitmap_unit, 32);
        EXPECT_EQ(image->byte_order, LSBFirst);
        EXPECT_EQ(image->bitmap_bit_order, LSBFirst);
        EXPECT_EQ(image->red_mask, 0xFF0000u);
        EXPECT_EQ(image->green_mask, 0xFF00u);
        EXPECT_EQ(image->blue_mask, 0xFFu);
        EXPECT_EQ(image->obdata, nullptr);
        // The function pointers stay null, so callers must use XGetPixel and XDestroyImage as
        // functions and cannot go through the image.
        EXPECT_EQ(image->f.get_pixel, nullptr);
        EXPECT_EQ(image->f.destroy_image, nullptr);
        EXPECT_EQ(XDestroyImage(image), 1);
    }
}

// Rows that could not be addressed with an int stride would make every later offset wrong.
TEST(Images, SizesWhoseRowsOverflowAreRefused) {
    // 0x20000000 pixels of 4 bytes make 0x80000000, one more than INT_MAX.
    EXPECT_EQ(XCreateImage(nullptr, nullptr, 24, ZPixmap, 0, nullptr, 0x20000000u, 1, 32, 0),
              nullptr);
    // Here the row would be 0x20000000 bytes, which fits an int, but the width itself does not,
    // and adding 7 to round up would wrap in 32 bits.
    EXPECT_EQ(XCreateImage(nullptr, nullptr, 1, ZPixmap, 0, nullptr, 0xFFFFFFFFu, 1, 32, 0),
              nullptr);
    // The row is a harmless 40 bytes; it is the height that does not fit the int field.
    EXPECT_EQ(XCreateImage(nullptr, nullptr, 24, ZPixmap, 0, nullptr, 10, 0x80000000u, 32, 0),
              nullptr);
    // The widest 32-bit row that still fits: 536870911 x 4 = 2147483644 bytes. With null data no
    // pixel memory is needed for it.
    XImage* widest = XCreateImage(nullptr, nullptr, 24, ZPixmap, 0, nullptr, INT_MAX / 4, 1, 32, 0);
    ASSERT_NE(widest, nullptr);
    EXPECT_EQ(widest->bytes_per_line, INT_MAX / 4 * 4);
    XDestroyImage(widest);
}

// XPutPixel on the last row of an image whose stride is shorter than its rows would write past a
// buffer of height x stride bytes; a negative stride would write before it.
TEST(Images, StridesShorterThanARowAreRefused) {
    struct Case {
        unsigned int depth, width;
        int bytes_per_line;
        bool made;
    };
    // Ten pixels need 40 bytes at 32 bits and 2 bytes at one bit, so each group has values just
    // below and exactly at that limit. INT_MIN is listed because it has no positive counterpart in
    // an int. Zero is left out, since it asks for a computed stride.
    const Case cases[] = {
        // depth  width  stride    made
        {24,      10,    39,       false},
        {24,      10,    -40,      false},
        {24,      10,    INT_MIN,  false},
        {24,      10,    40,       true},
        {24,      10,    44,       true},
        {1,       10,    1,        false},
        {1,       10,    -2,       false},
        {1,       10,    2,        true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " " << c.width << " " << c.bytes_per_line);
        XImage* image = XCreateImage(nullptr, nullptr, c.depth, ZPixmap, 0, nullptr, c.width, 3,
                                     32, c.bytes_per_line);
        EXPECT_EQ(image != nullptr, c.made);
        // A refused image leaves nothing to inspect or destroy.
        if (!image) continue;
        EXPECT_EQ(image->bytes_per_line, c.bytes_per_line);
        XDestroyImage(image);
    }
}

TEST(Images, PixelAccessOnBothKinds) {
    XImage* image = numbered_image(3, 2);
    // The value has its top byte set, which is what makes the difference between storing and
    // reading visible.
    EXPECT_EQ(XPutPixel(image, 1, 1, 0xFF123456ul), 1);
    EXPECT_EQ(word_at(image, 1, 1), 0xFF123456u) << "stored unmasked";
    EXPECT_EQ(XGetPixel(image, 1, 1), 0x123456u) << "read masked";
    EXPECT_EQ(XGetPixel(image, 2, 0), 2u);
    // One position just past each edge of the 3 x 2 image. A read there gives 0, the same as
    // black, so only the result of XPutPixel tells a caller that the position was outside.
    for (POINT outside : {POINT{-1, 0}, POINT{0, -1}, POINT{3, 0}, POINT{0, 2}}) {
        EXPECT_EQ(XGetPixel(image, outside.x, outside.y), 0u);
        EXPECT_EQ(XPutPixel(image, outside.x, outside.y, 1), 0);
    }
    XDestroyImage(image);

    // Two rows of two bytes, zeroed so that the byte checks below see just the bits set here. The
    // image takes ownership of the buffer.
    char* bits = static_cast<char*>(std::calloc(2, 2));
    XImage* bitmap = XCreateImage(nullptr, nullptr, 1, XYBitmap, 0, bits, 10, 2, 8, 0);
    EXPECT_EQ(XPutPixel(bitmap, 0, 0, 1), 1);
    // x = 9 falls in byte 9 / 8 = 1 at bit 9 % 8 = 1, counted from the low end, so bits[1] becomes
    // 0x02. The value 0xFF must not spill into neighbouring bits.
    EXPECT_EQ(XPutPixel(bitmap, 9, 0, 0xFF), 1);
    // Row 1 starts at byte 2, and x = 3 is bit 3 there, giving 0x08.
    EXPECT_EQ(XPutPixel(bitmap, 3, 1, 7), 1);
    EXPECT_EQ(static_cast<unsigned char>(bits[0]), 0x01);
    EXPECT_EQ(static_cast<unsigned char>(bits[1]), 0x02);
    EXPECT_EQ(static_cast<unsigned char>(bits[2]), 0x08);
    EXPECT_EQ(XGetPixel(bitmap, 9, 0), 1u);
    EXPECT_EQ(XPutPixel(bitmap, 9, 0, 0), 1);
    EXPECT_EQ(XGetPixel(bitmap, 9, 0), 0u);
    // Clearing the bit at (9, 0) must leave the other row as it was.
    EXPECT_EQ(XGetPixel(bitmap, 3, 1), 1u);
    XDestroyImage(bitmap);

    // An image without data keeps its layout, but reads give 0 and writes are refused, even inside
    // its bounds.
    XImage* empty = XCreateImage(nullptr, nullptr, 24, ZPixmap, 0, nullptr, 4, 4, 32, 0);
    EXPECT_EQ(XGetPixel(empty, 0, 0), 0u);
    EXPECT_EQ(XPutPixel(empty, 0, 0, 1), 0);
    EXPECT_EQ(XDestroyImage(empty), 1) << "null data: only the structure is freed";
    EXPECT_EQ(XDestroyImage(nullptr), 0);
    EXPECT_EQ(XGetPixel(nullptr, 0, 0), 0u);
}

using PutImage = DisplayTest;

TEST_F(PutImage, CopiesSourcePixelsAndSkipsWhatFallsOutside) {
    TestWindow w = make_window(dpy, 150, 40, 0x00FF00, 0);
    XImage* image = numbered_image(4, 4);
    // At (-2, -2) only the image's bottom-right 2 x 2 lands, on the window's top-left corner.
    EXPECT_EQ(XPutImage(dpy, w.id, nullptr, image, 0, 0, -2, -2, 4, 4), 1);
    // The third row and column are still the window's green, so nothing was written beyond the 2 x
    // 2 part.
    std::vector<unsigned long> expected = {0x20002, 0x20003, 0x00FF00,
                                           0x30002, 0x30003, 0x00FF00,
                                           0x00FF00, 0x00FF00, 0x00FF00};
    EXPECT_EQ(read_area(dpy, w.id, 0, 0, 3, 3), expected);

    // Source positions beyond the image read as black; the GC's function plays no part.
    XSetFunction(dpy, DefaultGC(dpy, 0), GXxor);
    EXPECT_EQ(XPutImage(dpy, w.id, nullptr, image, 3, 0, 10, 0, 3, 1), 1);
    // Source columns 3, 4 and 5 are asked for and only 3 exists; the other two overwrite the green
    // with 0 instead of leaving it. An xor would have turned the first pixel into 0x00FF03.
    expected = {0x3, 0x0, 0x0};
    EXPECT_EQ(read_area(dpy, w.id, 10, 0, 3, 1), expected);

    // An unknown drawable and a null image are both reported by a result of 0.
    EXPECT_EQ(XPutImage(dpy, 99, nullptr, image, 0, 0, 0, 0, 1, 1), 0);
    EXPECT_EQ(XPutImage(dpy, w.id, nullptr, nullptr, 0, 0, 0, 0, 1, 1), 0);
    XDestroyImage(image);
}

TEST_F(PutImage, BitmapImagesGiveZeroAndOne) {
    Pixmap p = XCreatePixmap(dpy, 1, 4, 1, 24);
    char* bits = static_cast<char*>(std::malloc(1));
    // 0x05 is binary 0101, and the lowest bit is the leftmost pixel, so the row reads 1, 0, 1, 0.
    bits[0] = 0x05;
    XImage* bitmap = XCreateImage(nullptr, nullptr, 1, XYBitmap, 0, bits, 4, 1, 8, 0);
    XPutImage(dpy, p, nullptr, bitmap, 0, 0, 0, 0, 4, 1);
    // Bits land as the pixel values 0 and 1 and are not translated into foreground and background
    // colours.
    std::vector<unsigned long> expected = {1, 0, 1, 0};
    EXPECT_EQ(read_area(dpy, p, 0, 0, 4, 1), expected);
    XDestroyImage(bitmap);
}

TEST_F(PutImage, ClipRectanglesDecideWhichPixelsChange) {
    Pixmap p = XCreatePixmap(dpy, 1, 4, 4, 24);
    GC gc = XCreateGC(dpy, p, 0, nullptr);
    XImage* image = numbered_image(4, 4);
    // The first rectangle admits (1, 1) and (2, 1), the second only (0, 3); the other 13 pixels
    // must keep the pixmap's initial 0.
    XRectangle r[] = {{1, 1, 2, 1}, {0, 3, 1, 1}};
    XSetClipRectangles(dpy, gc, 0, 0, r, 2, Unsorted);
    EXPECT_EQ(XPutImage(dpy, p, gc, image, 0, 0, 0, 0, 4, 4), 1);
    std::vector<unsigned long> expected = {0, 0,       0,       0,  //
                                           0, 0x10001, 0x10002, 0,  //
                                           0, 0,       0,       0,  //
                                           0x30000, 0, 0,       0};
    EXPECT_EQ(read_area(dpy, p, 0, 0, 4, 4), expected);

    // The clipped path also takes the source's bottom-right part at a negative position.
    XSetClipOrigin(dpy, gc, -1, -1);
    // The shifted origin moves the first rectangle to (0, 0), so the destination's corner is now
    // inside the clip. Source pixel (2, 2) lands there as 0x20002.
    XPutImage(dpy, p, gc, image, 2, 2, 0, 0, 2, 2);
    EXPECT_EQ(pixel_at(dpy, p, 0, 0), 0x20002u);

    // With the clip removed all 16 pixels change, including those the rectangles had protected.
    XSetClipMask(dpy, gc, None);
    XPutImage(dpy, p, gc, image, 0, 0, 0, 0, 4, 4);
    // Index 9 is row 9 / 4 = 2 and column 9 % 4 = 1, hence 0x20001.
    for (int i = 0; i < 16; ++i) expected[i] = 0x10000ul * (i / 4) + i % 4;
    EXPECT_EQ(read_area(dpy, p, 0, 0, 4, 4), expected);
    XDestroyImage(image);
}

// Only the part that lands on the drawable is visited, so the area's size costs nothing; a clipped
// area needs a temporary back store of its full size, which cannot be made, and changes nothing.
TEST_F(PutImage, HugeAreasWriteOnlyWhatLandsOnTheDrawable) {
    Pixmap p = XCreatePixmap(dpy, 1, 4, 4, 24);
    XImage* image = numbered_image(4, 4);
    // Width and height exceed INT_MAX, so the far edge has to be worked out without squeezing them
    // into an int.
    EXPECT_EQ(XPutImage(dpy, p, nullptr, image, 0, 0, -2, -2, 0xFFFFFFFFu, 0xFFFFFFFFu), 1);
    std::vector<unsigned long> expected = {0x20002, 0x20003, 0, 0,  //
                                           0x30002, 0x30003, 0, 0,  //
                                           0,       0,       0, 0,  //
                                           0,       0,       0, 0};
    EXPECT_EQ(read_area(dpy, p, 0, 0, 4, 4), expected);

    GC gc = XCreateGC(dpy, p, 0, nullptr);
    // The rectangle covers the whole pixmap, so it hides nothing; having a clip at all is what
    // selects the path with the temporary store.
    XRectangle all = {0, 0, 4, 4};
    XSetClipRectangles(dpy, gc, 0, 0, &all, 1, Unsorted);
    // 0x10000 x 0x10000 x 4 is 2 to the power 34, which would wrap to 0 in 32 bits and pass for a
    // tiny buffer.
    EXPECT_EQ(XPutImage(dpy, p, gc, image, 0, 0, 0, 0, 0x10000u, 0x10000u), 0);
    EXPECT_EQ(XPutImage(dpy, p, gc, image, 0, 0, 0, 0, 0x80000000u, 2), 0);
    EXPECT_EQ(XPutImage(dpy, p, gc, image, 0, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu), 0);
    // The pixels from the unclipped call are still there, so the refused calls wrote nothing, not
    // even part of their area.
    EXPECT_EQ(read_area(dpy, p, 0, 0, 4, 4), expected);
    XDestroyImage(image);
}

using GetImage = DisplayTest;

TEST_F(GetImage, ReadsTheBackStoreWithZerosOutside) {
    TestWindow w = make_window(dpy, 150, 40, 0x0000FF, 0);  // never mapped
    GC gc = XCreateGC(dpy, w.id, 0, nullptr);
    XSetForeground(dpy, gc, 0xFF0000);
    // Paints column 0 red in both rows, leaving the rest blue. The read below starts at x = -1 and
    // so returns one column outside, one red and one blue.
    XFillRectangle(dpy, w.id, gc, 0, 0, 1, 2);
    XImage* image = XGetImage(dpy, w.id, -1, 0, 3, 2, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->depth, 32);
    EXPECT_EQ(image->bits_per_pixel, 32);
    EXPECT_EQ(image->bytes_per_line, 12);
    EXPECT_EQ(image->format, ZPixmap);
    EXPECT_EQ(image->byte_order, LSBFirst);
    EXPECT_EQ(image->xoffset, 0);
    for (int y = 0; y < 2; ++y) {
        // The raw word is compared because XGetPixel would hide a stray top byte.
        EXPECT_EQ(word_at(image, 0, y), 0u);
        EXPECT_EQ(word_at(image, 1, y), 0xFF0000u);
        EXPECT_EQ(XGetPixel(image, 2, y), 0x0000FFu);
    }
    XDestroyImage(image);

    // Starts two columns and one row before the far corner: columns 0 and 1 of row 0 are inside
    // the window, the rest lies beyond it. The requested format is recorded, and pixels still read
    // back as whole colours.
    image = XGetImage(dpy, w.id, 148, 39, 4, 2, AllPlanes, XYPixmap);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format, XYPixmap);
    EXPECT_EQ(XGetPixel(image, 1, 0), 0x0000FFu);
    EXPECT_EQ(XGetPixel(image, 2, 0), 0u);
    EXPECT_EQ(XGetPixel(image, 0, 1), 0u);
    XDestroyImage(image);
    EXPECT_EQ(XGetImage(dpy, 99, 0, 0, 1, 1, AllPlanes, ZPixmap), nullptr);
}

// The byte count width x height x 4 must not wrap into a short buffer.
TEST_F(GetImage, SizesBeyondTheLargestBackStoreGiveNoImage) {
    Pixmap p = XCreatePixmap(dpy, 1, 2, 2, 24);
    struct Case {
        unsigned int width, height;
    };
    // The first two sizes would wrap to 0 bytes in 32-bit arithmetic, and 1 x 0x20000000 comes to
    // 0x80000000, just over INT_MAX. The last two have an area of zero, so checking the product
    // alone would let them through.
    for (Case c : {Case{0x40000000u, 1}, Case{0x10000u, 0x10000u}, Case{0xFFFFFFFFu, 0xFFFFFFFFu},
                   Case{1, 0x20000000u}, Case{0xFFFFFFFFu, 0}, Case{0, 0xFFFFFFFFu}}) {
        EXPECT_EQ(XGetImage(dpy, p, 0, 0, c.width, c.height, AllPlanes, ZPixmap), nullptr)
            << c.width << " x " << c.height;
    }
    // The size is small but the position is extreme: column 2 would be INT_MAX + 1. The bounds
    // test must not overflow there, and the image is made with zeros because all of it lies
    // outside.
    XImage* edge = XGetImage(dpy, p, INT_MAX - 1, INT_MAX - 1, 3, 3, AllPlanes, ZPixmap);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(XGetPixel(edge, 2, 2), 0u);
    XDestroyImage(edge);
}
