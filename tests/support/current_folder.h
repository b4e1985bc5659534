/*
 * The old path is read before the switch and restored at the end, so nested objects must end in
 * reverse order.
 */
#pragma once
// The process's current folder set for the object's life.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <filesystem>

namespace velumo::testing {

class CurrentFolder {
 public:
  explicit CurrentFolder(const std::filesystem::path& folder) : previous_(QDir::currentPath()) {
    // A failed switch marks the test failed but lets it run on.
    EXPECT_TRUE(QDir::setCurrent(QString::fromStdString(folder.string()))) << folder;
  }
  ~CurrentFolder() { QDir::setCurrent(previous_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  QString previous_;
};

}  // namespace velumo::testing
