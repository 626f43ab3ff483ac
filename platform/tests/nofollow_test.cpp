#include "platform/nofollow.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "testsupport/testsupport.h"

using namespace platform;

namespace {

// Whatever is noted, in order.
struct CNotes {
    std::vector<std::string> lines;
    CNotes() {
        SetLinkLog([this](const std::string& s) { lines.push_back(s); });
    }
    ~CNotes() { SetLinkLog({}); }
};

}  // namespace

// Each kind of thing under the name, read, opened as a folder and made as one: only a real
// file reads and only a real folder opens; a link is never followed (though it points at
// what would do) and is told once, however often and however spelled it is met.
TEST(NoFollow, OnlyTheRealThingIsUsedAndALinkIsToldOnce) {
    testsupport::CTempDir dir;
    CNotes notes;
    ASSERT_TRUE(testsupport::WriteFile(dir / "outside/file", "outside"));
    ASSERT_TRUE(testsupport::WriteFile(dir / "work/file", "inside"));
    ASSERT_EQ(::mkdir((dir / "work/folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((dir / "outside/file").c_str(), (dir / "work/filelink").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "work/folderlink").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "work/dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "work/pipe").c_str(), 0600), 0);
    const struct {
        const char* pszName;
        int nRead;  // errno of ReadFileNoFollow, 0 when it reads
        int nOpen;  // of OpenFolderNoFollow
        int nMake;  // what MakeFolderNoFollow gives
    } cases[] = {
        {"file", 0, ENOTDIR, ENOTDIR},        {"folder", EISDIR, 0, 0},
        {"filelink", ELOOP, ELOOP, ELOOP},    {"folderlink", ELOOP, ELOOP, ELOOP},
        {"folderlink/", ELOOP, ELOOP, ELOOP}, {"dangling", ELOOP, ELOOP, ELOOP},
        {"pipe", EINVAL, ENOTDIR, ENOTDIR},   {"missing", ENOENT, ENOENT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string path = dir / "work/" + c.pszName;
        std::string data = "untouched";
        errno = 0;
        EXPECT_EQ(ReadFileNoFollow(path, data), c.nRead == 0);
        EXPECT_EQ(c.nRead == 0 ? 0 : errno, c.nRead);
        EXPECT_EQ(data, c.nRead == 0 ? "inside" : "untouched");
        const int fd = OpenFolderNoFollow(path);
        EXPECT_EQ(fd < 0 ? errno : 0, c.nOpen);
        if (fd >= 0)
            ::close(fd);
        EXPECT_EQ(MakeFolderNoFollow(path), c.nMake);
    }
    // The missing one is a real folder now; nothing came to be outside.
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "work/missing").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(testsupport::RunCommand("ls -A " + testsupport::ShellQuote(dir / "outside")),
              "file\n");
    EXPECT_EQ(testsupport::ReadFile(dir / "outside/file"), "outside");
    // Each link once (the spelling with "/" is the same name).
    EXPECT_EQ(notes.lines,
              (std::vector<std::string>{"Not followed, a link: " + dir / "work/filelink",
                                        "Not followed, a link: " + dir / "work/folderlink",
                                        "Not followed, a link: " + dir / "work/dangling"}));
    // Folders above the name may be links: the working folder is often reached through one.
    ASSERT_EQ(::symlink((dir / "work").c_str(), (dir / "worklink").c_str()), 0);
    std::string data;
    EXPECT_TRUE(ReadFileNoFollow(dir / "worklink/file", data));
    EXPECT_EQ(MakeFolderNoFollow(dir / "worklink/new/deeper"), 0);
    EXPECT_TRUE(testsupport::Exists(dir / "work/new/deeper"));
    EXPECT_EQ(notes.lines.size(), 3u);
}

// Many threads meeting one link: told once.
TEST(NoFollow, ALinkMetOnManyThreadsIsToldOnce) {
    testsupport::CTempDir dir;
    CNotes notes;
    ASSERT_EQ(::symlink(dir.Path().c_str(), (dir / "link").c_str()), 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < 50; ++n)
                MakeFolderNoFollow(dir / "link");
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(notes.lines.size(), 1u);
    EXPECT_EQ(NoFollowErrorText(ELOOP), "a link, not followed");
    EXPECT_EQ(NoFollowErrorText(ENOSPC), "No space left on device");
}
