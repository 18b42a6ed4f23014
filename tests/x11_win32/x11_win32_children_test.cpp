// The child registry with real child processes: reaping, exit statuses and killing.
#include "x11_win32_child_process.h"
#include "x11_win32_test_util.h"

TEST(Children, ReapsAnEndedChildOnceWithTheLowByteOfItsCode) {
    ChildProcess child(L"exit 300");
    ASSERT_TRUE(child.started());
    // Waiting first makes the registry query certain: a child still running would be answered with
    // 0 instead of its pid.
    ASSERT_EQ(child.wait_exit_code(), 300u);
    // The registry gets a duplicate because ~ChildProcess closes its own handle later.
    EXPECT_EQ(fr_win32_register_child(child.pid(), child.duplicate()), 0);
    int status = -7;
    EXPECT_EQ(fr_win32_child_exited(child.pid(), &status), child.pid());
    // 300 is 0x12C, so the status is 0x2C, 44.
    EXPECT_EQ(status, 300 & 0xFF);
    status = -7;
    // Reaping removed the entry, so the same pid is now unknown and status keeps its -7.
    EXPECT_EQ(fr_win32_child_exited(child.pid(), &status), -1);
    EXPECT_EQ(status, -7);
}

TEST(Children, UnknownPidsAreErrorsAndLeaveTheStatus) {
    int status = -7;
    EXPECT_EQ(fr_win32_child_exited(0x7FFFFF0, &status), -1);
    EXPECT_EQ(status, -7);
    // The pid must belong to no live process, since killing falls back to the pid when nothing is
    // registered.
    EXPECT_EQ(fr_win32_kill_child(0x7FFFFF0), -1);
}

TEST(Children, RunningChildStaysUntilKilledThenReportsStatusOne) {
    ChildProcess child(L"wait");
    ASSERT_TRUE(child.started());
    fr_win32_register_child(child.pid(), child.duplicate());
    int status = -7;
    EXPECT_EQ(fr_win32_child_exited(child.pid(), &status), 0);
    EXPECT_EQ(status, -7);

    EXPECT_EQ(fr_win32_kill_child(child.pid()), 0);
    // Termination may finish after the kill call returns, so the wait has to come before the
    // registry is asked again.
    EXPECT_EQ(child.wait_exit_code(), 1u);
    EXPECT_EQ(fr_win32_child_exited(child.pid(), nullptr), child.pid());
    EXPECT_EQ(fr_win32_child_exited(child.pid(), &status), -1);
}

TEST(Children, KillsAnUnregisteredProcessThroughItsPid) {
    ChildProcess child(L"wait");
    ASSERT_TRUE(child.started());
    EXPECT_EQ(fr_win32_kill_child(child.pid()), 0);
    EXPECT_EQ(child.wait_exit_code(), 1u);
    // Killing by pid adds no registry entry, so there is nothing to reap.
    EXPECT_EQ(fr_win32_child_exited(child.pid(), nullptr), -1);
}

TEST(Children, ReRegisteringAPidUsesTheNewHandle) {
    ChildProcess running(L"wait");
    ChildProcess ended(L"exit 5");
    ASSERT_TRUE(running.started() && ended.started());
    ASSERT_EQ(ended.wait_exit_code(), 5u);
    HANDLE first = running.duplicate();
    // 4242 is just a key here, not the pid of either child. Had the running child's handle stayed
    // in use, the query below would answer 0.
    fr_win32_register_child(4242, first);
    fr_win32_register_child(4242, ended.duplicate());
    int status = 0;
    EXPECT_EQ(fr_win32_child_exited(4242, &status), 4242);
    EXPECT_EQ(status, 5);
    // The overwritten handle was not closed by the registry.
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(first, &code));
    CloseHandle(first);
}
