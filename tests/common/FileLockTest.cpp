// The advisory lock beside a file: one holder at a time, the holder named to whoever waits,
// the lock file gone with its holder.
#include "common/FileLock.h"

#include "common/LibFile.h"
#include "tests/support/ScratchFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class FileLockTest : public ::testing::Test {
protected:
    TScratchFolder Folder;
    const std::string File = Folder / "DbCache.xdb";
    const std::string ThisProgram =
        std::string(program_invocation_short_name) + " (PID " + std::to_string(::getpid()) + ")";
};

// flock locks belong to open files, so a second lock taken in this process contends with
// the first as another process's would.
TEST_F(FileLockTest, ASecondHolderWaitsAndIsToldWhoHoldsTheLock) {
    TFileLock First(File, {});
    ASSERT_TRUE(First.Held());
    EXPECT_TRUE(FileExists(File + ".lock"));
    try {
        TFileLock Second(File, {}); // no time to wait: refused at once
        ADD_FAILURE() << "locked twice";
    } catch (const ELockBusy& Busy) {
        EXPECT_EQ(Busy.Holder(), ThisProgram);
        EXPECT_NE(std::string(Busy.what()).find(ThisProgram), std::string::npos) << Busy.what();
        EXPECT_NE(std::string(Busy.what()).find(File), std::string::npos) << Busy.what();
    }

    // The first holder lets go while the second waits, so the wait ends by the release and
    // never by the clock.
    int Waits = 0;
    std::string SeenHolder;
    bool LockFileGone = false;
    const TLockWait Wait{30s, [&](const std::string& Holder) {
                             ++Waits;
                             SeenHolder = Holder;
                             First.Release();
                             LockFileGone = !FileExists(File + ".lock");
                         }};
    TFileLock Second(File, Wait);
    EXPECT_TRUE(Second.Held());
    EXPECT_GE(Waits, 1);
    EXPECT_EQ(SeenHolder, ThisProgram);
    EXPECT_TRUE(LockFileGone);
    EXPECT_TRUE(FileExists(File + ".lock"));
}

TEST_F(FileLockTest, AWaitEndsWhenTheWaitingSideGivesUp) {
    TFileLock First(File, {});
    struct TStopped {};
    EXPECT_THROW(TFileLock(File, TLockWait{10s, [](const std::string&) { throw TStopped(); }}),
                 TStopped);
}

TEST_F(FileLockTest, AMovedLockTravelsWithItsOwner) {
    TFileLock Moved;
    EXPECT_FALSE(Moved.Held());
    {
        TFileLock Inner(File, {});
        Moved = std::move(Inner);
    }
    EXPECT_TRUE(Moved.Held());
    EXPECT_THROW(TFileLock(File, {}), ELockBusy);
}

TEST_F(FileLockTest, ALinkedFileIsLockedWhereTheLinkLeads) {
    ASSERT_EQ(::close(::creat(File.c_str(), 0600)), 0);
    const std::string Link = Folder / "link.xdb";
    ASSERT_EQ(::symlink(File.c_str(), Link.c_str()), 0);
    TFileLock Held(Link, {});
    EXPECT_EQ(TFileLock::LockFileName(Link), TFileLock::LockFileName(File));
    EXPECT_THROW(TFileLock(File, {}), ELockBusy);
}

TEST_F(FileLockTest, AFolderWithoutWriteAccessIsUsedWithoutALock) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes anywhere";
    ASSERT_EQ(::chmod(Folder.Name().c_str(), 0500), 0);
    TFileLock Lock(File, {});
    EXPECT_FALSE(Lock.Held());
    ::chmod(Folder.Name().c_str(), 0700);
}

} // namespace
