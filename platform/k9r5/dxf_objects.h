#pragma once
// The objects section as dxflib writes it, held back so that each object
// goes out with its owner, the dictionary that lists it: dxflib writes no
// owners there, and strict readers repair that on load.
#include <dxflib/dl_writer_ascii.h>

#include <string>
#include <vector>

#include "platform/k9r5/dxf_sink.h"

namespace K9R5 {

class TDxfObjects : public DL_WriterA {
 public:
  // Handles go on from the sink's next one.
  explicit TDxfObjects(const TDxfSink& sink);
  TDxfObjects(const TDxfObjects&) = delete;
  TDxfObjects& operator=(const TDxfObjects&) = delete;

  void dxfReal(int gc, double value) const override;
  void dxfInt(int gc, int value) const override;
  void dxfHex(int gc, int value) const override;
  void dxfString(int gc, const char* value) const override;
  void dxfString(int gc, const std::string& value) const override;

  // A new handle, not written.
  int NewHandle() { return static_cast<int>(m_handle++); }
  // An entry added to the root dictionary, the first one written.
  void AddRootEntry(const std::string& name, int handle);

  // Writes everything held, each object's owner after its handle, and
  // hands the next free handle back to the sink.
  void WriteTo(TDxfSink& sink) const;

 private:
  enum class TKind { Real, Int, Hex, String };
  struct TGroup {
    int code;
    TKind kind;
    double real = 0;
    int number = 0;
    std::string text;
  };
  void Put(const TGroup& g, TDxfSink& sink) const;

  mutable std::vector<TGroup> groups_;
  std::vector<std::pair<std::string, int>> rootEntries_;
};

}  // namespace K9R5
