#pragma once
// The DXF writer's output: dxflib's group writer with the file handling
// replaced by a buffered descriptor that keeps the first error, so a full
// disk or a size limit is seen and reported instead of lost in a stream.
#include <dxflib/dl_writer_ascii.h>

#include <string>
#include <string_view>

namespace K9R5 {

class TDxfSink : public DL_WriterA {
 public:
  // Takes the descriptor; it is closed by Finish or the destructor.
  TDxfSink(int fd, DL_Codes::version version);
  ~TDxfSink() override;
  TDxfSink(const TDxfSink&) = delete;
  TDxfSink& operator=(const TDxfSink&) = delete;

  void dxfReal(int gc, double value) const override;
  void dxfInt(int gc, int value) const override;
  void dxfHex(int gc, int value) const override;
  void dxfString(int gc, const char* value) const override;
  void dxfString(int gc, const std::string& value) const override;

  // Writes what is buffered, flushes it to the disk and closes the file;
  // 0, or the first error number met since the start.
  int Finish();
  int Error() const { return error_; }

  // R12: dxflib writes an entity's line type only when it is BYLAYER. The
  // type set here (empty: none) follows the layer of each entity begun
  // from now on, vertices and sequence ends apart.
  void SetEntityLineType(std::string name) { lineType_ = std::move(name); }
  // Heights of the entities begun from now on, vertices and sequence ends
  // apart: `thickness` as group 39 of every entity that has one; `elevation`
  // as group 38 of a light polyline and as the Z of the point of a polyline
  // header or a hatch. Groups of value 0 are left out.
  void SetEntityHeights(double elevation, double thickness) {
    elevation_ = elevation;
    thickness_ = thickness;
  }
  double Thickness() const { return thickness_; }
  // The handle the next record gets, for records written elsewhere.
  void SetNextHandle(unsigned long handle) { m_handle = handle; }

 private:
  void GroupCode(int gc) const;
  void Value(int gc, std::string_view value) const;
  void Drain() const;
  void BeginEntity(std::string_view type) const;
  void WriteHeights() const;

  int fd_;
  mutable std::string buffer_;
  mutable int error_ = 0;
  std::string lineType_;
  mutable bool entityBegun_ = false;
  double elevation_ = 0.0, thickness_ = 0.0;
  // The entity being written: its type and whether its heights are written.
  mutable std::string entity_;
  mutable bool heightsDone_ = true, elevationDone_ = true;
};

}  // namespace K9R5
