#pragma once
// The library's save and read of a work file give no sign until they end:
// for a large project a bar with the work's text shows before they start.
// No Cancel: the work file is replaced only by a complete new one, and a
// read cannot stop half way.
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "velumo/foundation/long_work_progress.h"

class QWidget;

namespace VelumoLib {
class IVelumoProject;
}

namespace velumo {

class TSilentFileWork {
 public:
  // How large a project is when its save or read is expected to outlast
  // the bar's delay: vectors saved, bytes read.
  struct TLarge {
    std::uint64_t vectors = 200'000;
    std::uint64_t bytes = std::uint64_t{160} << 20;
  };
  // Sets the sizes and answers the previous ones.
  static TLarge SetLarge(TLarge large);

  // Before the save of the project.
  static TSilentFileWork Save(QWidget* owner, VelumoLib::IVelumoProject* project);
  // Before the read of the work file.
  static TSilentFileWork Open(QWidget* owner, const std::filesystem::path& file);

 private:
  TSilentFileWork(QWidget* owner, const QString& text, bool large);

  std::optional<TLongWorkProgress> progress_;
};

// The vectors of every computed image of the project.
std::uint64_t ProjectVectorCount(VelumoLib::IVelumoProject* project);

}  // namespace velumo
