#pragma once
// The text: a string drawn between two points with a font description. Its
// direction is that of the line through its points; the font's size and
// style bits carry height and alignment, which the draw target interprets.
#include "dravio/model/fixed_point_entity.h"
#include "platform/pixara/text_font_settings.h"

namespace Dravio {

// The font record of texts, shared with the project model.
using Pixara::GfxDrawTargetText2PFontSettings;
using Pixara::kText2PFontSettingsSize;

inline constexpr size_t CAD_TEXT_FACE_LEN = 256;
// Style bits the text keeps of the font record's style word.
inline constexpr uint32_t CAD_TEXT_STYLE_MASK = 0xFFF;

// A text record's font face: one shared copy per distinct face instead of
// its 512 bytes in every record. A zeroed field reads as no face.
struct CADTextFace {
  char16_t Name[CAD_TEXT_FACE_LEN];
};
struct CADTextFaceRef {
  const CADTextFace* Shared;  // null: no face

  const char16_t* Get() const;  // CAD_TEXT_FACE_LEN characters
  void Set(const char16_t (&face)[CAD_TEXT_FACE_LEN]);
};

struct CADEntityData_Text : CADEntityDataHdr {
  CADEntityVertex Pt[2];
  std::u16string* Text;  // owned by the record; null when there is none
  CADTextFaceRef Face;
  int32_t Size1;
  int32_t Size2;
  uint32_t Style;
};

// Same layout as the draw target's font record.
using CADEntityTextFontSettings = GfxDrawTargetText2PFontSettings;

class ICADEntityText : public virtual ICADEntity {
 public:
  // Copies at most capacity - 1 characters and a terminating zero into dst
  // (when given, capacity above 0); length (when given) gets the text's
  // whole length. 10 when both are null or dst comes with no room.
  virtual int GetText(char16_t* dst, unsigned capacity, unsigned* length) = 0;
  virtual int SetText(const char16_t* text) = 0;
  virtual int GetFontSettings(CADEntityTextFontSettings* s) = 0;
  virtual int SetFontSettings(const CADEntityTextFontSettings* s) = 0;
};

class ICADEntityTextImp : public CFixedPointEntity<CADEntityData_Text, 2>,
                          public virtual ICADEntityText {
 public:
  ICADEntityTextImp(ICADDrawing* drawing, CADEntityData_Text* record)
      : CFixedPointEntity(drawing, record) {}

  IStdInterface* CastToTopInterface() override { return static_cast<ICADEntityText*>(this); }
  ICADEntity* CastToRealEntity() override { return static_cast<ICADEntityText*>(this); }

  int GetNumHandles(unsigned* out) override;
  int GetHandleInfo(unsigned index, CADEntityHandleInfo* info) override;
  int HandleMoved(const CADEntityHandleInfo* info) override;
  int CalcBBox() override { return CalcPointsBBox(); }
  int ApplyOffset(const T_POINT2D* a, const T_POINT2D* b, int bySide) override;
  // A text is no hatch boundary.
  int AddBoundaryToHatch(ICADEntityHatch*) override { return 1; }

  int GetText(char16_t* dst, unsigned capacity, unsigned* length) override;
  int SetText(const char16_t* text) override;
  int GetFontSettings(CADEntityTextFontSettings* s) override;
  int SetFontSettings(const CADEntityTextFontSettings* s) override;
};

// Record defaults, copy and release for the creator.
void InitTextPayload(CADEntityDataHdr* hdr);
int CloneTextPayload(const CADEntityDataHdr* src, CADEntityDataHdr* dst);
void FreeTextPayload(CADEntityDataHdr* hdr);

// Fills the draw target's font record from a text record (unchanged) and
// answers its string (an empty one when it has none).
const char16_t* TextFontForDrawing(const CADEntityDataHdr* text,
                                   GfxDrawTargetText2PFontSettings* font);

}  // namespace Dravio
