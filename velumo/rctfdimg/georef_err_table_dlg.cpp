/*
 * Measures how well a roto-translation fits an image's control points and shows the outcome as a
 * fixed-width text table. ComputeGeoRefResiduals carries each usable point both ways and collects
 * rows, means and counts; GeoRefErrTableLines turns these into lines; the dialog shows the joined
 * lines and can save them. The computing and the formatting do not depend on the dialog. The
 * column widths are spread over several helpers and have to be changed together.
 */
#include "velumo/rctfdimg/georef_err_table_dlg.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/pixara/roto_trans.h"
#include "velumo/foundation/file_dialogs.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/number_text.h"
#include "velumo/foundation/seams.h"
#include "velumo/foundation/velumo_guard.h"
#include "velumolib/project/images.h"

namespace velumo {

namespace {

constexpr char kClass[] = "TGeoRefErrTableDialog";
// A point with either of these bits set takes no part in the residuals.
constexpr std::uint32_t kPointNotUsed = 1u << 0;
constexpr std::uint32_t kPointUnplaced = 1u << 2;

// printf's "%-Ns" and "%Ns" on characters: a longer text widens its line.
QString Left(const QString& text, int width) {
  return text.leftJustified(width, ' ', false);
}
QString Right(const QString& text, int width) {
  return text.rightJustified(width, ' ', false);
}
// Two numbers of 12 places and a comma make 25 characters, the width that the table's columns
// count on. A longer number widens its line.
QString Pair(const Kartex::T_POINT2D& p) {
  return FixedText(p.x, 4, 12) + "," + FixedText(p.y, 4, 12);
}

// 1 + 14 + 1 characters and six times 27 + 1 make 184. The heading, title and point lines come to
// the same length as long as their texts fit: a point line has 15 characters for the code, six
// times 28 for the pairs and a closing bar.
QString Separator() {
  QString line = "+" + QString(14, '-') + "+";
  for (int i = 0; i < 6; ++i) line += QString(27, '-') + "+";
  return line;
}

// A kind without a case here gives an empty name; its label is still printed.
QString MethodName(std::uint32_t kind) {
  switch (kind) {
    case Pixara::kRtKindSimilarity:
      return GetMsg(msg::m22016);
    case Pixara::kRtKindTwoScales:
      return GetMsg(msg::m22017);
    case Pixara::kRtKindSimilarityMirror:
      return GetMsg(msg::m22018);
    default:
      return {};
  }
}

}  // namespace

TGeoRefResiduals ComputeGeoRefResiduals(VelumoLib::IVelumoRectifiedImage* image,
                                        Pixara::IGfxRotoTrans* rt) {
  TGeoRefResiduals out;
  Pixara::GfxRotoTransStreamableCoeffs coeffs{};
  coeffs.Size = sizeof coeffs;
  // Without a roto-translation, or when its coefficients cannot be read, the kind counts as set by
  // hand.
  out.kind = rt && rt->GetCoeffs(&coeffs) == 0 ? coeffs.Kind : Pixara::kRtKindSetByHand;
  // A failed count is put back to 0. This also keeps the loop below from using a null image.
  if (!image || image->GetGCPointCount(&out.total) != 0) out.total = 0;
  double directSum = 0, inverseSum = 0;
  for (std::uint32_t i = 0; i < out.total && rt; ++i) {
    VelumoLib::VelumoRctfdGCPoint p{};
    p.Size = sizeof p;
    // Skipped points stay in total but get no row, which is why the table prints both counts.
    // Flags 0x4 skips a point, 0x2 does not.
    if (image->GetGCPoint(i, &p) != 0 || (p.Flags & (kPointNotUsed | kPointUnplaced))) continue;
    TGeoRefResidualRow row;
    // The search ends at the terminator or at the end of the array, so a code that fills the whole
    // array is read correctly too.
    row.code = QString::fromStdU16String(
        std::u16string(p.Code, std::find(std::begin(p.Code), std::end(p.Code), u'\0')));
    row.image = p.ImagePt;
    row.known = {p.X, p.Y};
    // Gives both results a defined value in case a mapping call leaves its output unwritten.
    row.world = row.back = {0, 0};
    rt->MapDrawingToSpace(&row.image, &row.world);
    rt->MapSpaceToDrawing(&row.known, &row.back);
    row.direct = {row.world.x - row.known.x, row.world.y - row.known.y};
    row.inverse = {row.back.x - row.image.x, row.back.y - row.image.y};
    // The means are taken over lengths, not over squares: residuals of (3, 4) and (0, 1) have the
    // lengths 5 and 1 and the mean 3.
    directSum += std::hypot(row.direct.x, row.direct.y);
    inverseSum += std::hypot(row.inverse.x, row.inverse.y);
    out.rows.push_back(row);
  }
  // Without a row the means keep their 0 and no division by 0 takes place.
  if (!out.rows.empty()) {
    out.meanDirect = directSum / double(out.rows.size());
    out.meanInverse = inverseSum / double(out.rows.size());
  }
  return out;
}

QStringList GeoRefErrTableLines(const TGeoRefResiduals& r) {
  QStringList lines;
  // Each of the two headings spans three columns: 3 times 28 characters less the bar and the two
  // blanks leave 81.
  lines << QString(15, ' ') + "| " + Left(GetMsg(msg::m22006), 81) + " | " +
               Left(GetMsg(msg::m22007), 81) + " |";
  lines << Separator();
  QString titles = "| " + Left(GetMsg(msg::m22008), 13);
  // These six titles belong to the six columns of Separator and to the order of the pairs in the
  // point lines.
  for (std::uint32_t id = 22009; id <= 22014; ++id)
    titles += "| " + Left(GetMsg(msg::FromRange(id, 0)), 26);
  lines << titles + "|";
  lines << Separator();
  for (const TGeoRefResidualRow& row : r.rows)
    lines << "| " + Left(row.code, 13) + "| " + Pair(row.image) + " | " + Pair(row.world) + " | " +
                 Pair(row.direct) + " | " + Pair(row.known) + " | " + Pair(row.back) + " | " +
                 Pair(row.inverse) + " |";
  lines << Separator();
  auto labelled = [](MsgRef<> id, const QString& value) {
    return Right(GetMsg(id), 45) + " : " + value;
  };
  lines << QString() << labelled(msg::m22015, MethodName(r.kind));
  lines << QString() << labelled(msg::m22019, FixedText(r.meanDirect, 4));
  lines << QString() << labelled(msg::m22020, FixedText(r.meanInverse, 4));
  lines << QString() << labelled(msg::m22021, QString::number(r.total));
  lines << QString() << labelled(msg::m22022, QString::number(r.rows.size()));
  lines << GetMsg(msg::m22023);
  return lines;
}

TGeoRefErrTableDialog::TGeoRefErrTableDialog(QWidget* owner,
                                             VelumoLib::IVelumoRectifiedImage* image,
                                             Pixara::IGfxRotoTrans* rotoTrans)
    : QDialog(owner), image_(image), rotoTrans_(rotoTrans) {
  setObjectName("GeoRefErrTableDialog");
  resize(782, 405);
  auto* column = new QVBoxLayout(this);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("ResRE");
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont mono("Courier New");
  // The columns line up only when the characters are equally wide, so a substitute font has to be
  // a monospaced one as well.
  mono.setStyleHint(QFont::Monospace);
  mono.setFixedPitch(true);
  mono.setPointSize(8);
  text_->setFont(mono);
  column->addWidget(text_, 1);
  auto* row = new QHBoxLayout();
  save_ = new QPushButton(this);
  save_->setObjectName("SaveAsTextButton");
  // Keeps Enter on the Close button, the default one, even when this button has the focus.
  save_->setAutoDefault(false);
  close_ = new QPushButton(this);
  close_->setObjectName("CloseButton");
  close_->setDefault(true);
  row->addWidget(save_);
  row->addStretch(1);
  row->addWidget(close_);
  column->addLayout(row);
  connect(save_, &QPushButton::clicked, this, [this] { SaveAsTextButtonClick(); });
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
}

void TGeoRefErrTableDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  VelumoGuard(kClass, "FormShow", [this] { FormShow(); });
}

void TGeoRefErrTableDialog::FormShow() {
  setWindowTitle(GetMsg(msg::m22000));
  save_->setText(GetMsg(msg::m22001));
  close_->setText(GetMsg(msg::m22005));
  // The residuals are computed anew here, so the table reflects the image's points at the time of
  // showing.
  text_->setPlainText(GeoRefErrTableLines(ComputeGeoRefResiduals(image_, rotoTrans_)).join('\n'));
  // The buttons' new captions take their room at once.
  if (layout()) layout()->activate();
}

bool TGeoRefErrTableDialog::SaveAsTextButtonClick() {
  return VelumoGuard(
      kClass, "SaveAsTextButtonClick",
      [this] {
        const QString file = TFileDialogs::Save({GetMsg(msg::m22002),
                                                 GetMsg(msg::m22004),
                                                 1,
                                                 GetMsg(msg::m22003),
                                                 {},
                                                 TFileKind::kTable});
        // No file chosen: nothing is written and no message appears.
        if (file.isEmpty()) return false;
        // The table as text, whatever the control shows it with; the file
        // is replaced only when every byte is written.
        const QByteArray bytes = (text_->toPlainText() + "\n").toUtf8();
        QSaveFile out(file);
        // The order matters: commit is reached only after a complete write. When a step fails,
        // QSaveFile drops its temporary file and a file already there keeps its contents.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
          TMsgBox::Show(GetMsg(msg::m5440) + "\n" + GetMsg(msg::m5441), TMsgIcon::kCritical);
          return false;
        }
        return true;
      },
      false);
}

}  // namespace velumo
