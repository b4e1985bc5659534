#pragma once
// Records that windows, the tool manager and the tools exchange.
//
// Pointer-free records (tool point, mouse and key requests, reset record,
// view query) keep their byte layout exactly: packed, little-endian.
// Notifications and draw requests carry pointers (the input request, a
// point list, a text), which are 8 bytes here: their bytes keep the
// documented offsets of every non-pointer field, and the pointer-valued
// fields live beside the bytes as typed members. They never go to a file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Tabrex {
class IPtrList;
}

namespace Utensa {

// Result codes of the layer.
inline constexpr int kOk = 0;
inline constexpr int kNo = 1;
inline constexpr int kWrongState = 2;
inline constexpr int kBadArgument = 10;
inline constexpr int kNotImplemented = 21;

#pragma pack(push, 1)

// Flags at byte 64 of a tool point.
inline constexpr std::uint8_t kPointSnapped = 0x01;  // a snap friend moved the point
inline constexpr std::uint8_t kPointTyped = 0x02;    // the point was typed, not pointed
inline constexpr std::uint8_t kPointOwnZ = 0x04;     // its Z was typed with it (x,y,z)

// The tool point record: every point a window gives a tool and every point
// a tool reports.
struct ToolPoint {
  std::int32_t DeviceX;  // canvas pixels; -1 unset
  std::int32_t DeviceY;
  double DrawingX;  // the image's own coordinates, y up
  double DrawingY;
  double SpaceX;  // drawing point through the roto-translation
  double SpaceY;
  double SpaceZ;
  std::uint32_t SnapMode;  // snap mode code of the hit that moved the point; 0 none
  std::uint32_t Reserved52;
  std::uint64_t SnapEntity;  // id of the snapped entity; 0 none
  std::uint8_t Flags;        // kPoint... bits
  std::uint8_t Reserved65[3];
  std::uint8_t VertexType;  // complex polylines: 0 vertex, 1 arc middle, 2 arc end
  std::uint8_t Reserved69[27];
};
static_assert(sizeof(ToolPoint) == 96);
static_assert(offsetof(ToolPoint, DrawingX) == 8);
static_assert(offsetof(ToolPoint, SpaceX) == 24);
static_assert(offsetof(ToolPoint, SpaceZ) == 40);
static_assert(offsetof(ToolPoint, SnapMode) == 48);
static_assert(offsetof(ToolPoint, SnapEntity) == 56);
static_assert(offsetof(ToolPoint, Flags) == 64);
static_assert(offsetof(ToolPoint, VertexType) == 68);

// Device -1, the five reals 0, flag bits 0 and 1 cleared, bytes 68-95 zero;
// bytes 48-63 and 65-67 are left as they are.
void InitVertexRecord(ToolPoint& point);

// Request kinds.
inline constexpr std::uint32_t kRequestPress = 0;
inline constexpr std::uint32_t kRequestMove = 1;
inline constexpr std::uint32_t kRequestRelease = 2;
// Real mouse event (byte 111 = 1): a double click; simulated (0): a typed point.
inline constexpr std::uint32_t kRequestClick = 3;
inline constexpr std::uint32_t kRequestKey = 4;

// Mouse buttons of a request.
inline constexpr std::uint32_t kButtonLeft = 1;
inline constexpr std::uint32_t kButtonMiddle = 2;
inline constexpr std::uint32_t kButtonRight = 3;

// The head every request starts with.
struct ToolRequestHeader {
  std::uint32_t Size;
  std::uint32_t Kind;
};
static_assert(sizeof(ToolRequestHeader) == 8);

// Mouse request, kinds 0 to 3.
struct MouseToolRequest {
  std::uint32_t Size;  // 112
  std::uint32_t Kind;
  ToolPoint Point;  // the cursor
  std::uint32_t Buttons;
  std::uint8_t Shift;
  std::uint8_t Alt;
  std::uint8_t Ctrl;
  std::uint8_t RealEvent;  // 1 from the window's mouse handlers, 0 simulated

  ToolRequestHeader* Header() { return reinterpret_cast<ToolRequestHeader*>(this); }
  const ToolRequestHeader* Header() const {
    return reinterpret_cast<const ToolRequestHeader*>(this);
  }
};
static_assert(sizeof(MouseToolRequest) == 112);
static_assert(offsetof(MouseToolRequest, Point) == 8);
static_assert(offsetof(MouseToolRequest, Buttons) == 104);
static_assert(offsetof(MouseToolRequest, Shift) == 108);
static_assert(offsetof(MouseToolRequest, RealEvent) == 111);

// Size 112, kind 3 (a click), the point initialised, everything from 104 on zero.
void InitMouseToolRequest(MouseToolRequest& request);
inline void ToolRequest112_Init(MouseToolRequest& request) {
  InitMouseToolRequest(request);
}

// Key request, kind 4. The key code is a Qt::Key value.
struct KeyToolRequest {
  std::uint32_t Size;  // 28
  std::uint32_t Kind;  // 4
  std::uint32_t KeyCode;
  std::uint16_t Zero;
  std::uint8_t Unset[2];
  std::uint32_t Shift;
  std::uint32_t Alt;
  std::uint32_t Ctrl;

  ToolRequestHeader* Header() { return reinterpret_cast<ToolRequestHeader*>(this); }
  const ToolRequestHeader* Header() const {
    return reinterpret_cast<const ToolRequestHeader*>(this);
  }
};
static_assert(sizeof(KeyToolRequest) == 28);
static_assert(offsetof(KeyToolRequest, KeyCode) == 8);
static_assert(offsetof(KeyToolRequest, Shift) == 16);
static_assert(offsetof(KeyToolRequest, Ctrl) == 24);

// Size 28, kind 4, the key code and modifiers, everything else zero.
KeyToolRequest MakeKeyToolRequest(std::uint32_t keyCode, bool shift, bool alt, bool ctrl);
// The same with the 16-bit word at 12 and Shift, Alt and Ctrl 0 (the caller sets them).
void ToolRequest_Init(KeyToolRequest& request, std::uint32_t keyCode, std::uint16_t second);
inline void ToolRequestHdr_Init(ToolRequestHeader& header, std::uint32_t size, std::uint32_t kind) {
  header.Size = size;
  header.Kind = kind;
}

// Reset record passed to the owner's OnToolReset.
inline constexpr std::uint32_t kResetClearReadout = 0;  // clear the live read-out
inline constexpr std::uint32_t kResetPlain = 1;
struct ToolResetRecord {
  std::uint32_t Size;  // 16
  std::uint32_t Code;
  std::uint8_t Reserved[8];
};
static_assert(sizeof(ToolResetRecord) == 16);

// View query, kind 0: the owner fills the pick apertures in drawing units.
inline constexpr std::uint32_t kViewQueryTolerance = 0;
struct ToolViewQuery {
  std::uint32_t Size;  // 32
  std::uint32_t Kind;
  double ToleranceX;
  double ToleranceY;
  double Third;
};
static_assert(sizeof(ToolViewQuery) == 32);
static_assert(offsetof(ToolViewQuery, ToleranceX) == 8);

#pragma pack(pop)

// Bytes laid out at the documented offsets: size at 0, code at 4. Reads
// past the record's size give zero; writes past the capacity are refused
// and writes past the size grow it.
template <std::size_t N>
struct OffsetRecord {
  static constexpr std::size_t kCapacity = N;
  alignas(8) std::array<std::uint8_t, N> Bytes{};

  std::uint32_t Size() const { return Read<std::uint32_t>(0); }
  std::uint32_t Code() const { return Read<std::uint32_t>(4); }
  void SetCode(std::uint32_t code) { Write<std::uint32_t>(4, code); }
  void SetSize(std::uint32_t size) {
    const std::uint32_t clamped = size < N ? size : static_cast<std::uint32_t>(N);
    std::memcpy(Bytes.data(), &clamped, 4);
  }

  template <class T>
  T Read(std::size_t offset) const {
    static_assert(std::is_trivially_copyable_v<T>);
    T value{};
    std::uint32_t size;
    std::memcpy(&size, Bytes.data(), 4);
    if (offset + sizeof(T) <= N && (offset < 8 || offset + sizeof(T) <= size))
      std::memcpy(&value, Bytes.data() + offset, sizeof(T));
    return value;
  }
  template <class T>
  bool Write(std::size_t offset, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (offset + sizeof(T) > N) return false;
    std::memcpy(Bytes.data() + offset, &value, sizeof(T));
    if (offset + sizeof(T) > Size()) SetSize(static_cast<std::uint32_t>(offset + sizeof(T)));
    return true;
  }
  ToolPoint PointAt(std::size_t offset) const { return Read<ToolPoint>(offset); }
  bool SetPointAt(std::size_t offset, const ToolPoint& point) { return Write(offset, point); }
};

// Notification codes.
inline constexpr std::uint32_t kNotifyStep = 2;
inline constexpr std::uint32_t kNotifyFinished = 3;
inline constexpr std::uint32_t kNotifyProgress = 4;       // pointer-driven
inline constexpr std::uint32_t kNotifyProgressOther = 5;  // anything else
inline constexpr std::uint32_t kNotifyDone = 6;           // the tool ended itself

// Notification: size at 0 (at least 12), code at 4, payload from 12 (points
// at 12, 108, 204, 300; zoom points at 16 and 112; the text layout up to 964).
// Bytes 8 to 11 stand for the request pointer, which is the Request member.
struct ToolNotification : OffsetRecord<968> {
  static constexpr std::size_t kPayload = 12;
  const ToolRequestHeader* Request = nullptr;  // codes 2 to 5: the input that caused it
  const Tabrex::IPtrList* List = nullptr;      // list tools: the figure's tool points (layout 12)
  const char16_t* Text = nullptr;              // text tool: the text (layout 416), may be null

  ToolNotification() { SetSize(kPayload); }
  explicit ToolNotification(std::uint32_t code, const ToolRequestHeader* request = nullptr)
      : Request(request) {
    SetSize(kPayload);
    SetCode(code);
  }
  const MouseToolRequest* MouseRequest() const {
    return Request && Request->Kind <= kRequestClick && Request->Size >= sizeof(MouseToolRequest)
               ? reinterpret_cast<const MouseToolRequest*>(Request)
               : nullptr;
  }
};

// Draw request stages, set by the manager in the code word.
inline constexpr std::uint32_t kStageErase = 3;
inline constexpr std::uint32_t kStageDraw = 4;

// Draw request kinds (the painter selector at 8).
inline constexpr std::uint32_t kDrawNone = 0;
inline constexpr std::uint32_t kDrawSelRect = 5;
inline constexpr std::uint32_t kDrawLine = 10;
inline constexpr std::uint32_t kDrawRect = 20;
inline constexpr std::uint32_t kDrawColorRect = 21;
inline constexpr std::uint32_t kDrawCircleCR = 30;
inline constexpr std::uint32_t kDrawCircle3P = 31;
inline constexpr std::uint32_t kDrawArc3P = 40;
inline constexpr std::uint32_t kDrawText = 50;
inline constexpr std::uint32_t kDrawPan = 90;
inline constexpr std::uint32_t kDrawXform2P = 120;
inline constexpr std::uint32_t kDrawRotate = 121;
inline constexpr std::uint32_t kDrawScale = 122;
inline constexpr std::uint32_t kDrawXform4P = 123;
inline constexpr std::uint32_t kDrawNothing = 200;
inline constexpr std::uint32_t kDrawGrip = 300;
inline constexpr std::uint32_t kDrawSpline = 400;
inline constexpr std::uint32_t kDrawXLine = 500;

// Bit 0 of a draw request's flags word: paint.
inline constexpr std::uint32_t kDrawFlagPaint = 0x1;
inline constexpr std::uint32_t kDrawFlagVariant = 0x2;

// Draw request: size at 0 (at least 12), stage at 4 (the manager's), kind at
// 8, payload from 12 (points at 12, 108, 204, 300; flags word per kind).
struct ToolDrawRequest : OffsetRecord<768> {
  static constexpr std::size_t kPayload = 12;
  const Tabrex::IPtrList* List = nullptr;  // spline: the fixed points (layout 12)
  const char16_t* Text = nullptr;          // text: the text (layout 204), may be null

  ToolDrawRequest() { SetSize(kPayload); }
  explicit ToolDrawRequest(std::uint32_t kind) {
    SetSize(kPayload);
    SetKind(kind);
  }
  std::uint32_t Stage() const { return Code(); }
  std::uint32_t Kind() const { return Read<std::uint32_t>(8); }
  void SetKind(std::uint32_t kind) { Write<std::uint32_t>(8, kind); }
};

}  // namespace Utensa
