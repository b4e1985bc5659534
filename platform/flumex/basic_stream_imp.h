#pragma once
// Typed reading and writing in terms of a stream's own byte operations.
#include "platform/flumex/streams.h"

namespace Flumex {

class FlxBasicIStreamImp : public virtual IFlxBasicIStream,
                           public virtual Fondix::IStdInterfaceImp {
 public:
  using IFlxBasicIStream::ReadString;
  int ReadBool(bool* value) override;
  int ReadInt(uint32_t* value) override;
  int ReadSignedInt(int32_t* value) override;
  int ReadDouble(double* value) override;
  int ReadString(char16_t* buffer, uint32_t* length) override;
  int ReadBuffer(void* buffer, size_t count) override;

 protected:
  // kFlxFailed unless exactly count bytes were read.
  int ReadExact(void* buffer, size_t count);
  // Bytes between the position and the end.
  int Remaining(uint64_t* left);
  // A string length read by the first of the two ReadString calls.
  void ForgetPendingString() { hasPendingLength_ = false; }

 private:
  bool hasPendingLength_ = false;
  uint32_t pendingLength_ = 0;
};

class FlxBasicOStreamImp : public virtual IFlxBasicOStream,
                           public virtual Fondix::IStdInterfaceImp {
 public:
  using IFlxBasicOStream::WriteString;
  int WriteBool(bool value) override;
  int WriteInt(uint32_t value) override;
  int WriteSignedInt(int32_t value) override;
  int WriteDouble(double value) override;
  int WriteString(const char16_t* text) override;
  int WriteBuffer(const void* buffer, size_t count) override;
};

// Adds a reference and answers p for QueryInterface.
int HandInterface(void* p, Fondix::IStdInterface* self, void** out);
// Answers the interfaces of an input or output basic stream for QueryInterface.
int QueryInputStream(IFlxBasicIStream* self, const Fondix::Guid& iid, void** out);
int QueryOutputStream(IFlxBasicOStream* self, const Fondix::Guid& iid, void** out);

}  // namespace Flumex
