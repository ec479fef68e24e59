// The caller-ID file on disk: written whole or not at all.
#include <windows.h>

#include <gtest/gtest.h>

#include "caller_file_win.h"
#include "dde_support.h"
#include "launcher_win.h"
#include "win/wide.h"

namespace {

using namespace ddetest;
using dorvane::win::CallerFileSystemWin;
using dorvane::win::Narrow;

// Takes over the handle it is given: handles belong to the process, so this thread can close one
// that another opened. The starter must not close it again.
DWORD WINAPI CloseAfterAMoment(void* handle) {
  Sleep(150);
  CloseHandle(static_cast<HANDLE>(handle));
  return 0;
}

class CallerFileWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = FreshFolder(L"dvcallerfile");
    path_ = folder_ + L"caller.txt";
  }
  // Adds one for each entry that is not a directory, which leaves out "." and "..". After a write,
  // 1 means that only caller.txt is there.
  int FilesInFolder() {
    int n = 0;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder_ + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do n += !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    while (FindNextFileW(find, &found));
    FindClose(find);
    return n;
  }
  std::wstring folder_;
  std::wstring path_;
  CallerFileSystemWin files_;
};

TEST_F(CallerFileWinTest, WritesAndReplacesTheWholeFile) {
  ASSERT_TRUE(files_.WriteWholeFile(Narrow(path_), "Tel:071112345\r\n"));
  EXPECT_EQ(ReadFileText(path_), "Tel:071112345\r\n");
  // The second text is shorter, 6 bytes after 15, so writing over the old one without cutting it
  // off would leave a tail.
  ASSERT_TRUE(files_.WriteWholeFile(Narrow(path_), "Tel:\r\n"));
  EXPECT_EQ(ReadFileText(path_), "Tel:\r\n");
  EXPECT_EQ(FilesInFolder(), 1);  // no temporary file left behind
}

TEST_F(CallerFileWinTest, ALockedFileKeepsItsLine) {
  ASSERT_TRUE(files_.WriteWholeFile(Narrow(path_), "4711\r\n"));
  // A share mode of 0 refuses every other open of the file while this handle lives.
  HANDLE lock = CreateFileW(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(files_.WriteWholeFile(Narrow(path_), "0815\r\n"));
  // Must come before the read below, which would otherwise be locked out too and return an empty
  // text.
  CloseHandle(lock);
  EXPECT_EQ(ReadFileText(path_), "4711\r\n");
  EXPECT_EQ(FilesInFolder(), 1);
}

TEST_F(CallerFileWinTest, AReaderHoldingTheFileForAMomentDoesNotMakeTheWriteFail) {
  ASSERT_TRUE(files_.WriteWholeFile(Narrow(path_), "Tel:4711\r\n"));
  // A polite watcher: shares everything, holds the file open briefly.
  HANDLE reader = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  HANDLE closer = CreateThread(nullptr, 0, CloseAfterAMoment, reader, 0, nullptr);
  ASSERT_NE(closer, nullptr);
  // Starts while the reader most likely still has the file open; the write has to succeed either
  // way.
  EXPECT_TRUE(files_.WriteWholeFile(Narrow(path_), "Tel:\r\n"));
  // The thread must be finished before the test ends, or its handle could outlive the check and
  // disturb the next FreshFolder.
  WaitForSingleObject(closer, INFINITE);
  CloseHandle(closer);
  EXPECT_EQ(ReadFileText(path_), "Tel:\r\n");
  EXPECT_EQ(FilesInFolder(), 1);
}

TEST_F(CallerFileWinTest, AMissingFolderIsAnError) {
  EXPECT_FALSE(files_.WriteWholeFile(Narrow(folder_) + "nofolder\\caller.txt", "4711\r\n"));
}

TEST(ShellLauncherTest, ReportsTheShellResult) {
  dorvane::win::ShellLauncher launcher;
  // Follows the ShellExecute convention: results above 32 mean success, those up to 32 an error.
  EXPECT_LE(launcher.RunProgram("dv-no-such-program.exe", "4711", ""), 32);
  // ddepeer.exe with a verb it does not know ends at once.
  EXPECT_GT(launcher.RunProgram("ddepeer.exe", "nothing to do", Narrow(BinFolder())), 32);
}

}  // namespace
