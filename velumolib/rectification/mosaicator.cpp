/*
 * Keeps an ordered list of reference-counted source images and composes them into one raster,
 * placed either by their georeferences or by points that carry the same code. Both computations
 * check the sources before touching the destination, work out an affine map from mosaic pixel to
 * source pixel for each source, create the destination, possibly smaller than asked, and hand the
 * layers to ComposeMosaic, so that later sources lie on top. Source 0 is the reference for both:
 * the mosaic's grid derives from its pixels. The point computation fits maps between pairs of
 * sources and chains them from source 0. Each run starts by clearing the lists of one-line pairs
 * and unlinked sources; the getters read those lists and the fail reason afterwards.
 */
#include "velumolib/rectification/mosaicator.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "platform/fondix/std_ref.h"
#include "platform/lintra/wide_text.h"
#include "platform/pixara/pixara_factory.h"
#include "platform/pixara/roto_trans_fit.h"
#include "velumolib/project/images.h"
#include "velumolib/rectification/mosaic_compose.h"
#include "velumolib/rectification/pixel_frame.h"

namespace VelumoLib {

namespace {

constexpr unsigned kOk = 0;
// Means a stop asked for by the progress procedure, and also answers an index past the end of the
// pair lists.
constexpr unsigned kStoppedResult = 1;
constexpr unsigned kFailed = 2;
constexpr unsigned kBadArg = 10;
constexpr unsigned kNoMemory = 30;
constexpr double kMaxMosaicSide = 32000;

struct Outcome {
  unsigned result = kOk;
  uint32_t fail = MosaicFail::kNone;
};

// Borrowed pointers: the references are held by the entries_ of the mosaicator, so a Source must
// not outlive them. The quad is in raster pixels.
struct Source {
  IVelumoRectifiedImage* image = nullptr;
  Imarex::IRasterImage* raster = nullptr;
  Imarex::TRasterRows rows;
  TMosaicQuad quad{};
};

std::optional<Pixara::RotoTransModel> ModelOf(Pixara::IGfxRotoTrans* rt) {
  Pixara::GfxRotoTransStreamableCoeffs c{};
  c.Size = sizeof c;
  // A null object, a failed read and coefficients without bit 0 of Flags all count as having no
  // model, so callers may pass what they got without testing it.
  if (!rt || rt->GetCoeffs(&c) != 0 || !(c.Flags & 1)) return std::nullopt;
  Pixara::RotoTransModel m{c.DrawingOrigin, c.SpaceOrigin, c.Rotation, c.ScaleX, c.ScaleY};
  const double v[] = {m.drawingOrigin.x, m.drawingOrigin.y, m.spaceOrigin.x, m.spaceOrigin.y,
                      m.rotation,        m.scaleX,          m.scaleY};
  for (double x : v)
    if (!std::isfinite(x)) return std::nullopt;
  // A zero scale flattens an axis and has no inverse, while the layers need the map from world
  // back to source.
  if (m.scaleX == 0 || m.scaleY == 0) return std::nullopt;
  return m;
}

// Calls the caller's progress procedure; false when it asked to stop.
struct Progress {
  VelumoComputeProgressCB callback;
  void* user;
  bool stopped = false;
  bool Report(uint32_t phase, uint32_t percent) {
    // Without a callback nothing ever stops. Once set, stopped stays set, so a later nonzero
    // answer cannot revive the run.
    if (callback && callback(phase, percent, user) == 0) stopped = true;
    return !stopped;
  }
  // The returned function keeps a pointer to this object, which must therefore live until
  // ComposeMosaic has returned. Rows are reported as phase 2, after phase 0 at the start and phase
  // 1 once the points are gathered.
  TMosaicRowProgress Rows() {
    return [this](uint32_t p) { return Report(2, p); };
  }
};

}  // namespace

IVelumoMosaicatorImp::IVelumoMosaicatorImp() = default;

IVelumoMosaicatorImp::~IVelumoMosaicatorImp() {
  Clear();
}

int IVelumoMosaicatorImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IVelumoMosaicator) {
    *out = static_cast<IVelumoMosaicator*>(this);
    AddRef();
    return Fondix::kQIOk;
  }
  return IStdDataInterfaceImp::QueryInterface(iid, out);
}

unsigned IVelumoMosaicatorImp::GetOption(uint32_t id, int32_t* value) {
  if (!value) return kBadArg;
  if (id >= options_.size()) {
    *value = 0;
    return kBadArg;
  }
  *value = options_[id];
  return kOk;
}

unsigned IVelumoMosaicatorImp::SetOption(uint32_t id, int32_t value) {
  if (id >= options_.size()) return kBadArg;
  // A morph border of zero is accepted but ignored: the caller gets kOk and the earlier value
  // stays.
  if (id == kMosaicOptMorphBorder && value == 0) return kOk;
  options_[id] = value;
  return kOk;
}

unsigned IVelumoMosaicatorImp::Clear() {
  // Gives back the references AddSrcImage took; slots from count_ on hold none.
  for (uint32_t i = 0; i < count_; ++i) {
    if (entries_[i].source.Image) entries_[i].source.Image->Release();
    if (entries_[i].source.Raster) entries_[i].source.Raster->Release();
  }
  entries_ = {};
  count_ = 0;
  // Numbering starts afresh, so an id handed out before the call may later name a different
  // source.
  nextID_ = 1;
  return kOk;
}

unsigned IVelumoMosaicatorImp::GetMaxSrcImages(uint32_t* max) {
  if (!max) return kBadArg;
  *max = kMosaicMaxSources;
  return kOk;
}

unsigned IVelumoMosaicatorImp::GetNumSrcImages(uint32_t* count) {
  if (!count) return kBadArg;
  *count = count_;
  return kOk;
}

unsigned IVelumoMosaicatorImp::GetSrcImageIDAt(uint32_t index, uint32_t* id) {
  if (index >= count_ || !id) return kBadArg;
  *id = entries_[index].id;
  return kOk;
}

unsigned IVelumoMosaicatorImp::GetSrcImageIndex(uint32_t id, uint32_t* index) {
  if (!index) return kBadArg;
  *index = 0xFFFFFFFF;
  for (uint32_t i = 0; i < count_; ++i) {
    if (entries_[i].id == id) {
      *index = i;
      return kOk;
    }
  }
  return kBadArg;
}

// A record without a raster is accepted as the callers expect; the
// computations refuse it.
unsigned IVelumoMosaicatorImp::AddSrcImage(const VelumoMosaicatorSrcImage* record, uint32_t* id) {
  // A larger record is accepted, since only the part known here is copied; the stored Size is then
  // set to match that part. GetSrcImageAt, which writes into the caller's record, insists on the
  // exact size.
  if (!record || record->Size < sizeof(VelumoMosaicatorSrcImage) || !record->Image) return kBadArg;
  if (count_ >= kMosaicMaxSources) return kFailed;
  Entry& e = entries_[count_];
  e.source = *record;
  e.source.Size = sizeof(VelumoMosaicatorSrcImage);
  // Ids rise with the index, and each stored id is below nextID_, which keeps them unique even
  // when DelSrcImageAt steps the counter back.
  e.id = nextID_++;
  ++count_;
  e.source.Image->AddRef();
  if (e.source.Raster) e.source.Raster->AddRef();
  if (id) *id = e.id;
  SetModified(1);
  return kOk;
}

unsigned IVelumoMosaicatorImp::DelSrcImage(uint32_t id) {
  uint32_t index = 0;
  if (unsigned r = GetSrcImageIndex(id, &index); r != kOk) return r;
  return DelSrcImageAt(index);
}

unsigned IVelumoMosaicatorImp::DelSrcImageAt(uint32_t index) {
  if (index >= count_) return kBadArg;
  Entry& e = entries_[index];
  // Deleting the newest id frees it for reuse: with ids 1, 2, 3, deleting 3 makes the next source
  // 3 again, while deleting 2 leaves the next one at 4.
  if (e.id + 1 == nextID_) --nextID_;
  if (e.source.Image) e.source.Image->Release();
  if (e.source.Raster) e.source.Raster->Release();
  // Closes the gap while keeping the order, which decides both the reference source and what lies
  // on top. Later sources drop by one index but keep their ids; deleting index 0 makes the next
  // source the reference.
  std::move(entries_.begin() + index + 1, entries_.begin() + count_, entries_.begin() + index);
  // The shift leaves a second copy of the last record in this slot; emptying it keeps one set of
  // pointers per reference held.
  entries_[--count_] = Entry{};
  SetModified(1);
  return kOk;
}

unsigned IVelumoMosaicatorImp::GetSrcImage(uint32_t id, VelumoMosaicatorSrcImage* record) {
  uint32_t index = 0;
  if (unsigned r = GetSrcImageIndex(id, &index); r != kOk) return r;
  return GetSrcImageAt(index, record);
}

unsigned IVelumoMosaicatorImp::GetSrcImageAt(uint32_t index, VelumoMosaicatorSrcImage* record) {
  if (index >= count_ || !record || record->Size != sizeof(VelumoMosaicatorSrcImage))
    return kBadArg;
  *record = entries_[index].source;
  // The copy carries its own references, which the caller has to release.
  if (record->Image) record->Image->AddRef();
  if (record->Raster) record->Raster->AddRef();
  return kOk;
}

// These copies take no references, unlike those of GetSrcImageAt, and are valid only while the
// entries keep their sources.
std::vector<VelumoMosaicatorSrcImage> IVelumoMosaicatorImp::Records() const {
  std::vector<VelumoMosaicatorSrcImage> records(count_);
  for (uint32_t i = 0; i < count_; ++i) records[i] = entries_[i].source;
  return records;
}

unsigned IVelumoMosaicatorImp::GetComputeFailReason(uint32_t* reason) {
  if (!reason) return kBadArg;
  *reason = failReason_;
  return kOk;
}

namespace {

void FillLinePair(const IVelumoMosaicatorImp::LinePair& p, VelumoMosaicatorLinePair* record) {
  *record = VelumoMosaicatorLinePair{};
  record->Size = sizeof *record;
  record->First = p.first;
  record->Second = p.second;
  // Tells the full number of codes, which may exceed the kMosaicLineCodes that fit; the loop below
  // copies only the first ones.
  record->CodeCount = uint32_t(p.codes.size());
  for (uint32_t i = 0; i < std::min<uint32_t>(record->CodeCount, kMosaicLineCodes); ++i)
    Lintra::CopyToField(record->Codes[i], kMosaicCodeChars, p.codes[i]);
}

}  // namespace

unsigned IVelumoMosaicatorImp::GetLinePair(uint32_t index, VelumoMosaicatorLinePair* record) {
  if (!record || record->Size != sizeof(VelumoMosaicatorLinePair)) return kBadArg;
  // Answered differently from a bad record, so a caller can count up from 0 until this result ends
  // the list.
  if (index >= linePairs_.size()) return kStoppedResult;
  FillLinePair(linePairs_[index], record);
  return kOk;
}

namespace {

// Everything about the sources that can be checked before the destination
// is touched.
Outcome GatherSources(const VelumoMosaicatorSrcImage* records, uint32_t count,
                      std::vector<Source>& out) {
  if (count == 0) return {kFailed, MosaicFail::kOther};
  out.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const VelumoMosaicatorSrcImage& rec = records[i];
    Source& s = out[i];
    // An image that cannot give the rectified interface gets its own fail reason, apart from an
    // unusable raster, which is reported as kOther.
    if (!rec.Image || !rec.Image->CastToTopInterface())
      return {kFailed, MosaicFail::kNoTopInterface};
    s.image = dynamic_cast<IVelumoRectifiedImage*>(rec.Image);
    if (!s.image) return {kFailed, MosaicFail::kNoTopInterface};
    s.raster = rec.Raster;
    if (!s.raster || s.raster->GetRows(&s.rows) != 0 || s.rows.width == 0 || s.rows.height == 0)
      return {kFailed, MosaicFail::kOther};
    const double w = s.rows.width, h = s.rows.height;
    // Bit 0 of Flags selects the caller's own quadrilateral. Otherwise the corner pixel centres
    // serve: a raster of 100 x 50 gives (0, 0), (99, 0), (99, 49), (0, 49).
    if (rec.Flags & 1)
      std::copy(rec.Trapezium, rec.Trapezium + 4, s.quad.begin());
    else
      s.quad = {T_POINT2D{0, 0}, T_POINT2D{w - 1, 0}, T_POINT2D{w - 1, h - 1}, T_POINT2D{0, h - 1}};
  }
  return {};
}

T_POINT2D RasterToDrawing(const Source& s, T_POINT2D p) {
  // The qualified name is needed: the function defined here hides the namespace's own from an
  // unqualified call.
  return VelumoLib::RasterToDrawing(p, s.rows.height);
}

T_POINT2D DrawingToRaster(const Source& s, T_POINT2D p) {
  return VelumoLib::DrawingToRaster(p, s.rows.height);
}

// The extent of the whole raster, whatever trapezium the record gave: the trapezium shapes the cut
// of a layer but does not shrink the mosaic's box.
TMosaicQuad Corners(const Source& s) {
  const double w = s.rows.width, h = s.rows.height;
  return {T_POINT2D{0, 0}, T_POINT2D{w - 1, 0}, T_POINT2D{w - 1, h - 1}, T_POINT2D{0, h - 1}};
}

// Layers keep the order of the sources. Their toSource is still the identity here; each
// computation must set it before composing.
std::vector<TMosaicLayer> MakeLayers(const std::vector<Source>& sources,
                                     const std::array<int32_t, 6>& options) {
  std::vector<TMosaicLayer> layers(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    layers[i].rows = sources[i].rows;
    layers[i].width = sources[i].rows.width;
    layers[i].height = sources[i].rows.height;
    SetLayerQuads(layers[i], sources[i].quad, options[kMosaicOptCutBorder],
                  options[kMosaicOptMorphBorder]);
  }
  return layers;
}

TMosaicComposeOptions ComposeOptions(const std::array<int32_t, 6>& options,
                                     TMosaicWeightRule rule) {
  TMosaicComposeOptions o;
  o.method = options[kMosaicOptResample];
  o.morphBorder = options[kMosaicOptMorphBorder];
  o.transparent = uint32_t(options[kMosaicOptTransparent]);
  o.weightRule = rule;
  // The destination starts white; the composition writes it row by row.
  o.fill = 0xFFFFFF;
  return o;
}

bool Finite(double v) {
  return std::isfinite(v);
}

// A north-up grid of pixel centres over the world box of the sources'
// corner pixel centres.
struct TGeoRefGrid {
  double stepX = 0, stepY = 0;
  double left = 0, top = 0;  // centre of pixel (0, 0)
  double columns = 0, rows = 0;
};

// The grid of a source whose pixel (0, 0) has its centre at `origin` and
// whose next pixels across and down at `across` and `down`: its pixel size
// along the world axes (a quarter turn swaps them), and its pixel centres
// on the grid's. Positions within a millionth of a pixel of a grid line
// count as on it. None when the box or the steps are not finite and
// positive.
std::optional<TGeoRefGrid> GeoRefGrid(T_POINT2D origin, T_POINT2D across, T_POINT2D down,
                                      double minX, double maxX, double minY, double maxY) {
  constexpr double kOnLine = 1e-6;
  const T_POINT2D ex{across.x - origin.x, across.y - origin.y};
  const T_POINT2D ey{down.x - origin.x, down.y - origin.y};
  // For a source on its side, the step along world x is the one between its rows. With ex = (0,
  // -2) and ey = (-3, 0) the grid gets stepX 3 and stepY 2.
  const bool turned = std::fabs(ex.y) > std::fabs(ex.x);
  TGeoRefGrid g;
  g.stepX = std::hypot((turned ? ey : ex).x, (turned ? ey : ex).y);
  g.stepY = std::hypot((turned ? ex : ey).x, (turned ? ex : ey).y);
  // Written as a negated comparison so that a NaN step is refused as well.
  if (!(g.stepX > 0 && g.stepY > 0) || !Finite(g.stepX) || !Finite(g.stepY)) return std::nullopt;
  // Counts the whole steps from the origin to the box's edge, so that the grid stays aligned with
  // the origin. With origin.x 100, minX 95 and stepX 2 this is floor(2.5) = 2 and left becomes 96,
  // not 95.
  const double toLeft = std::floor((origin.x - minX) / g.stepX + kOnLine);
  const double toTop = std::floor((maxY - origin.y) / g.stepY + kOnLine);
  g.left = origin.x - toLeft * g.stepX;
  g.top = origin.y + toTop * g.stepY;
  // One more than the steps, as both end centres count: from left 96 to maxX 110 in steps of 2
  // there are 7 steps and 8 columns.
  g.columns = std::floor((maxX - g.left) / g.stepX + kOnLine) + 1;
  g.rows = std::floor((g.top - minY) / g.stepY + kOnLine) + 1;
  if (!Finite(g.left) || !Finite(g.top) || !Finite(g.columns) || !Finite(g.rows) || g.columns < 1 ||
      g.rows < 1)
    return std::nullopt;
  return g;
}

}  // namespace

unsigned IVelumoMosaicatorImp::ComputeByGeoRef(Imarex::IRasterImage* destination,
                                               VelumoComputeProgressCB callback, void* user,
                                               Pixara::IGfxRotoTrans** georef) {
  // Cleared before anything can fail, so the caller finds either a finished georeference or null.
  if (georef) *georef = nullptr;
  linePairs_.clear();
  unlinked_.clear();
  failReason_ = MosaicFail::kNoDestination;
  if (!destination) return kBadArg;
  failReason_ = MosaicFail::kNone;
  Progress progress{callback, user};
  // Sets the fail reason and gives the result together; each exit from here on goes through it so
  // that the two agree.
  auto finish = [this](Outcome o) {
    failReason_ = o.fail;
    return o.result;
  };
  if (!progress.Report(0, 0)) return finish({kStoppedResult, MosaicFail::kStopped});

  const std::vector<VelumoMosaicatorSrcImage> records = Records();
  std::vector<Source> sources;
  if (Outcome o = GatherSources(records.data(), count_, sources); o.result != kOk) return finish(o);

  std::vector<Pixara::RotoTransModel> models;
  for (const Source& s : sources) {
    Pixara::IGfxRotoTrans* raw = nullptr;
    // The result is not looked at: if raw stays null, ModelOf refuses it and the run ends with
    // kOther.
    s.image->GetRotoTrans(&raw);
    auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(raw);
    std::optional<Pixara::RotoTransModel> m = ModelOf(rt.get());
    if (!m) return finish({kFailed, MosaicFail::kOther});
    models.push_back(*m);
  }

  // Raster pixel of source i to the world.
  auto toWorld = [&](size_t i, T_POINT2D p) {
    return Pixara::MapForward(models[i], RasterToDrawing(sources[i], p));
  };
  // Starting from infinities lets the first corner set all four bounds. All corners are needed,
  // since a rotated source may have its extremes at any of them.
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (size_t i = 0; i < sources.size(); ++i) {
    for (T_POINT2D c : Corners(sources[i])) {
      const T_POINT2D p = toWorld(i, c);
      minX = std::min(minX, p.x);
      minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
  }
  // The mosaic's grid is source 0's: its pixel size, and its pixel centres
  // on mosaic pixel centres, so that source 0 lies on the mosaic's pixels
  // and every other source where its georeference puts it on that grid.
  std::optional<TGeoRefGrid> grid = GeoRefGrid(toWorld(0, {0, 0}), toWorld(0, {1, 0}),
                                               toWorld(0, {0, 1}), minX, maxX, minY, maxY);
  if (!grid) return finish({kFailed, MosaicFail::kOther});
  double W = grid->columns, H = grid->rows, fx = 1, fy = 1;
  // Each cap scales the other side too, to keep the proportions, and the second works on what the
  // first left. 64000 x 80000 becomes 32000 x 40000, then 25600 x 32000. The side being scaled
  // never drops below 1.
  if (W > kMaxMosaicSide) {
    fx = kMaxMosaicSide / W;
    W = kMaxMosaicSide;
    H = std::max(1.0, std::trunc(H * fx));
  }
  if (H > kMaxMosaicSide) {
    fy = kMaxMosaicSide / H;
    H = kMaxMosaicSide;
    W = std::max(1.0, std::trunc(W * fy));
  }
  std::optional<TMosaicDestSize> size = CreateMosaicDestination(destination, W, H, true, true);
  if (!size) return finish({kNoMemory, MosaicFail::kNoMemory});
  // A smaller mosaic spans the same centres with larger pixels.
  double dx = grid->stepX, dy = grid->stepY;
  // Catches both the caps above and any shrinking done while the destination was created, so the
  // ratios are taken anew from the size really obtained.
  if (size->width != uint32_t(grid->columns) || size->height != uint32_t(grid->rows)) {
    fx = size->width / grid->columns;
    fy = size->height / grid->rows;
    // Divides the distance between the outermost centres, not the pixel count, so the first and
    // last centres stay put: 64000 columns of step 0.5 cut to 32000 give 0.5 * 63999 / 31999, a
    // little over 1. A single column has no such distance and takes the whole width.
    dx = size->width > 1 ? grid->stepX * (grid->columns - 1) / (size->width - 1) : dx / fx;
    dy = size->height > 1 ? grid->stepY * (grid->rows - 1) / (size->height - 1) : dy / fy;
  }
  uint32_t resX = 0, resY = 0;
  sources[0].raster->GetResolutionX(&resX);
  sources[0].raster->GetResolutionY(&resY);
  destination->SetResolutionX(uint32_t(resX * fx * fy));
  destination->SetResolutionY(uint32_t(resY * fx * fy));

  // North up: mosaic pixel (q, r) lies at world (left + q * dx, top - r * dy).
  const double left = grid->left, top = grid->top;
  std::vector<TMosaicLayer> layers = MakeLayers(sources, options_);
  for (size_t i = 0; i < layers.size(); ++i) {
    const Pixara::RotoTransModel& m = models[i];
    // Goes from mosaic pixel to world, to the source's drawing, to its raster. Rows run down while
    // world y runs up, hence the minus: with top 50 and dy 2, row 3 lies at y 44. Each step is
    // affine, so three samples describe the whole map and no pixel needs the model again.
    layers[i].toSource = TMosaicAffine::FromMap([&](T_POINT2D d) {
      return DrawingToRaster(sources[i],
                             Pixara::MapInverse(m, T_POINT2D{left + d.x * dx, top - d.y * dy}));
    });
  }
  Imarex::TRasterRows dst;
  if (destination->GetRows(&dst) != 0) return finish({kFailed, MosaicFail::kOther});
  if (!ComposeMosaic(dst, layers, ComposeOptions(options_, TMosaicWeightRule::kGeoRef),
                     progress.Rows()))
    return finish({kStoppedResult, MosaicFail::kStopped});
  if (georef) {
    // The centre of the mosaic's pixel (0, 0) lies at (left, top).
    Pixara::GfxRotoTransStreamableCoeffs c = Pixara::IdentityRotoTransCoeffs();
    c.DrawingOrigin = {0.5, size->height - 0.5};
    c.SpaceOrigin = {left, top};
    c.ScaleX = dx;
    c.ScaleY = dy;
    auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
        static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
    // The mosaic is already complete, so failing to build the georeference does not fail the run;
    // the caller sees it only by the null pointer. On success the reference passes to the caller.
    if (rt && rt->SetCoeffs(&c) == 0) *georef = rt.detach();
  }
  return finish({});
}

namespace {

// The folded key decides which points match; the code as written is kept for the reports. The
// position is in raster pixels of the source.
struct PointRec {
  uint32_t source;
  std::u16string key;  // case-folded code
  std::u16string code;
  T_POINT2D pos;
};

Outcome GatherPoints(const std::vector<Source>& sources, std::vector<PointRec>& points) {
  for (uint32_t i = 0; i < sources.size(); ++i) {
    uint32_t n = 0;
    // The image's own error code is passed on as the result, so callers may see values other than
    // the constants above.
    if (unsigned r = sources[i].image->GetGCPointCount(&n); r != 0) return {r, MosaicFail::kOther};
    for (uint32_t k = 0; k < n; ++k) {
      VelumoRctfdGCPoint gcp{};
      gcp.Size = sizeof gcp;
      if (unsigned r = sources[i].image->GetGCPoint(k, &gcp); r != 0)
        return {r, MosaicFail::kOther};
      if (gcp.Flags & 0x5) continue;  // not used, or not placed on the image
      const std::u16string_view code = Lintra::FieldText(gcp.Code, kItemCodeChars);
      points.push_back({i, Lintra::FoldCase(code), std::u16string(code),
                        DrawingToRaster(sources[i], gcp.ImagePt)});
    }
  }
  // Brings equal codes together for the group loops of FitPairs and CommonCodes, which rely on
  // this order. Being stable, it keeps points of one code in source order, so the results do not
  // depend on the sort.
  std::stable_sort(points.begin(), points.end(),
                   [](const PointRec& a, const PointRec& b) { return a.key < b.key; });
  return {};
}

Outcome GatherSourcesAndPoints(const std::vector<VelumoMosaicatorSrcImage>& records,
                               std::vector<Source>& sources, std::vector<PointRec>& points) {
  Outcome gathered = GatherSources(records.data(), uint32_t(records.size()), sources);
  if (gathered.result == kOk) gathered = GatherPoints(sources, points);
  return gathered;
}

// Fits the map from image a to image b for every pair sharing three points
// that fix the placement; the pairs whose points do not are left unlinked
// and listed in `onLine`, once each, first index lower.
Outcome FitPairs(const std::vector<PointRec>& points, uint32_t n, int32_t flags,
                 std::vector<std::optional<Pixara::RotoTransModel>>& fits,
                 std::vector<IVelumoMosaicatorImp::LinePair>& onLine) {
  // Cell a * n + b holds the points seen in a and in b, for the map from a to b. With three
  // sources, 1 to 2 is cell 5 and 2 to 1 is cell 7.
  std::vector<std::vector<Pixara::GfxRotoTransObservation>> obs(size_t(n) * n);
  // Points sharing a code lie together: pair within each group only.
  for (size_t g = 0; g < points.size();) {
    size_t end = g;
    while (end < points.size() && points[end].key == points[g].key) ++end;
    for (size_t p = g; p < end; ++p) {
      // Starts at g, not after p, so both directions are filled: a code found once in each of
      // three sources gives six observations. A code repeated within a source pairs with each
      // match in the other.
      for (size_t q = g; q < end; ++q) {
        if (points[p].source == points[q].source) continue;
        Pixara::GfxRotoTransObservation o{};
        o.Size = sizeof o;
        o.First = points[p].pos;
        o.Second = points[q].pos;
        Lintra::CopyToField(o.Name, std::size(o.Name), points[p].code);
        obs[size_t(points[p].source) * n + points[q].source].push_back(o);
      }
    }
    g = end;
  }
  fits.assign(size_t(n) * n, std::nullopt);
  for (size_t cell = 0; cell < obs.size(); ++cell) {
    // Too few common points leave the pair unlinked without listing it; this also passes over the
    // empty cells of a source with itself.
    if (obs[cell].size() < 3) continue;
    std::vector<T_POINT2D> firsts;
    for (const auto& o : obs[cell]) firsts.push_back(o.First);
    // Tests the positions in the image the map starts from. The two directions are judged
    // separately, so a pair may be linked one way and still be listed here for the other.
    if (!MosaicPointsFixPlacement(firsts, flags)) {
      const uint32_t a = uint32_t(std::min(cell / n, cell % n));
      const uint32_t b = uint32_t(std::max(cell / n, cell % n));
      if (std::none_of(onLine.begin(), onLine.end(),
                       [&](const auto& p) { return p.first == a && p.second == b; })) {
        IVelumoMosaicatorImp::LinePair pair{a, b, {}};
        for (const auto& o : obs[cell]) {
          std::u16string code(Lintra::FieldText(o.Name, std::size(o.Name)));
          if (std::find(pair.codes.begin(), pair.codes.end(), code) == pair.codes.end())
            pair.codes.push_back(std::move(code));
        }
        onLine.push_back(std::move(pair));
      }
      continue;
    }
    auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(
        static_cast<Pixara::IGfxRotoTrans*>(Pixara::pixaraAllocIntf(Pixara::IID_IGfxRotoTrans)));
    if (!rt) return {kNoMemory, MosaicFail::kNoMemory};
    // Bit 4 asks for a scale per axis. The fit is always calculated whole; rotation without bit 1
    // and scale without bit 2 are taken out afterwards, which is why the clearing follows Calc.
    rt->BeginCalc(0, (flags & 4) ? Pixara::kRtKindTwoScales : Pixara::kRtKindSimilarity);
    for (const auto& o : obs[cell])
      if (int r = rt->AddObservation(&o, 0); r != 0) return {unsigned(r), MosaicFail::kOther};
    if (int r = rt->Calc(0); r != 0) return {unsigned(r), MosaicFail::kOther};
    if (!(flags & 1))
      if (int r = rt->ClearRotation(); r != 0) return {unsigned(r), MosaicFail::kOther};
    if (!(flags & 2))
      if (int r = rt->ClearScale(); r != 0) return {unsigned(r), MosaicFail::kOther};
    fits[cell] = ModelOf(rt.get());
    // A fit that ran but gives no usable model ends the whole computation, unlike points that
    // merely fail to fix the placement.
    if (!fits[cell]) return {kFailed, MosaicFail::kOther};
  }
  return {};
}

}  // namespace

namespace {

// The codes each pair of sources shares, cell a * n + b, a < b.
std::vector<std::vector<std::u16string>> CommonCodes(const std::vector<PointRec>& points,
                                                     uint32_t n) {
  std::vector<std::vector<std::u16string>> common(size_t(n) * n);
  for (size_t g = 0; g < points.size();) {
    size_t end = g;
    while (end < points.size() && points[end].key == points[g].key) ++end;
    for (size_t p = g; p < end; ++p)
      for (size_t q = g; q < end; ++q) {
        const uint32_t a = points[p].source, b = points[q].source;
        // Keeps one cell per pair and drops a source paired with itself. Readers must put the
        // lower index first, as `shared` in UnlinkedSources does.
        if (a >= b) continue;
        auto& codes = common[size_t(a) * n + b];
        // Compares codes as written, and the spelling kept is the one of the lower source.
        if (std::find(codes.begin(), codes.end(), points[p].code) == codes.end())
          codes.push_back(points[p].code);
      }
    g = end;
  }
  return common;
}

// The sources no linked pair reaches from source 0, each with the source
// it shares most points with, first among the reached ones.
std::vector<IVelumoMosaicatorImp::LinePair> UnlinkedSources(
    const std::vector<PointRec>& points, uint32_t n,
    const std::function<bool(uint32_t, uint32_t)>& linked) {
  // A breadth-first walk over the links; the queue grows while it is read, hence the loop by
  // index. It needs at least one source, which GatherSources ensures.
  std::vector<bool> reached(n, false);
  std::vector<uint32_t> queue{0};
  reached[0] = true;
  for (size_t k = 0; k < queue.size(); ++k)
    for (uint32_t v = 0; v < n; ++v)
      if (!reached[v] && linked(queue[k], v)) {
        reached[v] = true;
        queue.push_back(v);
      }
  const auto common = CommonCodes(points, n);
  auto shared = [&](uint32_t a, uint32_t b) -> const std::vector<std::u16string>& {
    return common[size_t(std::min(a, b)) * n + std::max(a, b)];
  };
  std::vector<IVelumoMosaicatorImp::LinePair> out;
  for (uint32_t i = 0; i < n; ++i) {
    if (reached[i]) continue;
    // Naming the source as its own partner means that it shares no code with another one; this
    // remains if the loop below finds nothing.
    IVelumoMosaicatorImp::LinePair left{i, i, {}};
    bool partnerReached = false;
    for (uint32_t j = 0; j < n; ++j) {
      if (j == i || shared(i, j).empty()) continue;
      const size_t count = shared(i, j).size();
      // A reached partner beats an unreached one whatever the counts, as linking to it would join
      // the chains at once: one code shared with a reached source wins over five with an unreached
      // one. Among equals in that respect more codes win, and a tie keeps the lower index.
      if (left.second == i || (reached[j] && !partnerReached) ||
          (reached[j] == partnerReached && count > left.codes.size())) {
        left.second = j;
        left.codes = shared(i, j);
        partnerReached = reached[j];
      }
    }
    out.push_back(std::move(left));
  }
  return out;
}

// The chains are set only when the outcome is kOk; the fits are then indexed from * n + to, as in
// FitPairs.
struct Linking {
  Outcome outcome;
  std::vector<std::optional<Pixara::RotoTransModel>> fits;
  std::optional<std::vector<std::vector<uint32_t>>> chains;
};

// Fits the pairs and finds the chains from source 0; on failure `onLine`
// keeps the pairs on one line the chains lack, else `unlinked` the
// sources without a chain.
Linking LinkSources(const std::vector<PointRec>& points, uint32_t n, int32_t flags,
                    std::vector<IVelumoMosaicatorImp::LinePair>& onLine,
                    std::vector<IVelumoMosaicatorImp::LinePair>& unlinked) {
  Linking out;
  out.outcome = FitPairs(points, n, flags, out.fits, onLine);
  if (out.outcome.result != kOk) return out;
  auto linked = [&](uint32_t a, uint32_t b) { return out.fits[size_t(a) * n + b].has_value(); };
  out.chains = FindMosaicChains(n, linked);
  if (!out.chains) {
    // Named only when the pairs on one line are what the chains lack.
    auto isOnLine = [&](uint32_t a, uint32_t b) {
      return std::any_of(onLine.begin(), onLine.end(), [&](const auto& p) {
        return p.first == std::min(a, b) && p.second == std::max(a, b);
      });
    };
    // Searches again as if the one-line pairs were linked both ways. With 0 and 1 linked and 1 and
    // 2 on one line, the trial reaches 2, so that pair is the reason reported. If source 2 shares
    // no points, the trial fails too, the list is emptied and the unlinked sources are named
    // instead.
    if (onLine.empty() || !FindMosaicChains(n, [&](uint32_t a, uint32_t b) {
          return linked(a, b) || isOnLine(a, b);
        }))
      onLine.clear();
    if (onLine.empty()) unlinked = UnlinkedSources(points, n, linked);
    out.outcome = {kFailed, onLine.empty() ? MosaicFail::kNoChain : MosaicFail::kPointsOnOneLine};
    return out;
  }
  // The chains did without these pairs, so a successful run reports none.
  onLine.clear();
  return out;
}

}  // namespace

// Runs the gathering and linking of ComputeByPoints without a destination or progress calls,
// leaving the same lists and fail reason for the getters.
unsigned IVelumoMosaicatorImp::CheckPointChains() {
  linePairs_.clear();
  unlinked_.clear();
  std::vector<Source> sources;
  std::vector<PointRec> points;
  const Outcome gathered = GatherSourcesAndPoints(Records(), sources, points);
  if (gathered.result != kOk) {
    failReason_ = gathered.fail;
    return gathered.result;
  }
  const Linking linking =
      LinkSources(points, count_, options_[kMosaicOptPointFlags], linePairs_, unlinked_);
  failReason_ = linking.outcome.fail;
  return linking.outcome.result;
}

unsigned IVelumoMosaicatorImp::GetUnlinkedSource(uint32_t index, VelumoMosaicatorLinePair* record) {
  if (!record || record->Size != sizeof(VelumoMosaicatorLinePair)) return kBadArg;
  if (index >= unlinked_.size()) return kStoppedResult;
  // First is the source without a chain and Second its suggested partner, which may have the lower
  // index or be the source itself.
  FillLinePair(unlinked_[index], record);
  return kOk;
}

unsigned IVelumoMosaicatorImp::ComputeByPoints(Imarex::IRasterImage* destination,
                                               VelumoComputeProgressCB callback, void* user) {
  linePairs_.clear();
  unlinked_.clear();
  failReason_ = MosaicFail::kNoDestination;
  if (!destination) return kBadArg;
  failReason_ = MosaicFail::kNone;
  Progress progress{callback, user};
  auto finish = [this](Outcome o) {
    failReason_ = o.fail;
    return o.result;
  };
  if (!progress.Report(0, 0)) return finish({kStoppedResult, MosaicFail::kStopped});

  std::vector<Source> sources;
  std::vector<PointRec> points;
  const Outcome gathered = GatherSourcesAndPoints(Records(), sources, points);
  // Comes before the gathering result is looked at, so a stop asked for here takes precedence over
  // a failure to gather.
  if (!progress.Report(1, 0)) return finish({kStoppedResult, MosaicFail::kStopped});
  if (gathered.result != kOk) return finish(gathered);

  const uint32_t n = count_;
  Linking linking = LinkSources(points, n, options_[kMosaicOptPointFlags], linePairs_, unlinked_);
  if (linking.outcome.result != kOk) return finish(linking.outcome);
  const auto& fits = linking.fits;
  const auto& chains = linking.chains;

  // Source 0 pixel to source i pixel, and back.
  std::vector<TMosaicAffine> fromFirst(n), toFirst(n);
  for (uint32_t i = 0; i < n; ++i) {
    const std::vector<uint32_t>& chain = (*chains)[i];
    // Follows the fits link by link: for the chain {2, 3} a point goes from 0 to 2, then from 2 to
    // 3. Source 0 has an empty chain, so its map is the identity.
    auto forward = [&](T_POINT2D p) {
      uint32_t from = 0;
      for (uint32_t to : chain) {
        p = Pixara::MapForward(*fits[size_t(from) * n + to], p);
        from = to;
      }
      return p;
    };
    fromFirst[i] = TMosaicAffine::FromMap(forward);
    std::optional<TMosaicAffine> back = fromFirst[i].Inverse();
    if (!back) return finish({kFailed, MosaicFail::kOther});
    toFirst[i] = *back;
  }

  // The box is measured in source 0's pixels and starts as that source's own extent, so the loop
  // only has to add the others.
  double minX = 0, minY = 0, maxX = sources[0].rows.width - 1.0,
         maxY = sources[0].rows.height - 1.0, offX = 0, offY = 0;
  for (uint32_t i = 1; i < n; ++i) {
    for (T_POINT2D c : Corners(sources[i])) {
      const T_POINT2D p = toFirst[i].Map(c.x, c.y);
      if (p.x < minX) {
        // Keeps offX equal to -minX: a corner at -10 makes it 10, and a later one at -25 adds 15
        // to give 25.
        offX += minX - p.x;
        minX = p.x;
      }
      if (p.y < minY) {
        offY += minY - p.y;
        minY = p.y;
      }
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
  }
  const double W = std::ceil(std::fabs(maxX - minX)), H = std::ceil(std::fabs(maxY - minY));
  if (!Finite(W) || !Finite(H) || !Finite(offX) || !Finite(offY) || W < 1 || H < 1)
    return finish({kFailed, MosaicFail::kOther});
  // Whole-pixel offsets put source 0's pixels exactly on mosaic pixels when nothing is shrunk: an
  // offX of 25.7 places its column 0 at mosaic column 25.
  const double offsetX = std::trunc(offX), offsetY = std::trunc(offY);
  std::optional<TMosaicDestSize> size =
      CreateMosaicDestination(destination, W, H, W <= kMaxMosaicSide && H <= kMaxMosaicSide, false);
  if (!size) return finish({kNoMemory, MosaicFail::kNoMemory});
  const double fx = size->width / W, fy = size->height / H;
  uint32_t resX = 0, resY = 0;
  sources[0].raster->GetResolutionX(&resX);
  sources[0].raster->GetResolutionY(&resY);
  destination->SetResolutionX(resX);
  destination->SetResolutionY(resY);

  std::vector<TMosaicLayer> layers = MakeLayers(sources, options_);
  for (uint32_t i = 0; i < n; ++i) {
    const TMosaicAffine& f = fromFirst[i];
    // The offset counts unshrunk pixels, so the shrinking is undone first: at fx 0.5 and offsetX
    // 25, mosaic column 40 is column 80 - 25 = 55 of source 0. The chain's map then leads on to
    // source i.
    layers[i].toSource = TMosaicAffine::FromMap(
        [&](T_POINT2D d) { return f.Map(d.x / fx - offsetX, d.y / fy - offsetY); });
  }
  Imarex::TRasterRows dst;
  if (destination->GetRows(&dst) != 0) return finish({kFailed, MosaicFail::kOther});
  if (!ComposeMosaic(dst, layers, ComposeOptions(options_, TMosaicWeightRule::kPoints),
                     progress.Rows()))
    return finish({kStoppedResult, MosaicFail::kStopped});
  // Converted only after composing, since the destination is composed at 24 bits. A value of 16
  // leaves the raster as it was composed.
  const int32_t bits = options_[kMosaicOptBits];
  if (bits != 16) destination->ConvertBitsPerPixel(uint32_t(bits), 1);
  return finish({});
}

}  // namespace VelumoLib
