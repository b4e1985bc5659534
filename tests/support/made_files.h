#pragma once
// The program's record of the files it makes, kept in a folder of the
// test's while the object lives; what a process does before it is killed;
// and files recorded as a program killed right after making them would
// have recorded them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fondix/made_files.h"
#include "support/temp_folder.h"

namespace velumo::testing {

class TMadeFilesRecords {
 public:
  TMadeFilesRecords() { Fondix::SetMadeFilesFolder(folder_.Path()); }
  ~TMadeFilesRecords() { Fondix::SetMadeFilesFolder({}); }
  TMadeFilesRecords(const TMadeFilesRecords&) = delete;
  TMadeFilesRecords& operator=(const TMadeFilesRecords&) = delete;

  const std::filesystem::path& Folder() const { return folder_.Path(); }

 private:
  TempFolder folder_{"records"};
};

// What a child process does before it is killed (SIGKILL, no clean-up):
// `body` answers a text for the parent. A body the system ends itself
// (SIGXFSZ past a file size limit) answers nothing.
inline std::string InAKilledProcess(const std::function<std::string()>& body) {
  int report[2];
  if (::pipe(report) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    const std::string text = body();
    (void)!::write(report[1], text.data(), text.size());
    ::close(report[1]);
    ::kill(::getpid(), SIGKILL);
    ::_exit(0);
  }
  ::close(report[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  return text;
}

// The files as they are now, recorded by a process then killed (SIGKILL,
// no clean-up).
inline void MadeByAKilledProgram(Fondix::TMadeKind kind,
                                 const std::vector<std::filesystem::path>& files,
                                 const std::filesystem::path& workFile = {}) {
  InAKilledProcess([&] {
    for (const std::filesystem::path& file : files) Fondix::RecordMadeFile(kind, file, workFile);
    return std::string();
  });
}

}  // namespace velumo::testing
