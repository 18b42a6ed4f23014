// Atoms: numbered from 100 in the order of first use, surviving XCloseDisplay.
#include "x11_win32_test_util.h"
#include "x11_win32_child_process.h"

TEST(Atoms, NewNamesTakeTheNextNumber) {
    Atom a = XInternAtom(nullptr, "atoms test a", False);
    EXPECT_GE(a, 100u);
    EXPECT_EQ(XInternAtom(nullptr, "atoms test a", False), a);
    EXPECT_EQ(XInternAtom(nullptr, "atoms test a", True), a);

    // Asking only for an existing atom creates nothing, so no number is used up.
    EXPECT_EQ(XInternAtom(nullptr, "atoms test missing", True), None);
    EXPECT_EQ(XInternAtom(nullptr, "atoms test b", False), a + 1);
    EXPECT_EQ(XInternAtom(nullptr, "atoms test missing", True), None);
    EXPECT_EQ(XInternAtom(nullptr, nullptr, False), None);

    // Names are exact: case and spaces matter.
    EXPECT_EQ(XInternAtom(nullptr, "Atoms test a", True), None);

    char* name = XGetAtomName(nullptr, a + 1);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "atoms test b");
    EXPECT_EQ(XFree(name), 1);
    EXPECT_EQ(XGetAtomName(nullptr, a + 2), nullptr);
    EXPECT_EQ(XGetAtomName(nullptr, 0), nullptr);
}

TEST(Atoms, SurviveCloseDisplay) {
    Display* dpy = XOpenDisplay(nullptr);
    Atom a = XInternAtom(dpy, "atoms test survivor", False);
    XCloseDisplay(dpy);
    EXPECT_EQ(XInternAtom(nullptr, "atoms test survivor", True), a);
}

// Atom, serial and font numbering as a process sees them first, and the order in which the first
// close request or WM_QUIT interns its two atoms, each checked in a process of its own.
TEST(FreshProcess, NumberingAndTheOrderOfTheFirstAtoms) {
    for (const wchar_t* mode : {L"fresh", L"close", L"quit"}) {
        SCOPED_TRACE(testing::Message() << mode);
        ChildProcess child(mode);
        ASSERT_TRUE(child.started());
        EXPECT_EQ(child.wait_exit_code(), 0u) << "see the child's message for the failed check";
    }
}
