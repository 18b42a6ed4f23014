// Standard output without waiting for its reader, on real pipes: texts go out whole or
// not at all, a text sent in part is finished first, a drop is reported once, and the
// pipe's shared file description keeps its flags.
// clang-format off
#include <gtest/gtest.h>  // before any X header: X.h defines None, a name gtest uses
// clang-format on

#include "runtime/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "support/scratch_files.h"

namespace {

struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) r = fds[0], w = fds[1];
    }
    ~Pipe() {
        if (r >= 0) close(r);
        if (w >= 0) close(w);
    }
    // Everything in the pipe now.
    std::string drain() const {
        std::string got;
        int flags = fcntl(r, F_GETFL);
        fcntl(r, F_SETFL, flags | O_NONBLOCK);
        char buf[4096];
        for (ssize_t n; (n = read(r, buf, sizeof buf)) > 0;) got.append(buf, std::size_t(n));
        fcntl(r, F_SETFL, flags);
        return got;
    }
};

// The console pointed at a pipe of the test's (standard output) and another (standard
// error), each made to write without waiting as the program makes its own streams.
class Console : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_GE(out.w, 0);
        ASSERT_GE(err.w, 0);
        saved_ = fr_console();
        capacity = fcntl(out.r, F_SETPIPE_SZ, 4096);
        ASSERT_GE(capacity, 4096);
        FrConsole& c = fr_console();
        c = FrConsole{};
        c.fd = out.w;
        c.err_fd = err.w;
        c.mode = fr_make_output_nonblocking(out.w);
        c.err_mode = fr_make_output_nonblocking(err.w);
        c.app = "tool";
    }
    void TearDown() override { fr_console() = saved_; }

    Pipe out, err;
    int capacity = 0;
    FrConsole saved_;
};

TEST_F(Console, PipesWriteWithoutWaitingOnADescriptionOfTheirOwn) {
    Pipe p;
    const int shared = dup(p.w);  // as the shell's copy of the same description
    ASSERT_GE(shared, 0);
    EXPECT_EQ(fr_make_output_nonblocking(p.w), kFrOutputNonblocking);
    EXPECT_TRUE(fcntl(p.w, F_GETFL) & O_NONBLOCK);
    EXPECT_FALSE(fcntl(shared, F_GETFL) & O_NONBLOCK) << "the shared description was changed";
    // Still the same pipe.
    ASSERT_EQ(write(p.w, "x", 1), 1);
    EXPECT_EQ(p.drain(), "x");
    close(shared);

    testsupport::ScratchDir dir;
    const std::string path = dir / "out.txt";
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(file, 0);
    EXPECT_EQ(fr_make_output_nonblocking(file), kFrOutputAsIs) << "a file never holds a write";
    EXPECT_FALSE(fcntl(file, F_GETFL) & O_NONBLOCK);
    close(file);
}

TEST_F(Console, TextsThatDoNotFitAreDroppedWholeAndReportedOnce) {
    const std::string frame(100, 'f');
    int written = 0;
    while (fr_console_write(frame + "\n")) ++written;  // until one is dropped
    EXPECT_EQ(written, capacity / 101);
    EXPECT_FALSE(fr_console_write(frame + "\n"));
    EXPECT_EQ(err.drain(),
              "tool: standard output is not being read; output is dropped until it is\n");

    std::string got = out.drain();
    EXPECT_EQ(got.size(), std::size_t(written) * 101) << "a dropped text left a part behind";
    EXPECT_TRUE(fr_console_write("again\n")) << "texts go out again once the reader drained";
    EXPECT_EQ(out.drain(), "again\n");
    EXPECT_EQ(err.drain(), "") << "reported once";
}

// A text larger than the pipe takes at once (over PIPE_BUF) goes out in part; its rest is
// sent before any later text, so the reader sees it whole and nothing in between.
TEST_F(Console, ATextSentInPartIsFinishedBeforeTheNext) {
    const std::string big(capacity + 1000, 'b');
    EXPECT_TRUE(fr_console_write(big));
    EXPECT_EQ(fr_console().pending.size(), 1000u);
    EXPECT_FALSE(fr_console_write("dropped\n")) << "the rest of the text is not out yet";
    std::string got = out.drain();
    EXPECT_TRUE(fr_console_write("next\n"));
    got += out.drain();
    EXPECT_EQ(got, big + "next\n");
    EXPECT_TRUE(fr_console().pending.empty());
}

}  // namespace
