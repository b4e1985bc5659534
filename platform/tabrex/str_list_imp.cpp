/*
 * Holds a list of UTF-16 strings, filled one by one or from a text file that is read whole,
 * decoded and cut at its line ends. Failures come back as codes, with running out of memory caught
 * here and answered as 30.
 */
#include "platform/tabrex/str_list_imp.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

#include "platform/lintra/charset.h"

namespace Tabrex {

int IStrListImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IStrList) {
    AddRef();
    *out = static_cast<IStrList*>(this);
    return Fondix::kQIOk;
  }
  return IStdDataInterfaceImp::QueryInterface(iid, out);
}

unsigned IStrListImp::LoadFromFile(const char16_t* path) {
  // Tested before the clear, so a null path leaves the list as it was.
  if (!path) return 10;
  lines_.clear();
  try {
    std::filesystem::path file{std::u16string(path)};
    std::ifstream in(file, std::ios::binary);
    if (!in) return 30;
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (error || size > kStrListMaxFileBytes) return 2;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return 2;
    // A file that grew since its size was taken is read only that far.
    std::u16string text = Lintra::DecodeText(bytes);
    std::u16string_view rest = text;
    while (!rest.empty()) {
      size_t end = rest.find_first_of(u"\r\n");
      lines_.emplace_back(rest.substr(0, end));
      if (end == std::u16string_view::npos) break;
      // CR LF counts as one end: in "a\r\nb" the end is at 1 and 2 characters are skipped. "a\n"
      // leaves nothing over and gives one line.
      size_t skip = rest.substr(end).starts_with(u"\r\n") ? 2 : 1;
      rest.remove_prefix(end + skip);
    }
    return 0;
  } catch (const std::bad_alloc&) {
    // Drops the lines already cut, so a failed load never leaves part of a file.
    lines_.clear();
    return 30;
  } catch (const std::exception&) {  // unusable path, read failure
    lines_.clear();
    return 2;
  }
}

unsigned IStrListImp::GetAt(unsigned index, const char16_t** text) const {
  if (!text) return 10;
  *text = index < lines_.size() ? lines_[index].c_str() : nullptr;
  return *text ? 0 : 10;
}

std::u16string_view IStrListImp::StringAt(unsigned index) const {
  return index < lines_.size() ? std::u16string_view(lines_[index]) : std::u16string_view();
}

unsigned IStrListImp::Append(std::u16string_view text) {
  try {
    lines_.emplace_back(text);
    return 0;
  } catch (const std::bad_alloc&) {
    return 30;
  }
}

unsigned IStrListImp::RemoveAll() {
  lines_.clear();
  return 0;
}

}  // namespace Tabrex
