// Files that are no ordinary files, two names of one file, and names of the settings file,
// found before a run uses them; a settings file among them is refused, not read without end.
#include "common/FileChecks.h"

#include "common/CodePage.h"
#include "common/IniFile.h"
#include "common/LibFile.h"
#include "tests/support/ScratchFolder.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class FileKindTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::close(::creat(Plain.c_str(), 0600)), 0);
        ASSERT_EQ(::mkdir(Sub.c_str(), 0700), 0);
        ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
        // A socket's name stands in for a device: only root may make a device file.
        SocketFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        ASSERT_LT(Socket.size(), sizeof Address.sun_path);
        Socket.copy(Address.sun_path, Socket.size());
        ASSERT_EQ(::bind(SocketFd, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    }
    void TearDown() override { ::close(SocketFd); }

    TScratchFolder Folder;
    const std::string Plain = Folder / "plain.txt";
    const std::string Sub = Folder / "folder";
    const std::string Pipe = Folder / "pipe";
    const std::string Missing = Folder / "missing.txt";
    const std::string Socket = Folder / "socket";
    int SocketFd = -1;
};

TEST_F(FileKindTest, OnlyOrdinaryFilesAndMissingOnesPass) {
    const struct {
        const char* Name;
        std::string File;
        bool PipeAllowed;
        int Error; // 0: passes
    } Cases[] = {
        {"ordinary file", Plain, false, 0}, {"missing file", Missing, false, 0},
        {"folder", Sub, false, EISDIR},     {"folder where a pipe may be", Sub, true, EISDIR},
        {"named pipe", Pipe, false, ENXIO}, {"named pipe where one may be", Pipe, true, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        try {
            RequireOrdinaryFile(C.File, C.PipeAllowed);
            EXPECT_EQ(C.Error, 0);
        } catch (const EFileError& Error) {
            EXPECT_EQ(Error.ErrorCode(), C.Error);
            EXPECT_EQ(Error.FileName(), C.File);
        }
    }
}

TEST_F(FileKindTest, TwoNamesOfOneFileAreTheSameFile) {
    const std::string Hard = Folder / "hard.txt", Soft = Folder / "soft.txt";
    ASSERT_EQ(::link(Plain.c_str(), Hard.c_str()), 0);
    ASSERT_EQ(::symlink("plain.txt", Soft.c_str()), 0);
    const struct {
        const char* Name;
        std::string Output;
        bool Same;
    } Cases[] = {
        {"the name itself", Plain, true},
        {"a hard link", Hard, true},
        {"a symbolic link", Soft, true},
        {"through a folder's dot", Folder / "folder/../plain.txt", true},
        {"another file", Sub, false},
        {"a missing file", Missing, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(SameFile(C.Output, Plain), C.Same);
        if (C.Same)
            EXPECT_THROW(RefuseSameFile(C.Output, Plain), EFileError);
        else
            EXPECT_NO_THROW(RefuseSameFile(C.Output, Plain));
    }
}

// The settings file is written at the end, also when it was not there yet: a name for the
// same place, however it is spelt, is refused before the run makes the file.
TEST_F(FileKindTest, ANameOfTheSettingsFileOrOfItsPlaceIsRefused) {
    const std::string Here = std::filesystem::current_path().string() + "/";
    const struct {
        const char* Name;
        std::string Given, Settings;
        bool Refused;
    } Cases[] = {
        {"the file itself", Plain, Plain, true},
        {"through a symbolic link to its folder", Folder / "link/plain.txt", Plain, true},
        {"a place where none is yet", Folder / "folder/../missing.txt", Missing, true},
        {"relative and absolute, none made", "no-such-file.ini", Here + "no-such-file.ini", true},
        {"another file", Plain, Missing, false},
        {"another place where none is yet", Folder / "other.txt", Missing, false},
        {"no name", "", Missing, false},
    };
    ASSERT_EQ(::symlink(Folder.Path().c_str(), (Folder / "link").c_str()), 0);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(SameFileOrPlace(C.Given, C.Settings), C.Refused);
        for (const bool Input : {true, false}) {
            try {
                RefuseSettingsFile(C.Given, C.Settings, Input);
                EXPECT_FALSE(C.Refused);
            } catch (const ESettingsFileClash& Clash) {
                EXPECT_TRUE(C.Refused);
                EXPECT_EQ(Clash.FileName(), C.Given);
                EXPECT_EQ(SjisToUtf8(Clash.what()).substr(0, 6), Input ? "入力" : "出力");
            }
        }
    }
}

// A pipe would wait for a writer, a device be read without end: both are refused before
// anything is opened.
TEST_F(FileKindTest, ASettingsFileThatIsNoOrdinaryFileIsRefused) {
    for (const std::string& Name : {Pipe, Sub}) {
        SCOPED_TRACE(Name);
        try {
            TIniFile Settings(Name);
            ADD_FAILURE() << "read";
        } catch (const EIniFileError& Error) {
            EXPECT_NE(std::string(Error.what()).find(Name), std::string::npos) << Error.what();
        }
    }
}

} // namespace
