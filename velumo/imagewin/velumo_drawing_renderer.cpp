/*
 * Draws one record at a time onto the renderer's draw target. RenderOneEntity takes the target,
 * then sorts the record by its two ids: the information block goes to RenderImgInfosEntity, points
 * of application 5000 to RenderPointEntity, and what remains to the base class. The circle and arc
 * overrides pass their points through InSpace before the base class draws them. The block's
 * drawing runs in a fixed order, from selection frame and background to bar and text, because
 * later steps paint over earlier ones and use the colour set last.
 */
#include "velumo/imagewin/velumo_drawing_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "platform/fondix/std_ref.h"
#include "platform/trattex/hatch_registry.h"
#include "velumo/foundation/messages.h"
#include "velumo/imagewin/imginfos_entity.h"

namespace velumo {
namespace {

using Kartex::T_POINT2D;

// Reads up to the first zero or to the full capacity, so an array filled to its last character
// needs no terminator and is not read beyond its end.
std::u16string Field(const char16_t* text, std::size_t capacity) {
  return std::u16string(text, std::find(text, text + capacity, u'\0'));
}

std::u16string Utf16(const QString& s) {
  return s.toStdU16String();
}

void FillSolid(Dravio::ICADDrawTarget* t, Trattex::IHatchRegistry* hatches,
               const T_POINT2D (&corners)[4]) {
  std::uint32_t pattern = 0;
  // An unknown name leaves pattern 0; the fill goes ahead with it.
  if (hatches) hatches->FindPatternByName(u"SOLID", &pattern);
  t->BeginHatch(pattern, 0, 1.0, 0.0);
  for (const T_POINT2D& c : corners) t->HatchVertex(0, 0, 0, c.x, c.y);
  t->EndHatch();
}

void SetRgb(Dravio::ICADDrawTarget* t, std::uint32_t rgb) {
  Pixara::GfxColor c{};
  Pixara::GfxColor::SetRGB(&c, rgb);
  t->SetColor(&c);
}

// draw(points) with the points in space and the target taking space
// points, when it takes drawing points and can map them; else as given.
template <std::size_t N, class Draw>
int InSpace(Dravio::ICADDrawTarget* t, const std::array<T_POINT2D, N>& points, Draw&& draw) {
  int mode = 0;
  if (t->GetOption(0, &mode) != 0 || mode != 1) return draw(points);
  std::array<T_POINT2D, N> space;
  // The points are mapped before the option is touched, so a failed conversion leaves the target
  // as it was and the original points are drawn.
  for (std::size_t i = 0; i < N; ++i)
    if (t->CvtDrawing2Space(&points[i], &space[i]) != 0) return draw(points);
  if (t->SetOption(0, 0) != 0) return draw(points);
  const int rc = draw(space);
  // The test above saw the value 1, so putting back 1 restores the target for the next caller,
  // whatever draw answered.
  t->SetOption(0, 1);
  return rc;
}

}  // namespace

int IVelumoCADDrawingRendererImp::DrawCircle(Dravio::ICADDrawTarget* t, const T_POINT2D& c,
                                             const T_POINT2D& rim,
                                             const Dravio::TRenderAttribs& a) {
  return InSpace(t, std::array<T_POINT2D, 2>{c, rim}, [&](const std::array<T_POINT2D, 2>& p) {
    // The qualified call reaches the base class directly; a plain virtual call would come back
    // here without end.
    return ICADStdDrawingRendererImp::DrawCircle(t, p[0], p[1], a);
  });
}

int IVelumoCADDrawingRendererImp::DrawArc3P(Dravio::ICADDrawTarget* t,
                                            const Dravio::Arc3PDrawParams& arc) {
  return InSpace(t, std::array<T_POINT2D, 3>{arc.Pt1, arc.Pt2, arc.Pt3},
                 [&](const std::array<T_POINT2D, 3>& p) {
                   // The caller's parameters are const, so a copy carries the mapped points and
                   // keeps the other settings of the arc.
                   Dravio::Arc3PDrawParams placed = arc;
                   placed.Pt1 = p[0];
                   placed.Pt2 = p[1];
                   placed.Pt3 = p[2];
                   return ICADStdDrawingRendererImp::DrawArc3P(t, placed);
                 });
}

std::u16string IVelumoCADDrawingRendererImp::OneLine(std::u16string text) {
  // Each pass removes one break, so the loop ends. "a \nb" becomes "a b" by erasing, while
  // "a\r\nb" becomes "a", two spaces and "b": at the line feed the character before it is the
  // carriage return, not a space.
  for (;;) {
    std::size_t at = text.find(u'\n');
    if (at == std::u16string::npos) at = text.find(u'\r');
    if (at == std::u16string::npos) return text;
    // A break at the very start has nothing before it and becomes a space.
    if (at > 0 && text[at - 1] == u' ')
      text.erase(at, 1);
    else
      text[at] = u' ';
  }
}

std::u16string IVelumoCADDrawingRendererImp::DateText(const VelumoLib::VelumoImageInfo& info) {
  if (info.Day == 0xFFFF || info.Month == 0xFFFF || info.Year == 0xFFFF) return u"--/--/----";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u/%02u/%04u", unsigned(info.Day), unsigned(info.Month),
                unsigned(info.Year));
  return std::u16string(buf, buf + std::char_traits<char>::length(buf));
}

bool IVelumoCADDrawingRendererImp::DrawsOnGuiThread(const Dravio::CADEntityDataHdr& record) {
  // The same pair of ids leads RenderOneEntity to the block, so the two tests must change
  // together.
  return record.IntfID == kImgInfosEntity.Type && record.AppID == kImgInfosEntity.AppId;
}

int IVelumoCADDrawingRendererImp::RenderOneEntity(Dravio::ICADEntity* entity,
                                                  Dravio::CADEntityDataHdr* record) {
  if (!record) return 10;
  Dravio::ICADDrawTarget* raw = nullptr;
  GetDrawTarget(&raw);
  const auto target = Fondix::StdRef<Dravio::ICADDrawTarget>::Adopt(raw);
  if (!target) return 2;
  // Tested after the target, so a hidden entity answers 2, not 0, when there is no target.
  if (record->Flags & Dravio::CADEF_HIDDEN) return 0;
  if (record->IntfID == kImgInfosEntity.Type) {
    // Another application's record under this id stops here and does not reach the standard
    // renderer.
    if (record->AppID != kImgInfosEntity.AppId) return 0;
    return RenderImgInfosEntity(entity, record, target.get());
  }
  if (record->IntfID == Dravio::CAD_ENTITY_POINT && record->AppID == 5000) {
    if (!entity) return 10;
    return RenderPointEntity({entity, record, target.get()});
  }
  return ICADStdDrawingRendererImp::RenderOneEntity(entity, record);
}

int IVelumoCADDrawingRendererImp::RenderImgInfosEntity(Dravio::ICADEntity* entity,
                                                       Dravio::CADEntityDataHdr* record,
                                                       Dravio::ICADDrawTarget* t) {
  if (!t) return 10;
  if (!record || !entity) return 10;
  const auto& block = *reinterpret_cast<const WDCADEntityData_ImgInfos*>(record);
  const bool selected = (record->Flags & Dravio::CADEF_SELECTED) != 0;
  int rc = t->BeginVistraGroup(entity, selected ? Dravio::CAD_DRAW_SELECTED : 0);
  // 21 is let through like 0: the block is still drawn, and the same answer from EndVistraGroup is
  // turned into 0 at the end.
  if (rc != 0 && rc != 21) return rc;

  const T_POINT2D c0 = block.Corner[0], c1 = block.Corner[1];
  // The corners may be any opposite pair. y points up here, so top is the larger y.
  const double left = std::min(c0.x, c1.x), right = std::max(c0.x, c1.x);
  const double top = std::max(c0.y, c1.y), bottom = std::min(c0.y, c1.y);
  const double height = std::abs(top - bottom);

  if (selected) {
    SetRgb(t, 0xFFFFFF);
    t->SetLineWidth(record->LineWidth);
    const T_POINT2D frame[4] = {{c0.x, c0.y}, {c1.x, c0.y}, {c1.x, c1.y}, {c0.x, c1.y}};
    // The index wraps, so the fourth line runs from corner 3 back to corner 0 and closes the
    // frame.
    for (int i = 0; i < 4; ++i) t->Line(&frame[i], &frame[(i + 1) % 4], 1);
  }

  // The fill takes the entity's colour; bar and texts stand out on it in
  // white on black and black on anything else.
  Pixara::GfxColor resolved{};
  entity->ResolveColorValue(&resolved);
  // An indexed colour goes through the colour table; any other keeps its low 24 bits, so a value
  // in the top byte cannot spoil the test for black below.
  const std::uint32_t fill =
      resolved.IsIndex() ? Pixara::MapACADColorToRGB(resolved.Index()) : resolved.Value & 0xFFFFFF;
  const std::uint32_t ink = fill == 0 ? 0xFFFFFF : 0;
  SetRgb(t, fill);
  FillSolid(t, hatches_,
            {{left, top}, {right + 1, top}, {right + 1, bottom - 1}, {left, bottom - 1}});
  SetRgb(t, ink);

  // When the conversions write nothing, these starting values stay and unit comes out as 1.
  T_POINT2D a{0, 0}, b{1, 1};
  const T_POINT2D s0{0, 0}, s1{1, 1};
  t->CvtSpace2Drawing(&s0, &a);
  t->CvtSpace2Drawing(&s1, &b);
  // The diagonal of the space unit square, divided by the root of 2, gives one length for both
  // axes. Sides of 2 and 2 give 2; sides of 3 and 4 give 5 / 1.414, about 3.54.
  const double unit = std::hypot(a.x - b.x, a.y - b.y) / std::sqrt(2.0);

  const double mid = (top + bottom) * 0.5;
  // A block 100 high gives half = 21, so the bar reaches from mid + 21 down to mid - 22.
  const double half = std::abs(bottom - top) * 0.2 + 1.0;
  // One space unit long from the block's edge, wherever space (0, 0) lies
  // on the drawing of a georeferenced image.
  FillSolid(t, hatches_,
            {{left + 5, mid + half},
             {left + 6 + unit, mid + half},
             {left + 6 + unit, mid - half - 1},
             {left + 5, mid - half - 1}});

  const VelumoLib::VelumoImageInfo& info = block.Info;
  const std::u16string code = Field(info.Code, std::size(info.Code));
  const std::u16string subject = Field(info.Subject, std::size(info.Subject));
  const std::u16string author = Field(info.Author, std::size(info.Author));
  const std::u16string description = OneLine(Field(info.Description, std::size(info.Description)));
  const std::u16string date = DateText(info);
  const std::u16string unitName = Utf16(GetMsg(msg::m603));
  const std::u16string lead = u"= 1 " + unitName + u"   ";
  const std::u16string line =
      lead + code + u" - " + subject + u" - " + date + u" - " + author + u" - " + description;

  Dravio::GfxDrawTargetText2PFontSettings font{};
  font.Size = Dravio::kText2PFontSettingsSize;
  // Only the five letters are copied; the zero after them comes from the font being
  // value-initialised.
  std::copy_n(u"Arial", 5, font.Face);
  // The clamp keeps the conversion within 32 bits. A height of 100 gives 90.
  font.Size1 = static_cast<std::int32_t>(std::clamp(0.9 * height, -2e9, 2e9));
  font.SetUnit(1);
  font.SetBit11(true);
  // The text starts 9 to the right of the bar, which ends at left + 6 + unit.
  const double x = left + unit + 15;
  // Centres the text in the block, one unit up: height 100 and size 90 put y at bottom + 6.
  const double y = (height - font.Size1) * 0.5 + bottom + 1.0;
  T_POINT2D p1{x, y}, p2{right, y};
  T_POINT2D box[4]{};
  // A failed measurement counts as not fitting and leads to the split layout.
  const bool fits = t->GetText2PBox(&p1, &p2, line.c_str(), &font, box) == 0 && box[1].x < right;
  if (fits) {
    t->Text2P(&p1, &p2, line.c_str(), &font, 0);
  } else {
    // Too narrow for one line: the scale statement at full height, the
    // rest in two lines of half height above and below.
    t->Text2P(&p1, &p2, lead.c_str(), &font, 0);
    // The two half lines start where the scale statement ends, so the measured width must be added
    // before the size is halved.
    if (t->GetText2PBox(&p1, &p2, lead.c_str(), &font, box) == 0) p1.x += box[1].x - box[0].x;
    font.Size1 /= 2;
    const std::u16string upper = code + u" - " + subject + u" - " + date;
    const std::u16string lower = author + u" - " + description;
    p1.y = p2.y = top - font.Size1 + 1.0;
    t->Text2P(&p1, &p2, upper.c_str(), &font, 0);
    p1.y = p2.y = bottom + 2.0;
    t->Text2P(&p1, &p2, lower.c_str(), &font, 0);
  }
  rc = t->EndVistraGroup(entity);
  return rc == 21 ? 0 : rc;
}

}  // namespace velumo
