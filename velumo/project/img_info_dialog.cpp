/*
 * Fills a tabbed dialog about one image and reads it back. The constructor fetches the record and
 * builds the widgets; the first show event loads the EXIF set and then fills the pages, finding
 * many of the value labels by object name. File facts come from ReadFileInfo, and FocalFrame
 * derives the frame that both shows the focal distance and converts typed text back. OkBtnClick
 * checks a copy of the record and hands it to the image only when the checks pass. The shared
 * busy_ flag drops page setups that arrive while another one or OK is running.
 */
#include "velumo/project/img_info_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <system_error>

#include "platform/pixara/roto_trans.h"
#include "platform/rasfil/format_info.h"
#include "platform/rasfil/image_file_probe.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumo/project/exif_view.h"
#include "velumo/project/project_save.h"
#include "velumo/project/scrambled_marker.h"
#include "velumo/srcimg/source_orientation.h"

namespace velumo {
namespace {

using VelumoLib::EquivalentFocal;
using VelumoLib::FocalFromEquivalent;

namespace fs = std::filesystem;
constexpr char kClass[] = "TImgInfoDialog";

QString M(uint32_t id) {
  return GetMsg(msg::FromRange(id, 0));
}

template <size_t N>
QString FieldText(const char16_t (&field)[N]) {
  // Stops at the first zero or at N, so a field filled to its last unit without a terminator is
  // still read within bounds.
  size_t n = 0;
  while (n < N && field[n]) ++n;
  return QString::fromUtf16(field, qsizetype(n));
}

// Zero-filled, then at most `limit` characters.
template <size_t N>
void SetField(char16_t (&field)[N], const QString& text, size_t limit) {
  // Clearing the whole field first removes the tail of a longer earlier text. The copy then stops
  // at N - 1 at the latest, so the last unit stays zero. Lengths count UTF-16 units.
  std::fill(std::begin(field), std::end(field), u'\0');
  const std::u16string s = text.toStdU16String();
  std::copy_n(s.begin(), std::min({s.size(), limit, N - 1}), field);
}

QString TwoDigits(uint32_t v) {
  return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QString Megabytes(uint64_t bytes) {
  // 1048576 is 1024 * 1024, so 1572864 bytes give "1.50" before the unit text.
  return QString::number(double(bytes) / 1048576.0, 'f', 2) + ' ' + M(608);
}

// -1 for text that is no integer.
long IntegerOf(const QString& text) {
  bool ok = false;
  const long v = text.trimmed().toLong(&ok);
  return ok ? v : -1;
}

// One number at the text's start; what follows it is ignored.
bool NumberOf(const QString& text, double* v) {
  const std::string s = text.trimmed().toStdString();
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  // Text without a leading number leaves end at the start and fails; "35 mm" gives 35. The finite
  // test refuses "inf", "nan" and numbers too large for a double.
  return end != s.c_str() && std::isfinite(*v);
}

// Adds a caption and its value label as one grid row. Both start without a parent and get one
// through the layout. The value's object name matters: several PgSetup methods find the label by
// it, so renaming it here alone leaves that label empty.
QLabel* AddPair(QGridLayout* grid, int row, const char* name1, uint32_t msg, const char* name2) {
  auto* caption = new QLabel(M(msg));
  caption->setObjectName(name1);
  auto* value = new QLabel;
  value->setObjectName(name2);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  value->setWordWrap(true);
  grid->addWidget(caption, row, 0, Qt::AlignTop);
  grid->addWidget(value, row, 1, Qt::AlignTop);
  return value;
}

QLineEdit* Edit(const char* name, int maxLength) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  edit->setMaxLength(maxLength);
  return edit;
}

}  // namespace

TImgInfoDialog::TImgInfoDialog(QWidget* owner, VelumoLib::IVelumoProject* project,
                               VelumoLib::IVelumoImage* image, Imarex::IRasterImage* raster,
                               uint32_t sourceImageId)
    : QDialog(owner),
      project_(project),
      image_(image),
      raster_(raster),
      sourceImageId_(sourceImageId) {
  setObjectName("TImgInfoDialog");
  // Size is set before the record is passed to GetImageInfo. Without an image the other members
  // stay as info_{} left them.
  info_.Size = sizeof info_;
  if (image_) image_->GetImageInfo(&info_);
  BuildForm();
}

TImgInfoDialog::~TImgInfoDialog() = default;

void TImgInfoDialog::BuildForm() {
  setMinimumSize(400, 400);
  resize(620, 422);
  auto* column = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  workLabel2_ = AddPair(top, 0, "WorkLabel1", 3001, "WorkLabel2");
  imageLabel2_ = AddPair(top, 1, "ImageLabel1", 3002, "ImageLabel2");
  top->setColumnStretch(1, 1);
  column->addLayout(top);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("ThePageControl");
  column->addWidget(pages_, 1);

  // General.
  auto* general = new QWidget;
  general->setObjectName("TabSheet_General");
  auto* g = new QGridLayout(general);
  // Returns the label so that a caller can replace its text, as the two unit captions below do to
  // put brackets around the unit.
  const auto label = [&](const char* name, uint32_t msg, int row, int col) {
    auto* l = new QLabel(M(msg));
    l->setObjectName(name);
    g->addWidget(l, row, col, Qt::AlignTop);
    return l;
  };
  label("Gen_ImgCodeLabel", 3020, 0, 0);
  // The length limits of code, subject and author (79, 119, 79) are the ones OkBtnClick passes to
  // SetField, so typed text is not cut there. The description box has no such limit and is
  // shortened on OK.
  g->addWidget(code_ = Edit("Gen_ImgCodeEdit", 79), 0, 1, 1, 6);
  label("Gen_ImgSubjLabel", 3021, 1, 0);
  g->addWidget(subject_ = Edit("Gen_ImgSubjEdit", 119), 1, 1, 1, 6);
  label("Gen_ImgDescrLabel", 3022, 2, 0);
  description_ = new QPlainTextEdit;
  description_->setObjectName("Gen_ImgDescrMemo");
  g->addWidget(description_, 2, 1, 1, 6);
  label("Gen_ImgAuthLabel", 3023, 3, 0);
  g->addWidget(author_ = Edit("Gen_ImgAuthEdit", 79), 3, 1, 1, 6);
  label("Gen_DateLabel1", 3024, 4, 0);
  g->addWidget(day_ = Edit("Gen_DateDayEdit", 2), 4, 1);
  g->addWidget(month_ = Edit("Gen_DateMonthEdit", 2), 4, 2);
  g->addWidget(year_ = Edit("Gen_DateYearEdit", 4), 4, 3);
  label("Gen_DateLabel2", 3025, 4, 4);
  label("Gen_TimeLabel1", 3026, 5, 0);
  g->addWidget(hour_ = Edit("Gen_TimeHourEdit", 2), 5, 1);
  g->addWidget(minute_ = Edit("Gen_TimeMinuteEdit", 2), 5, 2);
  g->addWidget(second_ = Edit("Gen_TimeSecondsEdit", 2), 5, 3);
  label("Gen_TimeLabel2", 3027, 5, 4);
  label("Gen_DFocLabel1", 3035, 6, 0);
  g->addWidget(focal_ = Edit("Gen_FDistEdit", 9), 6, 1, 1, 2);
  label("Gen_DFocLabel2", 605, 6, 3)->setText('[' + M(605) + ']');
  label("Gen_DObjLabel1", 3029, 7, 0);
  g->addWidget(distance_ = Edit("Gen_ObjDistEdit", 9), 7, 1, 1, 2);
  label("Gen_DObjLabel2", 603, 7, 3)->setText('[' + M(603) + ']');
  for (QLineEdit* e : {day_, month_, hour_, minute_, second_}) e->setFixedWidth(40);
  year_->setFixedWidth(56);
  focal_->setFixedWidth(96);
  distance_->setFixedWidth(96);
  g->setColumnStretch(5, 1);
  pages_->addTab(general, M(3003));

  // Format.
  auto* format = new QWidget;
  format->setObjectName("TabSheet_Format");
  auto* f = new QGridLayout(format);
  static const char* const kFmt[][2] = {{"Fmt_ImgWHLabel", "Fmt_ImgWH"},
                                        {"Fmt_ImgDPIsLabel", "Fmt_ImgDPIs"},
                                        {"Fmt_ImgBPPLabel", "Fmt_ImgBPP"},
                                        {"Fmt_ImgFFmtLabel", "Fmt_ImgFFmt"},
                                        {"Fmt_ImgFSzLabel", "Fmt_ImgFSz"},
                                        {"Fmt_ImgRAMSzLabel", "Fmt_ImgRAMSz"},
                                        {"Fmt_ImgIsLoadedLabel", "Fmt_ImgIsLoaded"}};
  // Row i takes caption message 3040 + i, so row 6 uses 3046. The order of kFmt and of the
  // messages must stay in step.
  for (int i = 0; i < 7; ++i) AddPair(f, i, kFmt[i][0], 3040 + i, kFmt[i][1]);
  f->setRowStretch(7, 1);
  f->setColumnStretch(1, 1);
  pages_->addTab(format, M(3004));

  // EXIF.
  auto* exif = new QWidget;
  exif->setObjectName("TabSheet_Exif");
  auto* e = new QVBoxLayout(exif);
  exifTree_ = new QTreeWidget;
  exifTree_->setObjectName("Exif_Tree");
  exifTree_->setHeaderHidden(true);
  e->addWidget(exifTree_, 1);
  showAll_ = new QCheckBox(M(3060));
  showAll_->setObjectName("Exif_ShowAllInfosCB");
  e->addWidget(showAll_);
  // The clicked signal comes from the user's action, not from setChecked. The tree is rebuilt from
  // the EXIF set already held, without reading the file again.
  connect(showAll_, &QCheckBox::clicked, this, [this] { PgSetup_EXIF(); });
  pages_->addTab(exif, M(3005));

  // Processing.
  auto* elab = new QWidget;
  elab->setObjectName("TabSheet_Elab");
  auto* p = new QGridLayout(elab);
  AddPair(p, 0, "Elab_SrcImgLabel1", 3080, "Elab_SrcImgLabel2");
  AddPair(p, 1, "Elab_KindLabel1", 3081, "Elab_KindLabel2");
  AddPair(p, 2, "Elab_ParamsLabel1", 3082, "Elab_ParamsLabel2");
  AddPair(p, 3, "Elab_MoreInfosLabel1", 3083, "Elab_MoreInfosLabel2");
  p->setRowStretch(4, 1);
  p->setColumnStretch(1, 1);
  pages_->addTab(elab, M(3006));

  // Scale and framing.
  auto* scale = new QWidget;
  scale->setObjectName("TabSheet_Scaling");
  auto* s = new QGridLayout(scale);
  static const char* const kScale[][2] = {{"CoordOrgLabel1", "CoordOrgLabel2"},
                                          {"WLabel1", "WLabel2"},
                                          {"HLabel1", "HLabel2"},
                                          {"ResLabel1", "ResLabel2"},
                                          {"CADScaleLabel1", "CADScaleLabel2"},
                                          {"RealScaleHLabel1", "RealScaleHLabel2"},
                                          {"RealScaleVLabel1", "RealScaleVLabel2"}};
  // Captions run from 3101 to 3107 in the order of kScale; moving a row in the table moves it to
  // another caption.
  for (int i = 0; i < 7; ++i) AddPair(s, i, kScale[i][0], 3101 + i, kScale[i][1]);
  auto* note1 = new QLabel(M(3120));
  note1->setObjectName("ScalingNote1Label");
  note1->setWordWrap(true);
  auto* note2 = new QLabel(M(3121));
  note2->setObjectName("ScalingNote2Label");
  note2->setWordWrap(true);
  s->addWidget(note1, 7, 0, 1, 2);
  s->addWidget(note2, 8, 0, 1, 2);
  s->setRowStretch(9, 1);
  s->setColumnStretch(1, 1);
  pages_->addTab(scale, M(3100));

  auto* buttons = new QDialogButtonBox;
  QPushButton* ok = buttons->addButton(M(500), QDialogButtonBox::AcceptRole);
  ok->setObjectName("OkBtn");
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(M(501), QDialogButtonBox::RejectRole);
  cancel->setObjectName("CancelBtn");
  // OK goes to OkBtnClick and not to accept(), because a refused field must leave the dialog open.
  // Cancel closes it without touching the record.
  connect(ok, &QPushButton::clicked, this, [this] { OkBtnClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  column->addWidget(buttons);
  setWindowTitle(M(3000));
}

void TImgInfoDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Show events come again when a hidden dialog is shown anew; shown_ limits the filling to the
  // first, so later ones do not overwrite typed text.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TImgInfoDialog::FormShow() {
  // Must come before AllPagesSetup, since the EXIF page is built from the exif_ set here.
  LoadExifInfo();
  AllPagesSetup();
  pages_->setCurrentIndex(0);
}

std::u16string TImgInfoDialog::ImageFile() const {
  char16_t name[VelumoLib::kFileNameChars] = {};
  uint32_t length = 0;
  // An absent image and a failed name query both give an empty string, which the callers take as
  // no file.
  if (!image_ || image_->GetFileName(name, &length) != 0) return {};
  // The reported length is capped at the buffer size, so the string is never built from beyond the
  // array.
  return std::u16string(name, std::min<size_t>(length, VelumoLib::kFileNameChars));
}

void TImgInfoDialog::LoadExifInfo() {
  VelumoGuard(kClass, "LoadExifInfo", [&] {
    const std::u16string file = ImageFile();
    imageLabel2_->setText(QString::fromStdU16String(file));
    // Dropping the old set first means that a failed read leaves no EXIF data rather than that of
    // an earlier load.
    exif_ = {};
    Exifra::IExifSet* raw = nullptr;
    if (!file.empty() && Exifra::GetExifSet(file.c_str(), &raw) == 0 && raw)
      exif_ = Fondix::StdRef<Exifra::IExifSet>::Adopt(raw);
  });
}

void TImgInfoDialog::AllPagesSetup() {
  VelumoGuard(kClass, "AllPagesSetup", [&] {
    const std::filesystem::path prj = ProjectFileName(project_);
    // Message 3007 takes the place of the path when the project has no file name.
    workLabel2_->setText(prj.empty() ? M(3007) : QString::fromStdU16String(prj.u16string()));
    imageLabel2_->setText(QString::fromStdU16String(ImageFile()));
    PgSetup_Generale();
    PgSetup_Formato();
    PgSetup_EXIF();
    PgSetup_Elaborazioni();
    PgSetup_Scala();
  });
}

void TImgInfoDialog::PgSetup_Generale() {
  // busy_ is shared with the format, EXIF and processing pages and with OkBtnClick. A setup that
  // finds it set returns at once, so each path that sets it must also clear it, or these pages
  // stop updating.
  if (busy_) return;
  busy_ = true;
  code_->setText(FieldText(info_.Code));
  subject_->setText(FieldText(info_.Subject));
  description_->clear();
  // The record keeps line breaks as CR LF while the edit box works with LF; OkBtnClick turns them
  // back.
  description_->setPlainText(FieldText(info_.Description).replace(QStringLiteral("\r\n"), "\n"));
  author_->setText(FieldText(info_.Author));
  // All bits set marks a part that is not given: 0xFFFF for day, month and year, 0xFF for the
  // time. It is shown as an empty field, and OkBtnClick stores an empty field as the same mark.
  day_->setText(info_.Day == 0xFFFF ? QString() : TwoDigits(info_.Day));
  month_->setText(info_.Month == 0xFFFF ? QString() : TwoDigits(info_.Month));
  year_->setText(info_.Year == 0xFFFF ? QString() : QStringLiteral("%1").arg(info_.Year, 4));
  hour_->setText(info_.Hour == 0xFF ? QString() : TwoDigits(info_.Hour));
  minute_->setText(info_.Minute == 0xFF ? QString() : TwoDigits(info_.Minute));
  second_->setText(info_.Second == 0xFF ? QString() : TwoDigits(info_.Second));
  // Shown and typed as the 35 mm equivalent; kept in photo units of the
  // source's frame, as the rectification takes it.
  focalFrameKnown_ = FocalFrame(&focalFrame_);
  // FocalFrame clears the frame on failure, so the result counts only together with
  // focalFrameKnown_. An equivalent of 0.035 is shown as "35.00".
  const double equivalent = EquivalentFocal(info_.FocalDistance, focalFrame_);
  focalShown_ =
      focalFrameKnown_ && equivalent > 0 ? QString::number(equivalent * 1000, 'f', 2) : QString();
  // The exact text is remembered because two decimals lose precision: 35.4567 is shown as 35.46,
  // and converting that back on an untouched OK would alter the stored value.
  focal_->setText(focalShown_);
  // Without a frame the number can be converted in neither direction, so the field is locked and
  // OkBtnClick leaves the stored value alone.
  focal_->setEnabled(focalFrameKnown_);
  distance_->setText(info_.ObjectDistance > 0 ? QString::number(info_.ObjectDistance, 'f', 2)
                                              : QString());
  busy_ = false;
}

bool TImgInfoDialog::ReadFileInfo(std::u16string& file, RXL_IMGINFO* info) const {
  *info = {};
  // The structure is cleared and given its size before each of the two attempts, so nothing
  // written by a failed first one carries over into the second.
  info->Size = sizeof *info;
  const bool upright = ReadUpright(image_);
  // The regular reader is tried first and DescribeScrambledImage second, for the stored path and
  // then again for the project's folder.
  if (!file.empty() && Rasfil::GetImageFileInfo(file.c_str(), info, upright) == 0) return true;
  if (!file.empty() && DescribeScrambledImage(file, info)) return true;
  const fs::path folder = ProjectFolder(project_);
  if (folder.empty() || file.empty()) return false;
  // Only the last part of the stored path is kept: "/old/pics/a.tif" with the project in "/job"
  // becomes "/job/a.tif". The caller's string is changed even if this attempt fails too.
  file = (folder / fs::path(file).filename()).u16string();
  *info = {};
  info->Size = sizeof *info;
  return Rasfil::GetImageFileInfo(file.c_str(), info, upright) == 0 ||
         DescribeScrambledImage(file, info);
}

std::optional<std::u16string> TImgInfoDialog::SourceFile() const {
  VelumoLib::IVelumoSrcImage* raw = nullptr;
  if (!project_ || project_->GetSourceImageByID(sourceImageId_, &raw) != 0 || !raw) return {};
  // The adopted reference owns the source image until the function returns; the name is copied out
  // before that.
  auto src = Fondix::StdRef<VelumoLib::IVelumoSrcImage>::Adopt(raw);
  char16_t name[VelumoLib::kFileNameChars] = {};
  uint32_t length = 0;
  if (src->GetFileName(name, &length) != 0) return {};
  return std::u16string(name, std::min<size_t>(length, VelumoLib::kFileNameChars));
}

bool TImgInfoDialog::FocalFrame(VelumoLib::TPhotoFrame* frame) const {
  *frame = {};
  std::u16string file = ImageFile();
  // Tested before raster_, because the raster of a computed image has the size of the result and
  // not of the photograph. A null image_ makes the cast null and falls through to the raster or
  // the file.
  if (dynamic_cast<VelumoLib::IVelumoCmpImage*>(image_)) {
    // A computed image: the frame of the photograph it was made from.
    const std::optional<std::u16string> source = SourceFile();
    if (!source) return false;
    file = *source;
  } else if (raster_) {
    *frame = RasterFrame(raster_);
    // A frame with no diagonal cannot serve for converting a focal distance, so it counts as
    // unknown.
    return FrameDiagonal(*frame) > 0;
  }
  RXL_IMGINFO info{};
  if (!ReadFileInfo(file, &info)) return false;
  *frame = VelumoLib::PhotoFrameOf(info.Width, info.Height, info.ResolutionX, info.ResolutionY);
  return FrameDiagonal(*frame) > 0;
}

void TImgInfoDialog::PgSetup_Formato() {
  if (busy_) return;
  busy_ = true;
  VelumoGuard(kClass, "PgSetup_Formato", [&] {
    // A modifiable copy, since ReadFileInfo may replace it with the path in the project's folder.
    // The file format and size below are then taken from that path.
    std::u16string file = ImageFile();
    RXL_IMGINFO info{};
    ReadFileInfo(file, &info);
    const auto set = [&](const char* name, const QString& text) {
      if (auto* l = findChild<QLabel*>(name)) l->setText(text);
    };
    set("Fmt_ImgWH", FormatMsg(msg::m3047, int(info.Width), int(info.Height)));
    set("Fmt_ImgDPIs", FormatMsg(msg::m3048, int(info.ResolutionX), int(info.ResolutionY)));
    // Counted in 64 bits: 32 bits per pixel do not fit a 32-bit count.
    const uint32_t b = std::min<uint32_t>(info.BitsPerPixel, 63);
    // The cap at 63 keeps the shift defined for a 64-bit value. 8 bits give 256 colours and 24
    // give 16777216. From 24 bits on the count is passed as text; below that it is at most 8388608
    // and fits an int.
    const uint64_t colours = uint64_t(1) << b;
    set("Fmt_ImgBPP", b >= 24 ? FormatMsg(msg::m3049, Text(QString::number(colours)), int(b))
                              : FormatMsg(msg::m3050, int(colours), int(b)));
    ImageFormatInfo fmt{};
    fmt.Size = sizeof fmt;
    set("Fmt_ImgFFmt", !file.empty() && Rasfil::GetFileFormatInfo(0, file.c_str(), &fmt) == 0
                           ? QString::fromUtf16(fmt.Description)
                           : QString());
    std::error_code ec;
    // With an error_code, file_size reports failure through ec instead of throwing. A failed
    // query, an empty name and an empty file all lead to message 3051.
    const uint64_t size = file.empty() ? 0 : fs::file_size(fs::path(file), ec);
    set("Fmt_ImgFSz", ec || size == 0 ? M(3051) : Megabytes(size));
    // Bits are rounded up to whole bytes per pixel, so 1 bit counts as one byte. 4000 by 3000
    // pixels at 24 bits take 36000000 bytes, shown as 34.33. The cast comes first so that the
    // product is formed in 64 bits.
    const uint64_t ram = uint64_t((info.BitsPerPixel + 7) / 8) * info.Width * info.Height;
    set("Fmt_ImgRAMSz", Megabytes(ram));
    set("Fmt_ImgIsLoaded", M(raster_ ? 509 : 508));
  });
  busy_ = false;
}

void TImgInfoDialog::PgSetup_EXIF() {
  if (busy_) return;
  busy_ = true;
  VelumoGuard(kClass, "PgSetup_EXIF",
              [&] { BuildExifTree(exifTree_, exif_.get(), showAll_->isChecked()); });
  busy_ = false;
}

void TImgInfoDialog::PgSetup_Elaborazioni() {
  if (busy_) return;
  auto* cmp = dynamic_cast<VelumoLib::IVelumoCmpImage*>(image_);
  // The tab is looked up through its page's object name, so its position may change freely. It is
  // hidden unless the image is a computed one.
  const int tab = pages_->indexOf(findChild<QWidget*>("TabSheet_Elab"));
  pages_->setTabVisible(tab, cmp != nullptr);
  if (!cmp) return;
  busy_ = true;
  const auto set = [&](const char* name, const QString& text) {
    if (auto* l = findChild<QLabel*>(name)) l->setText(text);
  };
  const QString dashes6 = QStringList(6, QStringLiteral("-")).join('\n');
  uint32_t kind = 0;
  cmp->GetCompKindID(&kind);
  auto* rect = dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(image_);
  // Both the kind and the interface must agree before the rectification's values are read; other
  // computed images get message 3089 and dashes.
  if (kind == VelumoLib::kCompKindRect && rect) {
    const std::optional<std::u16string> source = SourceFile();
    set("Elab_SrcImgLabel2", source ? QString::fromStdU16String(*source) : QStringLiteral("-"));
    set("Elab_KindLabel2", M(3084));
    double omega = 0, fi = 0, kappa = 0, focal = 0;
    rect->GetOmega(&omega);
    rect->GetFi(&fi);
    rect->GetKappa(&kappa);
    rect->GetFocalDist(&focal);
    // The angles arrive in radians: 0.5 becomes 28.65 degrees.
    const double deg = 180.0 / std::numbers::pi;
    VelumoLib::TPhotoFrame frame;
    // The focal distance is turned into its 35 mm equivalent with the source photograph's frame,
    // as on the general page. An unknown frame gives 0, which prints as a dash.
    const double equivalent = FocalFrame(&frame) ? EquivalentFocal(focal, frame) : 0.0;
    set("Elab_ParamsLabel2",
        QStringList{FormatMsg(msg::m3085, omega * deg), FormatMsg(msg::m3086, fi * deg),
                    FormatMsg(msg::m3087, kappa * deg),
                    equivalent > 0 ? FormatMsg(msg::m3090, equivalent * 1000) : QStringLiteral("-")}
            .join('\n'));
  } else {
    set("Elab_SrcImgLabel2", QStringLiteral("-"));
    set("Elab_KindLabel2", M(3089));
    set("Elab_ParamsLabel2", QStringList(4, QStringLiteral("-")).join('\n'));
  }
  set("Elab_MoreInfosLabel2", dashes6);
  busy_ = false;
}

void TImgInfoDialog::PgSetup_Scala() {
  auto* cmp = dynamic_cast<VelumoLib::IVelumoCmpImage*>(image_);
  const int tab = pages_->indexOf(findChild<QWidget*>("TabSheet_Scaling"));
  pages_->setTabVisible(tab, cmp != nullptr);
  if (!cmp) return;
  uint32_t kind = 0;
  cmp->GetCompKindID(&kind);
  auto* rect = dynamic_cast<VelumoLib::IVelumoRectifiedImage*>(image_);
  if (kind != VelumoLib::kCompKindRect || !rect) return;
  static const char* const kValues[] = {"CoordOrgLabel2",  "WLabel2",        "HLabel2",
                                        "ResLabel2",       "CADScaleLabel2", "RealScaleHLabel2",
                                        "RealScaleVLabel2"};
  const auto set = [&](const char* name, const QString& text) {
    if (auto* l = findChild<QLabel*>(name)) l->setText(text);
  };
  Pixara::IGfxRotoTrans* raw = nullptr;
  // Without a transformation no ground value can be worked out, so all seven rows show message
  // 3109.
  if (rect->GetRotoTrans(&raw) != 0 || !raw) {
    for (const char* name : kValues) set(name, M(3109));
    return;
  }
  auto rt = Fondix::StdRef<Pixara::IGfxRotoTrans>::Adopt(raw);
  std::u16string file = ImageFile();
  RXL_IMGINFO info{};
  ReadFileInfo(file, &info);
  const auto map = [&](double x, double y) {
    Kartex::T_POINT2D in{x, y}, out{};
    rt->MapDrawingToSpace(&in, &out);
    return out;
  };
  // Signed copies, so that the test for a usable size and resolution below and the message
  // arguments work on plain ints.
  const int w = int(info.Width), h = int(info.Height);
  const int rx = int(info.ResolutionX), ry = int(info.ResolutionY);
  // The image's lower left corner (drawing point 0, 0), and the lengths of
  // its sides on the ground.
  const Kartex::T_POINT2D o = map(0, 0), right = map(w, 0), up = map(0, h);
  // The distance between mapped corners gives the side's length even when the image is rotated on
  // the ground: from (100, 200) to (103, 204) it is 5.
  const double W = std::hypot(right.x - o.x, right.y - o.y);
  const double H = std::hypot(up.x - o.x, up.y - o.y);
  set("CoordOrgLabel2", FormatMsg(msg::m3110, o.x, o.y));
  set("WLabel2", FormatMsg(msg::m3111, w, W));
  set("HLabel2", FormatMsg(msg::m3112, h, H));
  set("ResLabel2", FormatMsg(msg::m3113, rx, ry));
  // Without a size or a resolution there is no print scale.
  if (w <= 0 || h <= 0 || rx <= 0 || ry <= 0) {
    for (const char* name : {"CADScaleLabel2", "RealScaleHLabel2", "RealScaleVLabel2"})
      set(name, M(3108));
    // Leaving here also keeps the divisions below away from a zero width, height or resolution.
    // The origin, side lengths and resolution are already shown.
    return;
  }
  // w pixels at rx per inch print w * 0.0254 / rx metres wide. 3000 pixels at 300 give 0.254, and
  // a ground side of 25.4 then makes the scale 100. The CAD scale below is the mean of the two
  // directions.
  const double sH = W / (w * 0.0254 / rx);
  const double sV = H / (h * 0.0254 / ry);
  set("CADScaleLabel2", FormatMsg(msg::m3114, (sH + sV) * 0.5, W));
  set("RealScaleHLabel2", FormatMsg(msg::m3115, sH));
  set("RealScaleVLabel2", FormatMsg(msg::m3116, sV));
}

void TImgInfoDialog::Refuse(QWidget* field, uint32_t msgId) {
  TMsgBox::Show(M(msgId) + '\n' + M(3031), TMsgIcon::kCritical, TMsgButtons::kOk);
  // Focus is set after the message box has been shown, so the user lands in the refused field.
  field->setFocus();
}

void TImgInfoDialog::OkBtnClick() {
  busy_ = true;
  VelumoGuard(kClass, "OkBtnClick", [&] {
    // Edits go into a copy, so a refusal halfway leaves info_ and the image unchanged, and members
    // without a field on the form keep their values.
    VelumoLib::VelumoImageInfo rec = info_;
    SetField(rec.Code, code_->text(), 79);
    SetField(rec.Subject, subject_->text(), 119);
    QString description = description_->toPlainText();
    // Existing CR LF pairs are reduced to LF first; otherwise the second replacement would turn
    // them into CR CR LF.
    description.replace(QStringLiteral("\r\n"), "\n").replace('\n', QStringLiteral("\r\n"));
    // Cut after the expansion, because each line break now takes two characters. The cut can fall
    // between CR and LF; the loop that follows removes the stray CR along with any trailing empty
    // lines.
    description.truncate(1023);
    while (description.endsWith('\r') || description.endsWith('\n')) description.chop(1);
    SetField(rec.Description, description, 1023);
    SetField(rec.Author, author_->text(), 79);

    struct TField {
      QLineEdit* edit;
      long min, max;
      uint32_t msg;
      bool wide;  // 16-bit field
    };
    // The order is fixed: values[] takes the same indices, and the code below reads 0 to 2 as day,
    // month and year and 3 to 5 as hour, minute and second.
    const TField fields[] = {{day_, 1, 31, 3030, true},       {month_, 1, 12, 3030, true},
                             {year_, 1900, 9999, 3030, true}, {hour_, 0, 24, 3032, false},
                             {minute_, 0, 59, 3032, false},   {second_, 0, 59, 3032, false}};
    long values[6];
    for (int i = 0; i < 6; ++i) {
      const TField& f = fields[i];
      const QString text = f.edit->text().trimmed();
      // An empty field becomes -2 and is accepted. Text such as "1x" becomes -1, which is refused
      // because no range here starts below 0.
      values[i] = text.isEmpty() ? -2 : IntegerOf(text);
      if (values[i] != -2 && (values[i] < f.min || values[i] > f.max)) {
        Refuse(f.edit, f.msg);
        return;
      }
    }
    // 24 o'clock only as the day's end, as picture files may give it.
    if (values[3] == 24 && (values[4] > 0 || values[5] > 0)) {
      Refuse(hour_, 3032);
      return;
    }
    // Only empty fields are still negative at this point, as the loop has returned on -1. They
    // become the marks that PgSetup_Generale shows as blank.
    rec.Day = values[0] < 0 ? 0xFFFF : uint16_t(values[0]);
    rec.Month = values[1] < 0 ? 0xFFFF : uint16_t(values[1]);
    rec.Year = values[2] < 0 ? 0xFFFF : uint16_t(values[2]);
    rec.Hour = values[3] < 0 ? 0xFF : uint8_t(values[3]);
    rec.Minute = values[4] < 0 ? 0xFF : uint8_t(values[4]);
    rec.Second = values[5] < 0 ? 0xFF : uint8_t(values[5]);

    double v = 0;
    if (!focalFrameKnown_ || focal_->text() == focalShown_) {
      // Unchanged, or without a frame to take it on: as stored.
    } else if (focal_->text().trimmed().isEmpty()) {
      rec.FocalDistance = -1.0;
    } else if (!NumberOf(focal_->text(), &v) || v < 0.00099) {
      Refuse(focal_, 3033);
      return;
    } else {
      // Reverses the display: 50 typed becomes 0.05 and is converted with the same frame that was
      // used to show the old value.
      rec.FocalDistance = FocalFromEquivalent(v * 0.001, focalFrame_);
    }
    if (distance_->text().trimmed().isEmpty()) {
      // A distance of -1 shows as an empty field, since PgSetup_Generale prints only values above
      // 0.
      rec.ObjectDistance = -1.0;
    } else if (!NumberOf(distance_->text(), &v) || v < 0) {
      Refuse(distance_, 3034);
      return;
    } else {
      rec.ObjectDistance = v;
    }
    // Reached only after the checks have passed. info_ is updated first, so Info() returns the new
    // record once the dialog has closed as accepted.
    info_ = rec;
    if (image_) image_->SetImageInfo(&info_);
    done(QDialog::Accepted);
  });
  // Cleared outside the guarded block, so that the early returns after a refusal pass through here
  // as well.
  busy_ = false;
}

}  // namespace velumo
