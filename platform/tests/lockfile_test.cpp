#include "platform/lockfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "testsupport/testsupport.h"

using platform::CLockFile;

// A killed holder is the single-instance test's.
TEST(LockFile, OneHolderAtATimeEvenInOneProcess) {
    testsupport::CTempDir dir;
    const std::string path = dir / "w.lock";
    CLockFile first, second;
    ASSERT_EQ(first.Take(path), CLockFile::kTaken);
    EXPECT_TRUE(testsupport::Exists(path));
    EXPECT_EQ(first.Take(dir / "./w.lock"), CLockFile::kTaken);  // its own, however spelled
    EXPECT_TRUE(first.Holds(dir / "./w.lock"));
    EXPECT_EQ(second.Take(path), CLockFile::kHeld);
    EXPECT_FALSE(second.IsHeld());
    first.Release();
    EXPECT_TRUE(testsupport::Exists(path));  // a waiting taker never loses its file
    EXPECT_EQ(second.Take(path), CLockFile::kTaken);
}

// Another file is taken before the one held goes: a refused one leaves it held.
TEST(LockFile, TheFileHeldStaysUntilAnotherIsTaken) {
    testsupport::CTempDir dir;
    CLockFile lock, other;
    ASSERT_EQ(lock.Take(dir / "a.lock"), CLockFile::kTaken);
    ASSERT_EQ(other.Take(dir / "b.lock"), CLockFile::kTaken);
    EXPECT_EQ(lock.Take(dir / "b.lock"), CLockFile::kHeld);
    EXPECT_TRUE(lock.Holds(dir / "a.lock"));
    other.Release();
    EXPECT_EQ(lock.Take(dir / "b.lock"), CLockFile::kTaken);
    EXPECT_FALSE(lock.Holds(dir / "a.lock"));
    EXPECT_EQ(other.Take(dir / "a.lock"), CLockFile::kTaken);
}

TEST(LockFile, AFileThatCannotBeHadFailsWithTheReason) {
    testsupport::CTempDir dir;
    ASSERT_EQ(::symlink((dir / "a.lock").c_str(), (dir / "link.lock").c_str()), 0);
    ASSERT_EQ(::mkdir((dir / "folder.lock").c_str(), 0777), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.lock").c_str(), 0666), 0);
    const struct {
        std::string path;
        int nError;
    } cases[] = {
        {dir / "missing/a.lock", ENOENT},
        {dir / "link.lock", ELOOP},  // a link in its place is never followed
        {dir / "folder.lock", EISDIR},
        {dir / "pipe.lock", EINVAL},  // not even waited on
    };
    for (const auto& c : cases) {
        CLockFile lock;
        EXPECT_EQ(lock.Take(c.path), CLockFile::kFailed) << c.path;
        EXPECT_EQ(lock.Error(), c.nError) << c.path;
        EXPECT_FALSE(lock.IsHeld());
    }
    EXPECT_FALSE(testsupport::Exists(dir / "a.lock"));
}

// Whoever may open the file may lock it: the mode asked for, whatever the umask; a file of
// its holder's made private before gets it once held; a refused taker changes nothing.
TEST(LockFile, TheModeIsSetWhateverTheUmaskOnceTheFileIsHeld) {
    testsupport::CTempDir dir;
    const std::string path = dir / "w.lock";
    struct stat st {};
    const mode_t old = ::umask(077);
    {
        CLockFile lock;
        ASSERT_EQ(lock.Take(path), CLockFile::kTaken);
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666u);
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        CLockFile refused;
        EXPECT_EQ(refused.Take(path), CLockFile::kHeld);
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    CLockFile again;
    EXPECT_EQ(again.Take(path), CLockFile::kTaken);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    ::umask(old);
}

// A file removed, or another in its name, is no longer the one held: taking the name again
// locks the file that stands there and lets the old one go.
TEST(LockFile, AFileRemovedOrReplacedIsNoLongerHeld) {
    testsupport::CTempDir dir;
    const std::string path = dir / "w.lock";
    CLockFile lock, other;
    ASSERT_EQ(lock.Take(path), CLockFile::kTaken);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    EXPECT_FALSE(lock.Holds(path));
    EXPECT_TRUE(lock.IsHeld());
    ASSERT_EQ(other.Take(path), CLockFile::kTaken);  // a new file by another taker
    EXPECT_EQ(lock.Take(path), CLockFile::kHeld);
    EXPECT_FALSE(lock.Holds(path));
    other.Release();
    EXPECT_EQ(lock.Take(path), CLockFile::kTaken);
    EXPECT_TRUE(lock.Holds(path));
}
