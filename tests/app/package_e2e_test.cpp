// The Debian package as a user's apt receives it: cpack makes it from the build, once for
// all the checks, into a scratch directory; dpkg-deb reads its control fields and its
// files back, and lintian judges it as Debian's archive would.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_files.h"

namespace {

using namespace testsupport;

// Packaging tools are slow to start on a busy machine; these are limits against a hang,
// not expectations.
const RunOptions kSlowTool = [] {
    RunOptions o;
    o.timeout_s = 240;
    return o;
}();

RunResult shell(const std::string& script, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {"/bin/sh", "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, kSlowTool);
}

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string host_architecture() { return trimmed(shell("dpkg --print-architecture").out); }

// How a packaged file relates to what the tree holds.
enum class Origin {
    kProgram,  // the stripped program, checked on its own
    kSource,   // the file of the source tree, byte for byte
    kGzipped,  // the file of the source tree, compressed with gzip -9n
    kBuilt,    // the file the build made, byte for byte
};

struct PackagedFile {
    std::string path;  // as dpkg-deb lists it
    std::string mode;
    Origin origin;
    std::string from;  // relative to the source or the build tree
};

std::vector<PackagedFile> packaged_files() {
    std::vector<PackagedFile> files = {
        {"./usr/bin/loadlane", "-rwxr-xr-x", Origin::kProgram, ""},
        {"./usr/share/applications/loadlane.desktop", "-rw-r--r--", Origin::kSource,
         "data/loadlane.desktop"},
        {"./usr/share/man/man1/loadlane.1.gz", "-rw-r--r--", Origin::kGzipped, "data/loadlane.1"},
        {"./usr/share/doc/loadlane/copyright", "-rw-r--r--", Origin::kSource, "data/copyright"},
        {"./usr/share/doc/loadlane/changelog.gz", "-rw-r--r--", Origin::kGzipped, "data/changelog"},
    };
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::string n = std::to_string(size), dir = n + "x" + n + "/apps/loadlane.png";
        files.push_back({"./usr/share/icons/hicolor/" + dir, "-rw-r--r--", Origin::kBuilt,
                         "data/icons/hicolor/" + dir});
    }
    return files;
}

// One line of dpkg-deb -c: "-rw-r--r-- root/root 248 2026-12-25 14:19 ./usr/share/...".
struct ListedEntry {
    std::string mode, owner, path;
};

std::vector<ListedEntry> listing(const std::string& deb) {
    std::vector<ListedEntry> out;
    for (const std::string& line : lines_of(shell("dpkg-deb -c \"$0\"", {deb}).out)) {
        std::istringstream in(line);
        ListedEntry e;
        std::string size, date, time;
        if (in >> e.mode >> e.owner >> size >> date >> time >> e.path) out.push_back(e);
    }
    return out;
}

// "libc6 (>= 2.35), libx11-6" -> {"libc6": "(>= 2.35)", "libx11-6": ""}.
std::map<std::string, std::string> dependencies(const std::string& depends) {
    std::map<std::string, std::string> out;
    std::istringstream in(depends);
    for (std::string item; std::getline(in, item, ',');) {
        const std::size_t begin = item.find_first_not_of(' ');
        if (begin == std::string::npos) continue;
        const std::size_t space = item.find(' ', begin);
        const std::string name = item.substr(begin, space - begin);
        out[name] = space == std::string::npos ? "" : trimmed(item.substr(space + 1));
    }
    return out;
}

// Whether an ELF file still carries its symbol table, which strip removes.
template <typename Ehdr, typename Shdr>
bool has_symbol_table(const std::string& elf) {
    Ehdr eh;
    if (elf.size() < sizeof eh) return false;
    std::memcpy(&eh, elf.data(), sizeof eh);
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Shdr sh;
        const std::size_t at = eh.e_shoff + std::size_t(i) * eh.e_shentsize;
        if (at + sizeof sh > elf.size()) return false;
        std::memcpy(&sh, elf.data() + at, sizeof sh);
        if (sh.sh_type == SHT_SYMTAB) return true;
    }
    return false;
}

bool is_elf(const std::string& bytes) {
    return bytes.size() > EI_CLASS && bytes.compare(0, SELFMAG, ELFMAG) == 0;
}

bool elf_has_symbol_table(const std::string& elf) {
    return elf[EI_CLASS] == ELFCLASS64 ? has_symbol_table<Elf64_Ehdr, Elf64_Shdr>(elf)
                                       : has_symbol_table<Elf32_Ehdr, Elf32_Shdr>(elf);
}

class DebPackage : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        scratch = std::make_unique<ScratchDir>();
        deb = *scratch / ("loadlane_" LOADLANE_VERSION "_" + host_architecture() + ".deb");
        made = run_program({CPACK_COMMAND, "--config", LOADLANE_BUILD_DIR "/CPackConfig.cmake",
                            "-G", "DEB", "-B", scratch->path},
                           kSlowTool);
        root = *scratch / "root";
        if (made.status == 0) shell("dpkg-deb -x \"$0\" \"$1\"", {deb, root});
    }
    static void TearDownTestSuite() { scratch.reset(); }

    void SetUp() override {
        ASSERT_EQ(made.status, 0) << "cpack failed:\n" << made.out << made.err;
        ASSERT_FALSE(read_file(deb).empty()) << deb << " was not made:\n" << made.out;
    }

    static std::string field(const std::string& name) {
        return trimmed(shell("dpkg-deb -f \"$0\" \"$1\"", {deb, name}).out);
    }

    static std::unique_ptr<ScratchDir> scratch;
    static std::string deb, root;
    static RunResult made;
};

std::unique_ptr<ScratchDir> DebPackage::scratch;
std::string DebPackage::deb, DebPackage::root;
RunResult DebPackage::made;

TEST_F(DebPackage, ControlFieldsNameThePackageItsVersionAndPlace) {
    const std::pair<const char*, std::string> fields[] = {
        {"Package", "loadlane"},
        {"Version", LOADLANE_VERSION},
        {"Architecture", host_architecture()},
        {"Section", "x11"},
        {"Priority", "optional"},
    };
    for (const auto& [name, want] : fields) EXPECT_EQ(field(name), want) << name;

    // Debian's archive mails its maintainer: a name and an address in angle brackets.
    const std::string maintainer = field("Maintainer");
    const std::size_t lt = maintainer.find(" <"), at = maintainer.find('@');
    EXPECT_TRUE(lt != std::string::npos && lt > 0 && at > lt && maintainer.back() == '>')
        << maintainer;
}

// apt shows the synopsis in one line of a list, and the long text when asked: the synopsis
// does not repeat the package's name, and the long text is more than one line.
TEST_F(DebPackage, DescriptionHasASynopsisAndALongText) {
    const std::vector<std::string> lines = lines_of(field("Description"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_LE(lines[0].size(), 80u) << lines[0];
    EXPECT_NE(lines[0].rfind("loadlane", 0), 0u) << lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind(" ", 0), 0u) << "a long-text line not indented: " << lines[i];
}

// The program needs the C library and libX11 and nothing else; the C++ runtime is linked
// into it, and where a build links it shared, its two packages are all it adds.
TEST_F(DebPackage, DependsOnlyOnTheCAndX11Libraries) {
    const std::map<std::string, std::string> deps = dependencies(field("Depends"));
    const std::set<std::string> allowed = {"libc6", "libx11-6", "libstdc++6", "libgcc-s1"};
    for (const auto& [name, version] : deps)
        EXPECT_EQ(allowed.count(name), 1u) << "an unexpected dependency: " << name << " " << version;
    ASSERT_EQ(deps.count("libc6"), 1u);
    EXPECT_EQ(deps.count("libx11-6"), 1u);
    // The symbols' versions say which C library is old enough.
    EXPECT_EQ(deps.at("libc6").rfind("(>= ", 0), 0u) << deps.at("libc6");
    for (const char* other : {"Pre-Depends", "Recommends", "Conflicts", "Breaks"})
        EXPECT_EQ(field(other), "") << other;
}

TEST_F(DebPackage, HoldsTheInstalledFilesOwnedByRootAndNothingElse) {
    std::map<std::string, std::string> want;
    for (const PackagedFile& f : packaged_files()) want[f.path] = f.mode;
    std::map<std::string, std::string> files;
    for (const ListedEntry& e : listing(deb)) {
        EXPECT_EQ(e.owner, "root/root") << e.path;
        if (e.mode[0] == 'd')
            EXPECT_EQ(e.mode, "drwxr-xr-x") << e.path;
        else
            files[e.path] = e.mode;
    }
    EXPECT_EQ(files, want);
}

TEST_F(DebPackage, FilesAreThoseOfTheTreeAndManualAndChangelogAreGzippedAsDebianWants) {
    for (const PackagedFile& f : packaged_files()) {
        SCOPED_TRACE(f.path);
        const std::string path = root + "/" + f.path;
        const std::string bytes = read_file(path);
        ASSERT_FALSE(bytes.empty());
        switch (f.origin) {
            case Origin::kProgram:
                break;
            case Origin::kSource:
                EXPECT_TRUE(bytes == read_file(LOADLANE_SOURCE_DIR "/" + f.from));
                break;
            case Origin::kBuilt:
                EXPECT_TRUE(bytes == read_file(LOADLANE_BUILD_DIR "/" + f.from));
                break;
            case Origin::kGzipped:
                // gzip -9n: deflate, no name and no time in the header, so that the same
                // text always gives the same bytes; "best compression" in its flags.
                ASSERT_GE(bytes.size(), 10u);
                EXPECT_EQ(bytes.compare(0, 3, "\x1f\x8b\x08"), 0) << "not gzip";
                EXPECT_EQ(bytes[3] & 0x08, 0) << "the original name is kept";
                EXPECT_EQ(bytes.compare(4, 4, std::string(4, '\0')), 0) << "a time is kept";
                EXPECT_EQ(bytes[8], 2) << "not compressed with -9";
                RunResult text = shell("gzip -dc \"$0\"", {path});
                EXPECT_EQ(text.status, 0) << text.err;
                EXPECT_TRUE(text.out == read_file(LOADLANE_SOURCE_DIR "/" + f.from))
                    << "does not hold " << f.from;
                break;
        }
    }
}

// The changelog's newest entry is the release the package says it is.
TEST_F(DebPackage, ChangelogBeginsWithThisVersion) {
    const std::vector<std::string> log =
        lines_of(shell("gzip -dc \"$0\"", {root + "/usr/share/doc/loadlane/changelog.gz"}).out);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].rfind("loadlane (" LOADLANE_VERSION ") ", 0), 0u) << log[0];
}

TEST_F(DebPackage, ProgramIsStrippedAndRuns) {
    const std::string program = root + "/usr/bin/loadlane";
    const std::string elf = read_file(program);
    ASSERT_TRUE(is_elf(elf));
    EXPECT_FALSE(elf_has_symbol_table(elf)) << "not stripped";
    RunResult r = run_program({program, "--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "loadlane " LOADLANE_VERSION "\n");
}

TEST_F(DebPackage, LintianFindsNoError) {
    RunResult which = shell("command -v lintian");
    ASSERT_EQ(which.status, 0) << "lintian is missing (Debian package lintian)";
    RunResult r = shell("lintian --fail-on error \"$0\"", {deb});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const std::string& line : lines_of(r.out)) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
}

}  // namespace
