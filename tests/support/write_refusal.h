#pragma once
// The ways a test makes the system refuse a file the program writes: a
// folder that takes no new files, for a user without the root's rights,
// files held to a size every picture exceeds (the nearest a test comes to a
// full disk), and a folder on a file system mounted read-only. And the line
// that tells the user the cause of each.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include "support/file_rights.h"
#include "velumo/foundation/messages.h"

namespace velumo::testing {

enum class TRefusal { kReadOnlyFolder, kFileTooLarge, kReadOnlyFileSystem };

inline const char* NameOf(TRefusal refusal) {
  switch (refusal) {
    case TRefusal::kReadOnlyFolder:
      return "read-only folder";
    case TRefusal::kFileTooLarge:
      return "file too large";
    case TRefusal::kReadOnlyFileSystem:
      return "read-only file system";
  }
  return "";
}

// The refusal holds from construction to destruction.
class TWriteRefused {
 public:
  TWriteRefused(TRefusal refusal, std::filesystem::path folder)
      : refusal_(refusal), folder_(std::move(folder)) {
    if (refusal_ == TRefusal::kReadOnlyFolder) {
      std::filesystem::permissions(
          folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      user_.emplace();
    } else if (refusal_ == TRefusal::kFileTooLarge) {
      limit_.emplace(256);
    } else {
      mount_.emplace(folder_);
    }
  }
  ~TWriteRefused() {
    user_.reset();
    limit_.reset();
    mount_.reset();
    if (refusal_ == TRefusal::kReadOnlyFolder)
      std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
  }
  TWriteRefused(const TWriteRefused&) = delete;
  TWriteRefused& operator=(const TWriteRefused&) = delete;

 private:
  TRefusal refusal_;
  std::filesystem::path folder_;
  std::optional<TUserFileRights> user_;
  std::optional<TFileSizeLimit> limit_;
  std::optional<TReadOnlyMount> mount_;
};

// The line of the cause: the folder named as not writable or as on a file
// system mounted read-only, or the file, a name in the folder starting with
// `stem`, with the system's reason.
inline void ExpectCauseLine(const QString& line, TRefusal refusal,
                            const std::filesystem::path& folder, const std::string& stem) {
  const QString where = QString::fromStdString(folder.string());
  if (refusal == TRefusal::kReadOnlyFolder) {
    EXPECT_EQ(line, FormatMsg(msg::m6158, Text(where)));
    return;
  }
  if (refusal == TRefusal::kReadOnlyFileSystem) {
    EXPECT_EQ(line, FormatMsg(msg::m6153, Text(where)));
    return;
  }
  const QString reason =
      QString::fromStdString(std::make_error_code(std::errc::file_too_large).message());
  const QStringList around =
      FormatMsg(msg::m6156, Text(QStringLiteral("\x01")), Text(reason)).split(QChar(1));
  ASSERT_EQ(around.size(), 2);
  EXPECT_TRUE(line.startsWith(around[0] + where + '/' + QString::fromStdString(stem)))
      << line.toStdString();
  EXPECT_TRUE(line.endsWith(around[1])) << line.toStdString();
}

// A computed image that did not join the project: its heading, the line of
// the cause, then the code for support.
inline void ExpectNotAddedText(const QString& text, const QString& heading, TRefusal refusal,
                               const std::filesystem::path& folder, const std::string& stem) {
  const QStringList lines = text.split('\n');
  ASSERT_EQ(lines.size(), 3) << text.toStdString();
  EXPECT_EQ(lines[0], heading);
  ExpectCauseLine(lines[1], refusal, folder, stem);
  const QString code = QRegularExpression::escape(FormatMsg(msg::m4407, 12345))
                           .replace(QStringLiteral("12345"), QStringLiteral("\\d+"));
  EXPECT_TRUE(QRegularExpression('^' + code + '$').match(lines[2]).hasMatch())
      << lines[2].toStdString();
}

// The names of the folder's files.
inline std::set<std::filesystem::path> FolderEntries(const std::filesystem::path& folder) {
  std::set<std::filesystem::path> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.insert(e.path().filename());
  return names;
}

}  // namespace velumo::testing
