/*
 * Supplies default search parameters, image information and tracing presets, and reads or replaces
 * single preset values. The search and preset defaults are built at the first call and shared as
 * constants, so a caller copies them to change them; image information comes back by value. GV and
 * SV both go through FindValue, which bounds the preset index and value count.
 */
#include "velumolib/project/image_records.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "platform/lintra/wide_text.h"

namespace VelumoLib {

const VelumoRctfISearchParms& DefaultRctfISearchParms() {
  // The values follow the field order of the struct, so moving a field there changes their
  // meaning. FocalSpan is FocalMax - FocalMin = 1.5 - 0.001 = 1.499; AngleStep is pi/18 and the
  // three ranges are pi/3.
  static const VelumoRctfISearchParms parms = {kSearchParmsSize,
                                               0,
                                               0.001,
                                               1.5,
                                               1.499,
                                               0.1,
                                               1e-05,
                                               1e-05,
                                               0.17453292519943295,
                                               1.0471975511965976,
                                               1.0471975511965976,
                                               1.0471975511965976,
                                               1.4,
                                               1.5};
  return parms;
}

VelumoImageInfo DefaultImageInfo() {
  VelumoImageInfo info;
  // Clears the texts and extras; the fields set below are those that do not start at zero.
  std::memset(&info, 0, sizeof info);
  info.Size = kImageInfoSize;
  info.Year = info.Month = info.Day = 0xFFFF;
  info.Hour = info.Minute = info.Second = 0xFF;
  info.FocalDistance = -1.0;
  info.ObjectDistance = -1.0;
  info.Extra1 = 1;
  return info;
}

namespace {

VelumoPyruxAcqSettings MakeDefaultPresets() {
  VelumoPyruxAcqSettings s;
  std::memset(&s, 0, sizeof s);
  s.Size = kPyruxAcqSettingsSize;
  // Must match the preset calls below, which fill indexes 0 to 4.
  s.PresetCount = 5;
  s.CurrentPreset = 1;
  using Entries = std::initializer_list<std::pair<uint32_t, double>>;
  auto preset = [&s](uint32_t index, const char16_t* name, Entries entries) {
    VelumoPyruxAcqPreset& p = s.Presets[index];
    Lintra::CopyToField(p.Name, std::size(p.Name), name);
    // Appending relies on ValueCount being zeroed above; a list may hold at most kPyruxValues
    // entries.
    for (const auto& [key, value] : entries) p.Values[p.ValueCount++] = {key, value};
  };
  // Keys 1 and 3 to 6 are absent here, so GV gives 0.0 for them and SV changes nothing.
  preset(0, u"##**MANUAL**##", {{0, 0.4}, {2, -5.0}});
  preset(1, u"##**ISOCURVES**##",
         {{0, 0.3}, {1, 20.0}, {2, -5.0}, {3, 5.0}, {4, 5.0}, {5, -5.0}, {6, -5.0}});
  preset(2, u"##**CADASTRALMAP**##",
         {{0, 0.4}, {1, 20.0}, {2, 5.0}, {3, 5.0}, {4, 5.0}, {5, 5.0}, {6, -5.0}});
  preset(3, u"##**TECHDRAWING**##",
         {{0, 0.5}, {1, 10.0}, {2, -7.0}, {3, 8.0}, {4, 8.0}, {5, 5.0}, {6, 5.0}});
  preset(4, u"##**CUSTOM**##",
         {{0, 0.5}, {1, 20.0}, {2, -5.0}, {3, 10.0}, {4, 10.0}, {5, -5.0}, {6, -5.0}});
  return s;
}

// The entry of a key among the values in use of a preset, or null. A
// preset index or value count out of range (a damaged record) finds nothing
// beyond the record.
VelumoPyruxAcqValue* FindValue(VelumoPyruxAcqSettings* s, uint32_t preset, uint32_t key) {
  if (!s || preset >= kPyruxPresets) return nullptr;
  VelumoPyruxAcqPreset& p = s->Presets[preset];
  // The count matters below the limit too: unused entries of the defaults are zeroed and would
  // match key 0.
  const uint32_t n = std::min<uint32_t>(p.ValueCount, kPyruxValues);
  for (uint32_t i = 0; i < n; ++i)
    if (p.Values[i].Key == key) return &p.Values[i];
  return nullptr;
}

}  // namespace

const VelumoPyruxAcqSettings& DefaultPyruxAcqSettings() {
  static const VelumoPyruxAcqSettings settings = MakeDefaultPresets();
  return settings;
}

double GV(const VelumoPyruxAcqSettings* settings, uint32_t preset, uint32_t key) {
  const VelumoPyruxAcqValue* v =
      FindValue(const_cast<VelumoPyruxAcqSettings*>(settings), preset, key);
  // A stored 0.0 and a missing key look the same to the caller.
  return v ? v->Value : 0.0;
}

void SV(VelumoPyruxAcqSettings* settings, uint32_t preset, uint32_t key, double value) {
  if (VelumoPyruxAcqValue* v = FindValue(settings, preset, key)) v->Value = value;
}

}  // namespace VelumoLib
