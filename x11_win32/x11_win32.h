// The Xlib subset loadlane uses, declared for Windows builds, where x11_win32.cpp implements it.
#pragma once

// Windows compilers make long 32 bits wide, so every XID, pixel, mask and long member below is a
// 32-bit quantity, as the layer's tables and events assume.
#if defined(_WIN32)
static_assert(sizeof(long) == 4, "the Xlib subset over Win32 expects 32-bit longs");
#endif

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---- Scalar types ------------------------------------------------------------------------------

typedef unsigned long XID;
typedef unsigned long Mask;
typedef unsigned long Atom;
typedef unsigned long VisualID;
typedef unsigned long Time;
// Window, Drawable, Font, Pixmap, Cursor, Colormap and GContext are all the same integer type, so
// the compiler accepts a Pixmap where a Window is expected. Only GC, a pointer, is told apart.
typedef XID Window;
typedef XID Drawable;
typedef XID Font;
typedef XID Pixmap;
typedef XID Cursor;
typedef XID Colormap;
typedef XID GContext;
typedef XID KeySym;
// One byte, while XKeyEvent.keycode is an unsigned int: storing an event's keycode here keeps only
// its low 8 bits.
typedef unsigned char KeyCode;
typedef char* XPointer;

typedef int Bool;
// Calls returning Status follow Xlib's convention of nonzero for success and 0 for failure, the
// reverse of the Success code below, which is 0. Test them for truth and do not compare them with
// Success.
typedef int Status;
#define True 1
#define False 0

// None, True and False are macros, so a header that uses one of these words as an identifier, such
// as an enumerator, has to be included before this one or it will not parse.
#define None 0L
#define ParentRelative 1L
#define CopyFromParent 0L
// The same value as ParentRelative: the small constants in this group mean something only together
// with the argument they are passed for.
#define PointerRoot 1L
#define AnyPropertyType 0L
#define AllTemporary 0L
#define CurrentTime 0L
#define NoSymbol 0L
// ~0L is -1, and the cast turns it into an all-ones mask of whatever width long has: 0xffffffff
// when long is 32 bits.
#define AllPlanes ((unsigned long)~0L)

// ---- Event types and masks ---------------------------------------------------------------------

#define NoEventMask 0L
// Mask bits are not event type numbers shifted left: KeyPress is type 2 but bit 0, and ButtonPress
// is type 4 but bit 2. Use the mask names for XSelectInput and XCheckMaskEvent, and the type names
// for XEvent.type and XCheckTypedEvent.
#define KeyPressMask (1L << 0)
#define KeyReleaseMask (1L << 1)
#define ButtonPressMask (1L << 2)
#define ButtonReleaseMask (1L << 3)
#define EnterWindowMask (1L << 4)
#define LeaveWindowMask (1L << 5)
#define PointerMotionMask (1L << 6)
#define PointerMotionHintMask (1L << 7)
// Bits 8 to 12 match Button1Mask to Button5Mask in an event's state, so ANDing the selected mask
// with the state shows whether a held button was asked for. With button 1 held, both sides have 1
// << 8 = 256.
#define Button1MotionMask (1L << 8)
#define Button2MotionMask (1L << 9)
#define Button3MotionMask (1L << 10)
#define Button4MotionMask (1L << 11)
#define Button5MotionMask (1L << 12)
#define ButtonMotionMask (1L << 13)
#define KeymapStateMask (1L << 14)
#define ExposureMask (1L << 15)
#define VisibilityChangeMask (1L << 16)
// One bit selects several types in X: the destroy, unmap, map, reparent, configure, gravity and
// circulate notices about the window itself. The substructure bit selects the same kinds for its
// children.
#define StructureNotifyMask (1L << 17)
#define ResizeRedirectMask (1L << 18)
#define SubstructureNotifyMask (1L << 19)
#define SubstructureRedirectMask (1L << 20)
#define FocusChangeMask (1L << 21)
#define PropertyChangeMask (1L << 22)
#define ColormapChangeMask (1L << 23)
#define OwnerGrabButtonMask (1L << 24)

// Numbering starts at 2 because the X protocol keeps 0 and 1 for errors and replies. A zero-filled
// XEvent therefore matches none of these types.
#define KeyPress 2
#define KeyRelease 3
#define ButtonPress 4
#define ButtonRelease 5
#define MotionNotify 6
#define EnterNotify 7
#define LeaveNotify 8
#define FocusIn 9
#define FocusOut 10
#define KeymapNotify 11
#define Expose 12
#define GraphicsExpose 13
#define NoExpose 14
#define VisibilityNotify 15
#define CreateNotify 16
#define DestroyNotify 17
#define UnmapNotify 18
#define MapNotify 19
#define MapRequest 20
#define ReparentNotify 21
#define ConfigureNotify 22
#define ConfigureRequest 23
#define GravityNotify 24
#define ResizeRequest 25
#define CirculateNotify 26
#define CirculateRequest 27
#define PropertyNotify 28
// The three selection types, ClientMessage and MappingNotify have no mask bit above, so they
// cannot be named in an event mask. XCheckTypedEvent can ask for them by type.
#define SelectionClear 29
#define SelectionRequest 30
#define SelectionNotify 31
#define ColormapNotify 32
#define ClientMessage 33
#define MappingNotify 34
#define GenericEvent 35
// One past the highest type, so an array of LASTEvent entries can be indexed by types 0 to 35.
#define LASTEvent 36

// Modifier and button state bits. Enumerators rather than macros: the Windows headers have a
// structure member named ControlMask, which a macro would break when they come second.
enum {
    // Bits 0 to 7 are modifiers and bits 8 to 12 held buttons, combined in one state word: Shift
    // and Control with button 1 held is 1 + 4 + 256 = 261. Test with & instead of ==, since Lock
    // or another modifier may be set as well. As enumerators these names are invisible to #ifdef.
    ShiftMask = 1 << 0,
    LockMask = 1 << 1,
    ControlMask = 1 << 2,
    Mod1Mask = 1 << 3,
    Mod2Mask = 1 << 4,
    Mod3Mask = 1 << 5,
    Mod4Mask = 1 << 6,
    Mod5Mask = 1 << 7,
    // The bit for button n is 1 << (n + 7): button 1 gives 1 << 8 and button 5 gives 1 << 12.
    Button1Mask = 1 << 8,
    Button2Mask = 1 << 9,
    Button3Mask = 1 << 10,
    Button4Mask = 1 << 11,
    Button5Mask = 1 << 12,
    // Lies outside the modifier and button bits, so it works as a wildcard and not as the union of
    // the modifiers.
    AnyModifier = 1 << 15
};

// Button numbers.
#define Button1 1
#define Button2 2
#define Button3 3
// By X convention one wheel notch up is a press and release of button 4, and one notch down is the
// same for button 5, so click handlers should not treat every button number as a click.
#define Button4 4
#define Button5 5

#define NotifyNormal 0
#define NotifyGrab 1
#define NotifyUngrab 2
#define NotifyWhileGrabbed 3
// Belongs to XMotionEvent.is_hint and shares its value with NotifyGrab, which belongs to the mode
// member of crossing and focus events.
#define NotifyHint 1

// ---- Windows, visuals, colours -----------------------------------------------------------------

#define InputOutput 1
#define InputOnly 2
// Values of XWindowAttributes.map_state. Compare with IsViewable: a plain nonzero test would also
// accept IsUnviewable, a mapped window with an unmapped ancestor.
#define IsUnmapped 0
#define IsUnviewable 1
#define IsViewable 2

// Values of c_class. In X the odd classes have colour maps that clients can change and the even
// ones have fixed maps, so the low bit separates the two kinds.
#define StaticGray 0
#define GrayScale 1
#define StaticColor 2
#define PseudoColor 3
#define TrueColor 4
#define DirectColor 5

// Bits of XColor.flags that mark which of red, green and blue hold a value; all three together
// make 7.
#define DoRed (1 << 0)
#define DoGreen (1 << 1)
#define DoBlue (1 << 2)

// Mode argument of XChangeProperty. As that call keeps nothing here, the three modes have the same
// effect.
#define PropModeReplace 0
#define PropModePrepend 1
#define PropModeAppend 2

// Window size hints (XSetWMNormalHints accepts and ignores them).
#define USPosition (1L << 0)
#define USSize (1L << 1)
// The US prefix marks values the user asked for and the P prefix values the program chose, which
// is why position and size each have two bits.
#define PPosition (1L << 2)
#define PSize (1L << 3)
#define PMinSize (1L << 4)
#define PMaxSize (1L << 5)
#define PResizeInc (1L << 6)
#define PAspect (1L << 7)
#define PBaseSize (1L << 8)
#define PWinGravity (1L << 9)

// Window manager hints (XSetWMHints accepts and ignores them too).
#define InputHint (1L << 0)
#define StateHint (1L << 1)
#define IconPixmapHint (1L << 2)
#define IconWindowHint (1L << 3)
#define IconPositionHint (1L << 4)
#define IconMaskHint (1L << 5)
#define WindowGroupHint (1L << 6)
#define XUrgencyHint (1L << 8)
#define WithdrawnState 0
#define NormalState 1
// The value jumps from 1 to 3, so the states cannot be used as consecutive indexes.
#define IconicState 3

// ---- Graphics contexts -------------------------------------------------------------------------

#define GXclear 0x0
// Each code is its own truth table. For source and destination bits (0,0), (0,1), (1,0), (1,1) the
// results are bits 3, 2, 1 and 0. AND is 1 only for (1,1), giving 0001 = 0x1; copy is 1 whenever
// the source is, giving 0011 = 0x3; XOR gives 0110 = 0x6.
#define GXand 0x1
#define GXandReverse 0x2
#define GXcopy 0x3
#define GXandInverted 0x4
#define GXnoop 0x5
// Drawing the same shape twice with this function restores the pixels, since (d ^ s) ^ s = d.
// Rubber-band outlines rely on that, and both passes need the same foreground and geometry.
#define GXxor 0x6
#define GXor 0x7
#define GXnor 0x8
#define GXequiv 0x9
#define GXinvert 0xa
#define GXorReverse 0xb
#define GXcopyInverted 0xc
#define GXorInverted 0xd
#define GXnand 0xe
#define GXset 0xf

#define LineSolid 0
#define LineOnOffDash 1
#define LineDoubleDash 2
#define CapNotLast 0
#define CapButt 1
#define CapRound 2
#define CapProjecting 3
#define JoinMiter 0
#define JoinRound 1
#define JoinBevel 2
#define FillSolid 0
#define FillTiled 1
#define FillStippled 2
#define FillOpaqueStippled 3
// The rules differ only where a polygon overlaps itself. The centre of a five-pointed star drawn
// in one stroke is enclosed twice, so even-odd leaves it empty and winding fills it.
#define EvenOddRule 0
#define WindingRule 1
#define ClipByChildren 0
#define IncludeInferiors 1
// The ordering argument of XSetClipRectangles is the caller's promise about how the list is
// sorted, not a request to sort it. Unsorted is the one that holds for any list.
#define Unsorted 0
#define YSorted 1
#define YXSorted 2
#define YXBanded 3
// With CoordModePrevious each point after the first is an offset from the one before: (10,10),
// (5,0), (0,5) means (10,10), (15,10), (15,15). The first point is relative to the drawable's
// origin in both modes.
#define CoordModeOrigin 0
#define CoordModePrevious 1
// The shape argument of XFillPolygon is also a promise: Complex holds for any polygon, while
// claiming Convex for one that is not leaves the result undefined in X.
#define Complex 0
#define Nonconvex 1
#define Convex 2
// Decides how a partial filled arc is closed: a straight line between its two ends, or two lines
// through the centre.
#define ArcChord 0
#define ArcPieSlice 1

// Each bit names one XGCValues member, and only the members whose bits are set are meant to be
// read. Bits 0 to 9 follow the order of the record, but arc_mode, its eleventh member, has bit 22,
// so bit numbers cannot be derived from member positions.
#define GCFunction (1L << 0)
#define GCPlaneMask (1L << 1)
#define GCForeground (1L << 2)
#define GCBackground (1L << 3)
#define GCLineWidth (1L << 4)
#define GCLineStyle (1L << 5)
#define GCCapStyle (1L << 6)
#define GCJoinStyle (1L << 7)
#define GCFillStyle (1L << 8)
#define GCFillRule (1L << 9)
#define GCTile (1L << 10)
#define GCStipple (1L << 11)
#define GCTileStipXOrigin (1L << 12)
#define GCTileStipYOrigin (1L << 13)
#define GCFont (1L << 14)
#define GCSubwindowMode (1L << 15)
#define GCGraphicsExposures (1L << 16)
#define GCClipXOrigin (1L << 17)
#define GCClipYOrigin (1L << 18)
#define GCClipMask (1L << 19)
#define GCDashOffset (1L << 20)
#define GCDashList (1L << 21)
#define GCArcMode (1L << 22)

// ---- Images and fonts --------------------------------------------------------------------------

#define XYBitmap 0
#define XYPixmap 1
// Keeps each pixel's bits together, while the XY formats store one bit plane after another.
#define ZPixmap 2
#define LSBFirst 0
#define MSBFirst 1

#define FontLeftToRight 0
#define FontRightToLeft 1

// ---- Error codes (the layer reports none; these exist for callers that name them) --------------

#define Success 0
// These numbers are the X protocol's error codes, as found in XErrorEvent.error_code and accepted
// by XGetErrorText.
#define BadRequest 1
#define BadValue 2
#define BadWindow 3
#define BadPixmap 4
#define BadAtom 5
#define BadCursor 6
#define BadFont 7
#define BadMatch 8
#define BadDrawable 9
#define BadAccess 10
#define BadAlloc 11
#define BadColor 12
#define BadGC 13
#define BadIDChoice 14
#define BadName 15
#define BadLength 16
#define BadImplementation 17

// Modes of XEventsQueued.
#define QueuedAlready 0
#define QueuedAfterReading 1
#define QueuedAfterFlush 2

// ---- Records -----------------------------------------------------------------------------------

// The display and GC records are the layer's own; callers only hold pointers to them. A GC is a
// handle that no later GC shares, not the record's address, so one that was freed, or belongs to
// a closed display, is known for what it is: calls given it answer 0 and change nothing.
typedef struct _XDisplay Display;
// GC is already a pointer while Display is a struct, hence Display* beside a bare GC in the
// prototypes. Both are incomplete types for callers, who can neither copy nor size one.
typedef struct _XGC* GC;
typedef struct _XScreen Screen;

// Xlib's Visual without its leading extension-data pointer; the display record starts with it.
typedef struct {
    VisualID visualid;
    // Xlib calls this member class in C and c_class in C++, where class is a keyword. Here it has
    // the C++ name in both languages.
    int c_class;
    // Each mask marks the pixel bits of one component. In a 0x00RRGGBB pixel red lies in
    // 0x00ff0000, green in 0x0000ff00 and blue in 0x000000ff.
    unsigned long red_mask, green_mask, blue_mask;
    int bits_per_rgb;
    int map_entries;
} Visual;

// Coordinates are 16-bit, as in the X protocol, so values outside -32768 to 32767 are cut when
// stored, although single-shape calls such as XDrawPoint take int.
typedef struct {
    short x, y;
} XPoint;

// The position is signed and the size unsigned, so the far edge can exceed either type: x = 30000
// with width = 40000 ends at 70000. Compute edges in int, and note that a negative size turns into
// a large one.
typedef struct {
    short x, y;
    unsigned short width, height;
} XRectangle;

typedef struct {
    short x1, y1, x2, y2;
} XSegment;

typedef struct {
    short x, y;
    unsigned short width, height;
    // Angles are in 64ths of a degree. A full turn, 360 * 64 = 23040, fits a short, but 512
    // degrees would be 32768 and would not.
    short angle1, angle2;
} XArc;

// Components run from 0 to 65535, while a 0x00RRGGBB pixel has 8 bits for each, so a colour that
// goes through pixel comes back at one of 256 levels.
typedef struct {
    unsigned long pixel;
    unsigned short red, green, blue;
    char flags;
    // Rounds the record to 12 bytes with 32-bit longs: 4 + 3 * 2 + 1 + 1.
    char pad;
} XColor;

// Zero-filling this record does not give the usual defaults: function 0 is GXclear and not GXcopy,
// and cap_style 0 is CapNotLast and not CapButt. Set each member named in the mask and leave the
// other bits out.
typedef struct {
    int function;
    unsigned long plane_mask;
    unsigned long foreground;
    unsigned long background;
    int line_width;
    int line_style;
    int cap_style;
    int join_style;
    int fill_style;
    int fill_rule;
    int arc_mode;
    Pixmap tile;
    Pixmap stipple;
    int ts_x_origin;
    int ts_y_origin;
    Font font;
    int subwindow_mode;
    Bool graphics_exposures;
    int clip_x_origin;
    int clip_y_origin;
    // None here means no clip mask, so drawing is not restricted by one.
    Pixmap clip_mask;
    int dash_offset;
    // A single length, which X uses for both the dashes and the gaps between them.
    char dashes;
} XGCValues;

typedef struct {
    // The position is relative to the parent, and the size below leaves out the border.
    int x, y;
    int width, height;
    int border_width;
    int depth;
    Visual* visual;
    Window root;
    int c_class;
    int bit_gravity;
    int win_gravity;
    int backing_store;
    unsigned long backing_planes;
    unsigned long backing_pixel;
    Bool save_under;
    Colormap colormap;
    Bool map_installed;
    int map_state;
    // In X this is the union of what every client selected on the window, while your_event_mask is
    // the calling client's own selection.
    long all_event_masks;
    long your_event_mask;
    long do_not_propagate_mask;
    Bool override_redirect;
    Screen* screen;
} XWindowAttributes;

typedef struct {
    // Says which of the other members were filled in, using the P and US bits above, so a member
    // without its bit carries no meaning.
    long flags;
    int x, y;
    int width, height;
    int min_width, min_height;
    int max_width, max_height;
    int width_inc, height_inc;
    // An aspect limit is a ratio of width to height kept as two integers: 4:3 is x = 4, y = 3.
    struct {
        int x;
        int y;
    } min_aspect, max_aspect;
    int base_width, base_height;
    int win_gravity;
} XSizeHints;

typedef struct {
    long flags;
    Bool input;
    int initial_state;
    Pixmap icon_pixmap;
    Window icon_window;
    int icon_x, icon_y;
    Pixmap icon_mask;
    XID window_group;
} XWMHints;

typedef struct {
    char* res_name;
    char* res_class;
} XClassHint;

// Xlib's character metrics, with 32-bit members.
typedef struct {
    // Bearings are measured from the drawing origin to the left and right edges of the ink, while
    // width is the advance to the next character. With lbearing -1, rbearing 7 and width 6 the ink
    // is 7 - (-1) = 8 pixels wide and overlaps its neighbours.
    int lbearing;
    int rbearing;
    int width;
    int ascent;
    int descent;
    unsigned int attributes;
} XCharStruct;

typedef struct {
    Atom name;
    unsigned long card32;
} XFontProp;

// Xlib's font record without its leading extension-data pointer, so fid comes first.
typedef struct {
    // The id that XSetFont and XGCValues.font take; XFreeFont and XTextWidth take the whole
    // record.
    Font fid;
    unsigned direction;
    unsigned min_char_or_byte2;
    unsigned max_char_or_byte2;
    unsigned min_byte1;
    unsigned max_byte1;
    Bool all_chars_exist;
    unsigned default_char;
    int n_properties;
    XFontProp* properties;
    XCharStruct min_bounds;
    XCharStruct max_bounds;
    // Indexed from the first character and not from 0: with min_char_or_byte2 = 32, 'A' (65) is
    // entry 33. By Xlib's contract a null pointer means that all characters share the metrics in
    // the bounds records, so check before indexing.
    XCharStruct* per_char;
    // Font-wide values: ascent + descent is the usual distance between the baselines of two text
    // lines.
    int ascent;
    int descent;
} XFontStruct;

// Xlib's image record. The function table stays empty: XGetPixel, XPutPixel and XDestroyImage are
// plain functions here.
typedef struct _XImage {
    int width, height;
    int xoffset;
    int format;
    // Rows follow one another from the top, bytes_per_line apart, so pixel storage is found from y
    // * bytes_per_line and not from the width.
    char* data;
    int byte_order;
    int bitmap_unit;
    int bitmap_bit_order;
    int bitmap_pad;
    int depth;
    // Includes the padding at the end of a row. At 1 bit per pixel a width of 10 needs 2 bytes
    // with a bitmap_pad of 8 but 4 with a pad of 32; at 32 bits per pixel it needs 40.
    int bytes_per_line;
    // Storage size and not colour depth: a 24-bit deep image takes 32 bits per pixel here.
    int bits_per_pixel;
    unsigned long red_mask;
    unsigned long green_mask;
    unsigned long blue_mask;
    XPointer obdata;
    // Code ported from Xlib that calls through image->f has to use the plain functions instead.
    // The signatures say struct _XImage because the XImage name does not exist until the typedef
    // ends.
    struct funcs {
        struct _XImage* (*create_image)(Display*, Visual*, unsigned int, int, int, char*,
                                        unsigned int, unsigned int, int, int);
        int (*destroy_image)(struct _XImage*);
        unsigned long (*get_pixel)(struct _XImage*, int, int);
        int (*put_pixel)(struct _XImage*, int, int, unsigned long);
        struct _XImage* (*sub_image)(struct _XImage*, int, int, unsigned int, unsigned int);
        int (*add_pixel)(struct _XImage*, long);
    } f;
} XImage;

typedef struct {
    XPointer compose_ptr;
    int chars_matched;
} XComposeStatus;

// ---- Events ------------------------------------------------------------------------------------

typedef struct {
    // Every event record except XErrorEvent starts with type, serial, send_event and display in
    // this order, which is what lets them be read through xany whatever the type.
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
} XAnyEvent;

// Key, button and motion records have the same layout from type to state, so the position, time
// and modifiers of all three can be read through one of them. XCrossingEvent parts from them after
// y_root and keeps state at its end.
typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    Window root;
    Window subwindow;
    // Milliseconds in 32 bits, which wrap after about 49.7 days. Subtract as unsigned and compare
    // the difference: 0x00000010 - 0xfffffff0 = 0x20, or 32 ms, whereas comparing the two times
    // directly gets the order backwards.
    Time time;
    // Relative to window, while x_root and y_root are relative to the root. The root pair is the
    // steadier one for dragging, since it does not shift when the window itself moves.
    int x, y;
    int x_root, y_root;
    unsigned int state;
    // Identifies a key, not a character. XLookupKeysym and XLookupString turn the event into a
    // keysym or text.
    unsigned int keycode;
    Bool same_screen;
} XKeyEvent;
typedef XKeyEvent XKeyPressedEvent;
typedef XKeyEvent XKeyReleasedEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    Window root;
    Window subwindow;
    Time time;
    int x, y;
    int x_root, y_root;
    unsigned int state;
    unsigned int button;
    Bool same_screen;
} XButtonEvent;
typedef XButtonEvent XButtonPressedEvent;
typedef XButtonEvent XButtonReleasedEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    Window root;
    Window subwindow;
    Time time;
    int x, y;
    int x_root, y_root;
    unsigned int state;
    char is_hint;
    Bool same_screen;
} XMotionEvent;
typedef XMotionEvent XPointerMovedEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    Window root;
    Window subwindow;
    Time time;
    int x, y;
    int x_root, y_root;
    int mode;
    int detail;
    Bool same_screen;
    Bool focus;
    unsigned int state;
} XCrossingEvent;
typedef XCrossingEvent XEnterWindowEvent;
typedef XCrossingEvent XLeaveWindowEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    int mode;
    int detail;
} XFocusChangeEvent;
typedef XFocusChangeEvent XFocusInEvent;
typedef XFocusChangeEvent XFocusOutEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    // One bit for each of 256 keycodes: key k is bit k % 8 of byte k / 8, so keycode 38 is bit 6
    // of byte 4.
    char key_vector[32];
} XKeymapEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    int x, y;
    int width, height;
    int count;
} XExposeEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Drawable drawable;
    int x, y;
    int width, height;
    int count;
    int major_code;
    int minor_code;
} XGraphicsExposeEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Drawable drawable;
    int major_code;
    int minor_code;
} XNoExposeEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    int state;
} XVisibilityEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window parent;
    Window window;
    int x, y;
    int width, height;
    int border_width;
    Bool override_redirect;
} XCreateWindowEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    // The window the event was selected on, while the next member is the one that changed. They
    // are equal under StructureNotifyMask and differ when a parent listens for its children.
    Window event;
    Window window;
} XDestroyWindowEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window event;
    Window window;
    Bool from_configure;
} XUnmapEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window event;
    Window window;
    Bool override_redirect;
} XMapEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window parent;
    Window window;
} XMapRequestEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window event;
    Window window;
    Window parent;
    int x, y;
    Bool override_redirect;
} XReparentEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window event;
    Window window;
    // Moves and resizes share this record, so code that rebuilds a buffer on resize should compare
    // the size with the last one it saw.
    int x, y;
    int width, height;
    int border_width;
    Window above;
    Bool override_redirect;
} XConfigureEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window event;
    Window window;
    int x, y;
} XGravityEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    int width, height;
} XResizeRequestEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window parent;
    Window window;
    int x, y;
    int width, height;
    int border_width;
    Window above;
    int detail;
    unsigned long value_mask;
} XConfigureRequestEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window event;
    Window window;
    int place;
} XCirculateEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window parent;
    Window window;
    int place;
} XCirculateRequestEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    Atom atom;
    Time time;
    int state;
} XPropertyEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    Atom selection;
    Time time;
} XSelectionClearEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window owner;
    Window requestor;
    Atom selection;
    Atom target;
    Atom property;
    Time time;
} XSelectionRequestEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window requestor;
    Atom selection;
    Atom target;
    Atom property;
    Time time;
} XSelectionEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    Colormap colormap;
    // Named new in C Xlib, which C++ reserves as a keyword; here the C++ name serves both
    // languages.
    Bool c_new;
    int state;
} XColormapEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    Atom message_type;
    // Item size in bits, 8, 16 or 32, which picks b, s or l in the union.
    int format;
    union {
        char b[20];
        short s[10];
        // The 32-bit long makes each view 20 bytes: 20 * 1, 10 * 2 and 5 * 4. For a window-manager
        // protocol message l[0] holds the protocol's atom, to be compared with the one interned
        // for WM_DELETE_WINDOW.
        long l[5];
    } data;
} XClientMessageEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    int request;
    int first_keycode;
    int count;
} XMappingEvent;

// Unlike the event records this one has display straight after type, and serial after resourceid,
// so xany gives wrong values for it.
typedef struct {
    int type;
    Display* display;
    XID resourceid;
    unsigned long serial;
    unsigned char error_code;
    unsigned char request_code;
    unsigned char minor_code;
} XErrorEvent;

// Read type first and then only the member that belongs to it; the records overlap in memory, so
// another member shows the same bytes under different names.
typedef union _XEvent {
    int type;
    XAnyEvent xany;
    XKeyEvent xkey;
    XButtonEvent xbutton;
    XMotionEvent xmotion;
    XCrossingEvent xcrossing;
    XFocusChangeEvent xfocus;
    XExposeEvent xexpose;
    XGraphicsExposeEvent xgraphicsexpose;
    XNoExposeEvent xnoexpose;
    XVisibilityEvent xvisibility;
    XCreateWindowEvent xcreatewindow;
    XDestroyWindowEvent xdestroywindow;
    XUnmapEvent xunmap;
    XMapEvent xmap;
    XMapRequestEvent xmaprequest;
    XReparentEvent xreparent;
    XConfigureEvent xconfigure;
    XGravityEvent xgravity;
    XResizeRequestEvent xresizerequest;
    XConfigureRequestEvent xconfigurerequest;
    XCirculateEvent xcirculate;
    XCirculateRequestEvent xcirculaterequest;
    XPropertyEvent xproperty;
    XSelectionClearEvent xselectionclear;
    XSelectionRequestEvent xselectionrequest;
    XSelectionEvent xselection;
    XColormapEvent xcolormap;
    XClientMessageEvent xclient;
    XMappingEvent xmapping;
    XErrorEvent xerror;
    XKeymapEvent xkeymap;
    // Holds the union at 96 bytes with 32-bit longs. The largest record, XCrossingEvent, takes 80
    // with 64-bit pointers. A record above 96 would make the union grow, and everything that
    // passes an XEvent would need rebuilding.
    long pad[24];
} XEvent;

typedef int (*XErrorHandler)(Display*, XErrorEvent*);

// ---- Display, locking and requests -------------------------------------------------------------

// One display per process; the name is ignored and a second call returns the open display.
Display* XOpenDisplay(const char* display_name);
// Frees every window, pixmap, GC and font. Until the next XOpenDisplay the calls that would make,
// change or name one answer 0 (None, null, False) and take no id. Atoms and the key records of
// past events outlive the display; images and colours never needed one.
int XCloseDisplay(Display* display);
Status XInitThreads(void);
// Xlib pairs each lock with one unlock from the same thread. Holding the lock does not lift the
// rule that events are read on the thread that created the windows.
int XLockDisplay(Display* display);
int XUnlockDisplay(Display* display);
// Copies the back store of every mapped window to the screen.
int XFlush(Display* display);
// In Xlib a true discard also throws away the events already queued, unread input included, so
// pass False unless that is wanted.
int XSync(Display* display, Bool discard);
// Advances the request counter and returns the new value.
unsigned long XNextRequest(Display* display);
Bool XQueryExtension(Display* display, const char* name, int* major_opcode_return,
                     int* first_event_return, int* first_error_return);
// For plain memory from the layer, such as the string of XGetAtomName. Fonts go to XFreeFont and
// images to XDestroyImage, and the result of XKeysymToString is not the caller's to free.
int XFree(void* data);
// Kept for callers that trap errors; the layer never reports one, so the handler is never called.
XErrorHandler XSetErrorHandler(XErrorHandler handler);
// The error's name ("BadWindow"), or its number for a code that has none; at most length - 1
// bytes and a NUL.
int XGetErrorText(Display* display, int code, char* buffer_return, int length);

// Xlib's display macros, as functions of the layer.
int FRXDefaultScreen(Display* display);
Window FRXRootWindow(Display* display, int screen);
unsigned long FRXBlackPixel(Display* display, int screen);
unsigned long FRXWhitePixel(Display* display, int screen);
int FRXDefaultDepth(Display* display, int screen);
Visual* FRXDefaultVisual(Display* display, int screen);
// In X the default GC is shared by all code using the screen: settings changed on it stay for the
// next user, and it is not to be passed to XFreeGC.
GC FRXDefaultGC(Display* display, int screen);
Colormap FRXDefaultColormap(Display* display, int screen);
int FRXDisplayWidth(Display* display, int screen);
int FRXDisplayHeight(Display* display, int screen);

#define DefaultScreen(dpy) FRXDefaultScreen(dpy)
#define RootWindow(dpy, scr) FRXRootWindow((dpy), (scr))
// The one macro here that evaluates dpy twice, so an argument with side effects runs twice.
#define DefaultRootWindow(dpy) FRXRootWindow((dpy), FRXDefaultScreen(dpy))
#define BlackPixel(dpy, scr) FRXBlackPixel((dpy), (scr))
#define WhitePixel(dpy, scr) FRXWhitePixel((dpy), (scr))
#define DefaultDepth(dpy, scr) FRXDefaultDepth((dpy), (scr))
#define DefaultVisual(dpy, scr) FRXDefaultVisual((dpy), (scr))
#define DefaultGC(dpy, scr) FRXDefaultGC((dpy), (scr))
#define DefaultColormap(dpy, scr) FRXDefaultColormap((dpy), (scr))
#define DisplayWidth(dpy, scr) FRXDisplayWidth((dpy), (scr))
#define DisplayHeight(dpy, scr) FRXDisplayHeight((dpy), (scr))

// ---- Graphics contexts and colours -------------------------------------------------------------

// New GCs start with line_width 1, unlike Xlib's 0.
GC XCreateGC(Display* display, Drawable d, unsigned long valuemask, XGCValues* values);
// Members whose bits are missing from valuemask keep their current setting: GCForeground |
// GCLineWidth changes those two and leaves the rest.
int XChangeGC(Display* display, GC gc, unsigned long valuemask, XGCValues* values);
int XFreeGC(Display* display, GC gc);
int XSetForeground(Display* display, GC gc, unsigned long foreground);
int XSetBackground(Display* display, GC gc, unsigned long background);
int XSetFont(Display* display, GC gc, Font font);
int XSetFunction(Display* display, GC gc, int function);
// Copies never raise GraphicsExpose or NoExpose here, so the setting changes nothing.
int XSetGraphicsExposures(Display* display, GC gc, Bool graphics_exposures);
int XSetLineAttributes(Display* display, GC gc, unsigned int line_width, int line_style,
                       int cap_style, int join_style);
// The mask and the rectangle list are one setting in X, so each replaces the other, and None
// removes clipping altogether.
int XSetClipMask(Display* display, GC gc, Pixmap pixmap);
int XSetClipOrigin(Display* display, GC gc, int clip_x_origin, int clip_y_origin);
// Rectangles are relative to the clip origin: with origin (10,20) a rectangle at (5,5) clips at
// (15,25). In X an empty list blocks all drawing, the opposite of a None mask.
int XSetClipRectangles(Display* display, GC gc, int clip_x_origin, int clip_y_origin,
                       XRectangle* rectangles, int n, int ordering);

// Pixels are 0x00RRGGBB; allocation never runs out.
Status XAllocColor(Display* display, Colormap colormap, XColor* screen_in_out);
// The caller sets pixel, and the call fills in the components for it.
int XQueryColor(Display* display, Colormap colormap, XColor* def_in_out);
int XQueryColors(Display* display, Colormap colormap, XColor* defs_in_out, int ncolors);
// Takes two results because X separates the colour the screen can show from the exact one the name
// stands for. Check the Status before using either, since a name may be unknown.
Status XAllocNamedColor(Display* display, Colormap colormap, const char* color_name,
                        XColor* screen_def_return, XColor* exact_def_return);

// ---- Windows -----------------------------------------------------------------------------------

// Every window is a top-level window; parent and border are ignored.
Window XCreateSimpleWindow(Display* display, Window parent, int x, int y, unsigned int width,
                           unsigned int height, unsigned int border_width, unsigned long border,
                           unsigned long background);
int XDestroyWindow(Display* display, Window w);
// A new window stays hidden until this call. Drawing done earlier goes to the back store, where
// XGetImage can read it.
int XMapWindow(Display* display, Window w);
int XUnmapWindow(Display* display, Window w);
int XRaiseWindow(Display* display, Window w);
int XMoveWindow(Display* display, Window w, int x, int y);
int XResizeWindow(Display* display, Window w, unsigned int width, unsigned int height);
int XMoveResizeWindow(Display* display, Window w, int x, int y, unsigned int width,
                      unsigned int height);
int XStoreName(Display* display, Window w, const char* window_name);
// Sets the whole mask and does not add to it: to keep earlier events, pass their bits again along
// with the new one.
int XSelectInput(Display* display, Window w, long event_mask);
// Listing the WM_DELETE_WINDOW atom asks for a ClientMessage when the user closes the window,
// leaving the decision to the program.
Status XSetWMProtocols(Display* display, Window w, Atom* protocols, int count);
void XSetWMNormalHints(Display* display, Window w, XSizeHints* hints);
// What a window manager reads off a window: Windows has none to read it, so these accept
// everything and keep nothing.
int XSetWMHints(Display* display, Window w, XWMHints* wm_hints);
int XSetClassHint(Display* display, Window w, XClassHint* class_hints);
int XChangeProperty(Display* display, Window w, Atom property, Atom type, int format, int mode,
                    const unsigned char* data, int nelements);
// In X this changes only what later clears paint, so follow it with XClearWindow to see the new
// colour.
int XSetWindowBackground(Display* display, Window w, unsigned long background_pixel);
Status XGetWindowAttributes(Display* display, Window w, XWindowAttributes* window_attributes);
// Takes a Drawable, so it answers for pixmaps as well as windows, which XGetWindowAttributes does
// not.
Status XGetGeometry(Display* display, Drawable d, Window* root_return, int* x_return,
                    int* y_return, unsigned int* width_return, unsigned int* height_return,
                    unsigned int* border_width_return, unsigned int* depth_return);

// ---- Events ------------------------------------------------------------------------------------

// Must run on the thread that created the windows: they drain its Win32 message queue.
int XPending(Display* display);
// QueuedAlready counts the queue as it is; the other modes drain the Win32 queue first, as
// XPending does (nothing waits for a flush here).
int XEventsQueued(Display* display, int mode);
// Removes the event it returns and, by Xlib's contract, waits when there is none. Loops that must
// not block call it only while XPending is nonzero.
int XNextEvent(Display* display, XEvent* event_return);
// Leaves the event in the queue, so the next XNextEvent returns it again.
int XPeekEvent(Display* display, XEvent* event_return);
// Returns at once, with False when nothing matches. A match may be taken from behind other events,
// so it can be handled ahead of older ones.
Bool XCheckTypedEvent(Display* display, int event_type, XEvent* event_return);
Bool XCheckMaskEvent(Display* display, long event_mask, XEvent* event_return);

// ---- Drawing -----------------------------------------------------------------------------------

Pixmap XCreatePixmap(Display* display, Drawable d, unsigned int width, unsigned int height,
                     unsigned int depth);
// Data is laid out as in an X bitmap file: each row fills whole bytes and its leftmost pixel is
// bit 0. A 10 by 16 bitmap takes 2 bytes a row, 32 in all.
Pixmap XCreateBitmapFromData(Display* display, Drawable d, const char* data, unsigned int width,
                             unsigned int height);
int XFreePixmap(Display* display, Pixmap pixmap);
// Paints the window's background and takes no GC, so a clip or function set on one has no effect.
int XClearWindow(Display* display, Window w);
// A width or height of 0 clears nothing (Xlib clears to the edge).
int XClearArea(Display* display, Window w, int x, int y, unsigned int width, unsigned int height,
               Bool exposures);
int XDrawPoint(Display* display, Drawable d, GC gc, int x, int y);
int XDrawPoints(Display* display, Drawable d, GC gc, XPoint* points, int npoints, int mode);
int XDrawLine(Display* display, Drawable d, GC gc, int x1, int y1, int x2, int y2);
// Draws npoints - 1 joined segments. The outline is closed only if the last point repeats the
// first.
int XDrawLines(Display* display, Drawable d, GC gc, XPoint* points, int npoints, int mode);
// By X's rule an outline reaches one pixel further than a fill of equal size: at x = 0 with width
// 10 it touches columns 0 and 10, while XFillRectangle covers 0 to 9. To frame a box exactly, pass
// its size less 1.
int XDrawRectangle(Display* display, Drawable d, GC gc, int x, int y, unsigned int width,
                   unsigned int height);
int XDrawRectangles(Display* display, Drawable d, GC gc, XRectangle* rectangles, int nrectangles);
int XFillRectangle(Display* display, Drawable d, GC gc, int x, int y, unsigned int width,
                   unsigned int height);
int XFillRectangles(Display* display, Drawable d, GC gc, XRectangle* rectangles, int nrectangles);
// Angles are in 64ths of a degree, anticlockwise from three o'clock, and angle2 is the extent and
// not the end: 0 and 5760 draw the upper right quarter, and 0 and 23040 a whole ellipse.
int XDrawArc(Display* display, Drawable d, GC gc, int x, int y, unsigned int width,
             unsigned int height, int angle1, int angle2);
// A partial arc is closed as the GC's arc_mode says.
int XFillArc(Display* display, Drawable d, GC gc, int x, int y, unsigned int width,
             unsigned int height, int angle1, int angle2);
// The outline closes by itself, so the first point need not be repeated. The mode argument is a
// CoordMode value and not a fill rule, which comes from the GC.
int XFillPolygon(Display* display, Drawable d, GC gc, XPoint* points, int npoints, int shape,
                 int mode);
// X requires both drawables to have the same depth. They may be the same one with overlapping
// areas, which is how contents are scrolled.
int XCopyArea(Display* display, Drawable src, Drawable dest, GC gc, int src_x, int src_y,
              unsigned int width, unsigned int height, int dest_x, int dest_y);

// ---- Fonts and text ----------------------------------------------------------------------------

// Every name maps onto one of two faces, a monospace and a proportional one.
XFontStruct* XLoadQueryFont(Display* display, const char* name);
// In Xlib this releases the font and its record together, so neither the pointer nor its fid may
// be used afterwards.
int XFreeFont(Display* display, XFontStruct* font_struct);
// Gives the sum of the advance widths, which can differ from the extent of the ink where a
// character overhangs.
int XTextWidth(XFontStruct* font_struct, const char* string, int count);
// y is the baseline, not the top of the text: to start at row 20 with an ascent of 12, pass 32.
int XDrawString(Display* display, Drawable d, GC gc, int x, int y, const char* string, int length);
// Does not fill the text background.
int XDrawImageString(Display* display, Drawable d, GC gc, int x, int y, const char* string,
                     int length);

// ---- Images ------------------------------------------------------------------------------------

// 32 bits per pixel for depth 2 and more, 1 bit per pixel below.
XImage* XCreateImage(Display* display, Visual* visual, unsigned int depth, int format, int offset,
                     char* data, unsigned int width, unsigned int height, int bitmap_pad,
                     int bytes_per_line);
// By Xlib's contract this also frees the data buffer, so a buffer given to XCreateImage should
// come from malloc. A caller that wants to keep it sets data to null first.
int XDestroyImage(XImage* ximage);
unsigned long XGetPixel(XImage* ximage, int x, int y);
// Changes only the image in memory; XPutImage is what brings it to a window or pixmap.
int XPutPixel(XImage* ximage, int x, int y, unsigned long pixel);
int XPutImage(Display* display, Drawable d, GC gc, XImage* image, int src_x, int src_y,
              int dest_x, int dest_y, unsigned int width, unsigned int height);
// Reads the back store, so undrawn-over, covered and unmapped windows read back what was drawn.
XImage* XGetImage(Display* display, Drawable d, int x, int y, unsigned int width,
                  unsigned int height, unsigned long plane_mask, int format);

// ---- Keyboard ----------------------------------------------------------------------------------

// Copies the key's text without a terminating NUL.
int XLookupString(XKeyEvent* event_struct, char* buffer_return, int bytes_buffer,
                  KeySym* keysym_return, XComposeStatus* status_in_out);
// The index picks a column of the key's symbols: 0 without Shift, 1 with it. The event's own
// modifier state is not applied, as XLookupString does.
KeySym XLookupKeysym(XKeyEvent* key_event, int index);
// The result stays valid until the calling thread's next call.
char* XKeysymToString(KeySym keysym);
// Names are written without the XK_ prefix: "Return" stands for 0xff0d. NoSymbol means that the
// name is unknown.
KeySym XStringToKeysym(const char* string);

// ---- Atoms -------------------------------------------------------------------------------------

// No atom is predefined; interned atoms are numbered from 100 in the order of first use.
Atom XInternAtom(Display* display, const char* atom_name, Bool only_if_exists);
char* XGetAtomName(Display* display, Atom atom);
// XInternAtom for each name in turn; 0 when any of them gave None.
Status XInternAtoms(Display* display, char** names, int count, Bool only_if_exists,
                    Atom* atoms_return);

// ---- Session end -------------------------------------------------------------------------------

// Called on the windows' thread when the session ends at log-off or shutdown (WM_ENDSESSION),
// inside the window procedure: Windows may end the process as soon as it returns, so what must
// still be done is done here, and the handler may end the process itself. A session end that is
// called off calls nothing. Without a handler (null, the initial value) the session simply ends
// the process.
void FRXSetSessionEndHandler(void (*handler)(void));

// ---- Child processes ---------------------------------------------------------------------------

// A pid to process-handle registry standing in for waitpid and kill. The handle needs the rights
// to query the exit code and to terminate.
int fr_win32_register_child(int pid, void* process_handle);
// pid once the child has ended (its exit code's low byte in *status), 0 while it runs, -1 on error.
int fr_win32_child_exited(int pid, int* status);
// Takes a pid given earlier to fr_win32_register_child. The child's end is then seen by polling
// fr_win32_child_exited, whose status keeps only the low byte: an exit code of 256 reads as 0.
int fr_win32_kill_child(int pid);

#ifdef __cplusplus
}
#endif

// ---- Keysyms -----------------------------------------------------------------------------------

#define XK_VoidSymbol 0xffffff
// Keys with an ASCII control code carry it in their low 7 bits: 0xff08 gives 8, 0xff0d gives 13
// and Delete, 0xffff, gives 127.
#define XK_BackSpace 0xff08
#define XK_Tab 0xff09
#define XK_Linefeed 0xff0a
#define XK_Clear 0xff0b
#define XK_Return 0xff0d
#define XK_Pause 0xff13
#define XK_Scroll_Lock 0xff14
#define XK_Sys_Req 0xff15
#define XK_Escape 0xff1b
#define XK_Delete 0xffff
// X keyboards commonly send this for Shift+Tab, so backward focus movement should test for it as
// well as for XK_Tab with ShiftMask.
#define XK_ISO_Left_Tab 0xfe20
#define XK_Home 0xff50
#define XK_Left 0xff51
#define XK_Up 0xff52
#define XK_Right 0xff53
#define XK_Down 0xff54
#define XK_Prior 0xff55
// Same value as XK_Prior, as XK_Page_Down is the same as XK_Next. Using both names as case labels
// in one switch does not compile.
#define XK_Page_Up 0xff55
#define XK_Next 0xff56
#define XK_Page_Down 0xff56
#define XK_End 0xff57
#define XK_Begin 0xff58
#define XK_Select 0xff60
#define XK_Print 0xff61
#define XK_Execute 0xff62
#define XK_Insert 0xff63
#define XK_Undo 0xff65
#define XK_Redo 0xff66
#define XK_Menu 0xff67
#define XK_Find 0xff68
#define XK_Cancel 0xff69
#define XK_Help 0xff6a
#define XK_Break 0xff6b
#define XK_Num_Lock 0xff7f
#define XK_KP_Space 0xff80
#define XK_KP_Tab 0xff89
#define XK_KP_Enter 0xff8d
#define XK_KP_Home 0xff95
#define XK_KP_Left 0xff96
#define XK_KP_Up 0xff97
#define XK_KP_Right 0xff98
#define XK_KP_Down 0xff99
#define XK_KP_Page_Up 0xff9a
#define XK_KP_Page_Down 0xff9b
#define XK_KP_End 0xff9c
#define XK_KP_Insert 0xff9e
#define XK_KP_Delete 0xff9f
// Stands apart from the other keypad values, after the digits, so a range test from XK_KP_Space to
// XK_KP_9 misses it.
#define XK_KP_Equal 0xffbd
#define XK_KP_Multiply 0xffaa
#define XK_KP_Add 0xffab
#define XK_KP_Separator 0xffac
#define XK_KP_Subtract 0xffad
#define XK_KP_Decimal 0xffae
#define XK_KP_Divide 0xffaf
// Keypad digits are consecutive, so subtracting XK_KP_0 gives the digit: 0xffb7 - 0xffb0 = 7. They
// differ from XK_0 to XK_9, and number input has to accept both sets.
#define XK_KP_0 0xffb0
#define XK_KP_1 0xffb1
#define XK_KP_2 0xffb2
#define XK_KP_3 0xffb3
#define XK_KP_4 0xffb4
#define XK_KP_5 0xffb5
#define XK_KP_6 0xffb6
#define XK_KP_7 0xffb7
#define XK_KP_8 0xffb8
#define XK_KP_9 0xffb9
// Function keys are consecutive: Fn is XK_F1 + n - 1, so F12 is 0xffbe + 11 = 0xffc9.
#define XK_F1 0xffbe
#define XK_F2 0xffbf
#define XK_F3 0xffc0
#define XK_F4 0xffc1
#define XK_F5 0xffc2
#define XK_F6 0xffc3
#define XK_F7 0xffc4
#define XK_F8 0xffc5
#define XK_F9 0xffc6
#define XK_F10 0xffc7
#define XK_F11 0xffc8
#define XK_F12 0xffc9
#define XK_F13 0xffca
#define XK_F14 0xffcb
#define XK_F15 0xffcc
#define XK_F16 0xffcd
#define XK_F17 0xffce
#define XK_F18 0xffcf
#define XK_F19 0xffd0
#define XK_F20 0xffd1
#define XK_F21 0xffd2
#define XK_F22 0xffd3
#define XK_F23 0xffd4
#define XK_F24 0xffd5
#define XK_F25 0xffd6
#define XK_F26 0xffd7
#define XK_F27 0xffd8
#define XK_F28 0xffd9
#define XK_F29 0xffda
#define XK_F30 0xffdb
#define XK_F31 0xffdc
#define XK_F32 0xffdd
#define XK_F33 0xffde
#define XK_F34 0xffdf
#define XK_F35 0xffe0
// The modifier keys fill 0xffe1 to 0xffee without a gap, so one range test finds a press of a
// modifier alone. Num Lock and Scroll Lock lie outside it.
#define XK_Shift_L 0xffe1
#define XK_Shift_R 0xffe2
#define XK_Control_L 0xffe3
#define XK_Control_R 0xffe4
#define XK_Caps_Lock 0xffe5
#define XK_Shift_Lock 0xffe6
#define XK_Meta_L 0xffe7
#define XK_Meta_R 0xffe8
#define XK_Alt_L 0xffe9
#define XK_Alt_R 0xffea
#define XK_Super_L 0xffeb
#define XK_Super_R 0xffec
#define XK_Hyper_L 0xffed
#define XK_Hyper_R 0xffee

// From here to XK_asciitilde each keysym equals its ASCII code, so values from 0x20 to 0x7e can be
// used as characters directly.
#define XK_space 0x0020
#define XK_exclam 0x0021
#define XK_quotedbl 0x0022
#define XK_numbersign 0x0023
#define XK_dollar 0x0024
#define XK_percent 0x0025
#define XK_ampersand 0x0026
#define XK_apostrophe 0x0027
// Another name for XK_apostrophe; the two cannot both be case labels in one switch.
#define XK_quoteright 0x0027
#define XK_parenleft 0x0028
#define XK_parenright 0x0029
#define XK_asterisk 0x002a
#define XK_plus 0x002b
#define XK_comma 0x002c
#define XK_minus 0x002d
#define XK_period 0x002e
#define XK_slash 0x002f
#define XK_0 0x0030
#define XK_1 0x0031
#define XK_2 0x0032
#define XK_3 0x0033
#define XK_4 0x0034
#define XK_5 0x0035
#define XK_6 0x0036
#define XK_7 0x0037
#define XK_8 0x0038
#define XK_9 0x0039
#define XK_colon 0x003a
#define XK_semicolon 0x003b
#define XK_less 0x003c
#define XK_equal 0x003d
#define XK_greater 0x003e
#define XK_question 0x003f
#define XK_at 0x0040
// Upper and lower case are separate keysyms 0x20 apart: 0x41 for A and 0x61 for a. A shortcut that
// should work with Shift or Caps Lock has to accept both.
#define XK_A 0x0041
#define XK_B 0x0042
#define XK_C 0x0043
#define XK_D 0x0044
#define XK_E 0x0045
#define XK_F 0x0046
#define XK_G 0x0047
#define XK_H 0x0048
#define XK_I 0x0049
#define XK_J 0x004a
#define XK_K 0x004b
#define XK_L 0x004c
#define XK_M 0x004d
#define XK_N 0x004e
#define XK_O 0x004f
#define XK_P 0x0050
#define XK_Q 0x0051
#define XK_R 0x0052
#define XK_S 0x0053
#define XK_T 0x0054
#define XK_U 0x0055
#define XK_V 0x0056
#define XK_W 0x0057
#define XK_X 0x0058
#define XK_Y 0x0059
#define XK_Z 0x005a
#define XK_bracketleft 0x005b
#define XK_backslash 0x005c
#define XK_bracketright 0x005d
#define XK_asciicircum 0x005e
#define XK_underscore 0x005f
#define XK_grave 0x0060
// The same value as XK_grave, with the same limit on case labels.
#define XK_quoteleft 0x0060
#define XK_a 0x0061
#define XK_b 0x0062
#define XK_c 0x0063
#define XK_d 0x0064
#define XK_e 0x0065
#define XK_f 0x0066
#define XK_g 0x0067
#define XK_h 0x0068
#define XK_i 0x0069
#define XK_j 0x006a
#define XK_k 0x006b
#define XK_l 0x006c
#define XK_m 0x006d
#define XK_n 0x006e
#define XK_o 0x006f
#define XK_p 0x0070
#define XK_q 0x0071
#define XK_r 0x0072
#define XK_s 0x0073
#define XK_t 0x0074
#define XK_u 0x0075
#define XK_v 0x0076
#define XK_w 0x0077
#define XK_x 0x0078
#define XK_y 0x0079
#define XK_z 0x007a
#define XK_braceleft 0x007b
#define XK_bar 0x007c
#define XK_braceright 0x007d
#define XK_asciitilde 0x007e
