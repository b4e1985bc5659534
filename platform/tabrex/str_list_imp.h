/*
 * Implements the string list over a vector, with reference counting and the fallback for other
 * interface ids taken from the shared base.
 */
#pragma once
#include <string>
#include <vector>

#include "platform/tabrex/str_list.h"

namespace Tabrex {

class IStrListImp : public virtual IStrList, public virtual Fondix::IStdDataInterfaceImp {
 public:
  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override { return static_cast<IStrList*>(this); }

  unsigned LoadFromFile(const char16_t* path) override;
  unsigned Count() const override { return static_cast<unsigned>(lines_.size()); }
  unsigned GetAt(unsigned index, const char16_t** text) const override;
  std::u16string_view StringAt(unsigned index) const override;
  unsigned Append(std::u16string_view text) override;
  unsigned RemoveAll() override;

 private:
  // Growth may move the strings, including text stored inside short ones, so pointers from GetAt
  // lapse on a change.
  std::vector<std::u16string> lines_;
};

}  // namespace Tabrex
