/*
 * Turns a picture's Exif sets into a tree of readable lines. BuildExifTree makes the root and
 * passes the sets to ShowExifSet, which adds a node for a set and one for each entry it shows. For
 * an entry, ExifTagToText looks up a name and an explanation in the table for the set's kind, and
 * FormatExifValue writes the value itself. An empty name is the sign that an entry is not to be
 * shown. The tables hold message numbers, which M turns into text.
 */
#include "velumo/project/exif_view.h"

#include <QApplication>
#include <QStyle>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <span>

#include "platform/fondix/std_ref.h"
#include "velumo/foundation/messages.h"
#include "velumo/foundation/velumo_guard.h"

namespace velumo {
namespace {

using Exifra::ExifEntry;

QString M(uint32_t id) {
  return GetMsg(msg::FromRange(id, 0));
}

// How a tag's value is explained.
enum class TExplain : uint8_t {
  kNone,
  kFixed,        // one text after any value
  kChoice,       // a text chosen by one unsigned value
  kSubSampling,  // "(a:b)" of two unsigned values
  kComponents,   // four bytes, each a colour component
  kFirstByte,    // a text chosen by the first byte of a one-byte value
  kFocal,        // one text with the show-all option, another without
  kFixedAll,     // a fixed text shown only with the show-all option
};

// One value and the number of the message that explains it.
struct TChoice {
  uint32_t value;
  uint32_t msg;
};

// One known tag: its name, whether it is shown without the show-all option, and how its value is
// explained. Which of the last two fields matter depends on explain.
struct TTagRow {
  uint32_t tag;
  // When false, the tag appears only with the show-all option.
  bool byDefault;
  uint32_t name;
  TExplain explain;
  uint32_t fixed;  // the fixed text, or the text for other values
  std::initializer_list<TChoice> choices;
};

using K = TExplain;

// Searched from the top by tag number, so the rows need no order. Tag 259 with value 6 is
// explained by message 3308; with value 5, which is not listed, by 3309.
const TTagRow kMainRows[] = {
    {256, false, 3300, K::kFixed, 3301, {}},
    {257, false, 3302, K::kFixed, 3303, {}},
    {258, false, 3304, K::kFixed, 3305, {}},
    {259, false, 3306, K::kChoice, 3309, {{1, 3307}, {6, 3308}}},
    {262, false, 3310, K::kChoice, 3313, {{2, 3311}, {6, 3312}}},
    {274, false, 3314, K::kChoice, 3319, {{1, 3315}, {3, 3316}, {6, 3317}, {8, 3318}}},
    {277, false, 3320, K::kNone, 0, {}},
    {284, false, 3321, K::kChoice, 3324, {{1, 3322}, {2, 3323}}},
    {530, false, 3325, K::kSubSampling, 0, {}},
    {531, false, 3326, K::kChoice, 3329, {{1, 3327}, {2, 3328}}},
    {282, false, 3330, K::kNone, 0, {}},
    {283, false, 3331, K::kNone, 0, {}},
    {296, false, 3332, K::kChoice, 3335, {{2, 3333}, {3, 3334}}},
    {273, false, 3336, K::kNone, 0, {}},
    {278, false, 3337, K::kNone, 0, {}},
    {279, false, 3338, K::kFixed, 3339, {}},
    {513, false, 3340, K::kNone, 0, {}},
    {514, false, 3341, K::kFixed, 3342, {}},
    {301, false, 3343, K::kFixed, 3344, {}},
    {318, false, 3345, K::kNone, 0, {}},
    {319, false, 3346, K::kNone, 0, {}},
    {529, false, 3347, K::kNone, 0, {}},
    {532, false, 3348, K::kNone, 0, {}},
    {306, true, 3349, K::kNone, 0, {}},
    {270, true, 3350, K::kNone, 0, {}},
    {271, true, 3351, K::kNone, 0, {}},
    {272, true, 3352, K::kNone, 0, {}},
    {305, false, 3353, K::kNone, 0, {}},
    {315, true, 3354, K::kNone, 0, {}},
    {33432, true, 3355, K::kNone, 0, {}},
};

// Works like the main table. Tag 34850 with value 2 gives message 3391 and with value 9 the
// fallback 3398. Tags 37377 to 37381 share the explanation 3405.
const TTagRow kExifRows[] = {
    {36864, false, 3357, K::kNone, 0, {}},
    {40960, false, 3358, K::kNone, 0, {}},
    {40961, false, 3359, K::kChoice, 3362, {{1, 3360}, {65535, 3361}}},
    {37121, false, 3363, K::kComponents, 0, {}},
    {37122, false, 3371, K::kFixed, 3372, {}},
    {40962, false, 3373, K::kFixed, 3374, {}},
    {40963, false, 3375, K::kFixed, 3376, {}},
    {37500, false, 3377, K::kNone, 0, {}},
    {37510, false, 3378, K::kNone, 0, {}},
    {40964, false, 3379, K::kNone, 0, {}},
    {36867, false, 3380, K::kNone, 0, {}},
    {36868, true, 3381, K::kNone, 0, {}},
    {37520, false, 3382, K::kNone, 0, {}},
    {37521, false, 3383, K::kNone, 0, {}},
    {37522, false, 3384, K::kNone, 0, {}},
    {33434, false, 3385, K::kFixed, 3386, {}},
    {33437, true, 3387, K::kNone, 0, {}},
    {34850,
     true,
     3388,
     K::kChoice,
     3398,
     {{0, 3389},
      {1, 3390},
      {2, 3391},
      {3, 3392},
      {4, 3393},
      {5, 3394},
      {6, 3395},
      {7, 3396},
      {8, 3397}}},
    {34852, false, 3399, K::kFixed, 3400, {}},
    {34855, false, 3401, K::kNone, 0, {}},
    {34856, false, 3402, K::kFixed, 3403, {}},
    {37377, false, 3404, K::kFixed, 3405, {}},
    {37378, false, 3406, K::kFixed, 3405, {}},
    {37379, false, 3407, K::kFixed, 3405, {}},
    {37380, false, 3408, K::kFixed, 3405, {}},
    {37381, false, 3409, K::kFixed, 3405, {}},
    {37382, true, 3410, K::kFixed, 3411, {}},
    {37383,
     false,
     3412,
     K::kChoice,
     3420,
     {{0, 3413}, {1, 3414}, {2, 3415}, {3, 3416}, {4, 3417}, {5, 3418}, {6, 3419}}},
    {37384,
     false,
     3421,
     K::kChoice,
     3432,
     {{0, 3422},
      {1, 3423},
      {2, 3424},
      {3, 3425},
      {17, 3426},
      {18, 3427},
      {19, 3428},
      {20, 3429},
      {21, 3430},
      {22, 3431}}},
    {37385, false, 3433, K::kChoice, 3438, {{0, 3434}, {1, 3435}, {5, 3436}, {7, 3437}}},
    {37386, true, 3439, K::kFocal, 0, {}},
    {41483, false, 3442, K::kFixed, 3443, {}},
    {41484, false, 3444, K::kFixed, 3445, {}},
    {41486, true, 3446, K::kFixedAll, 3447, {}},
    {41487, true, 3448, K::kFixedAll, 3449, {}},
    {41488, true, 3450, K::kChoice, 3453, {{2, 3451}, {3, 3452}}},
    {41492, true, 3454, K::kFixed, 3455, {}},
    {41493, false, 3456, K::kNone, 0, {}},
    {41495,
     false,
     3457,
     K::kChoice,
     3465,
     {{1, 3458}, {2, 3459}, {3, 3460}, {4, 3461}, {5, 3462}, {7, 3463}, {8, 3464}}},
    {41728, false, 3466, K::kFirstByte, 3468, {{3, 3467}}},
    {41729, true, 3469, K::kFirstByte, 3471, {{1, 3470}}},
    {41730, false, 3472, K::kNone, 0, {}},
};

// GPS references hold a text whose first character decides; the
// altitude reference holds a number.
struct TGpsRow {
  // Unlike TTagRow there is no flag for the default view: GpsTagToText names a tag whatever the
  // show-all option says.
  uint32_t tag;
  uint32_t name;
  TExplain explain;
  uint32_t fixed;
  std::initializer_list<TChoice> choices;  // by character, or by number
};

// Letters are matched by their character code: for tag 1 an "N" gives 3476, an "S" 3477 and other
// text 3478.
const TGpsRow kGpsRows[] = {
    {0, 3474, K::kNone, 0, {}},
    {1, 3475, K::kFirstByte, 3478, {{'N', 3476}, {'S', 3477}}},
    {2, 3479, K::kNone, 0, {}},
    {3, 3480, K::kFirstByte, 3483, {{'E', 3481}, {'W', 3482}}},
    {5, 3484, K::kChoice, 3486, {{0, 3485}}},
    {6, 3487, K::kFixed, 3888, {}},
    {7, 3489, K::kFixed, 3490, {}},
    {8, 3491, K::kNone, 0, {}},
    {9, 3492, K::kFirstByte, 3495, {{'A', 3493}, {'V', 3494}}},
    {10, 3496, K::kFirstByte, 3499, {{'2', 3497}, {'3', 3498}}},
    {11, 3500, K::kFixed, 3501, {}},
    {12, 3502, K::kFirstByte, 3506, {{'K', 3503}, {'M', 3504}, {'N', 3505}}},
    {13, 3507, K::kNone, 0, {}},
    {14, 3508, K::kFirstByte, 3511, {{'T', 3509}, {'M', 3510}}},
    {15, 3512, K::kNone, 0, {}},
    {16, 3513, K::kFirstByte, 3516, {{'T', 3514}, {'M', 3515}}},
    {17, 3517, K::kNone, 0, {}},
    {18, 3518, K::kNone, 0, {}},
    {19, 3519, K::kFirstByte, 3522, {{'N', 3520}, {'S', 3521}}},
    {20, 3523, K::kNone, 0, {}},
    {21, 3524, K::kFirstByte, 3527, {{'E', 3525}, {'W', 3526}}},
    {22, 3528, K::kNone, 0, {}},
    {23, 3529, K::kFirstByte, 3532, {{'T', 3530}, {'M', 3531}}},
    {24, 3533, K::kNone, 0, {}},
    {25, 3534, K::kFirstByte, 3538, {{'K', 3535}, {'M', 3536}, {'N', 3537}}},
    {26, 3539, K::kNone, 0, {}},
};

// Answers false, leaving v alone, unless the entry holds exactly one unsigned number. A single
// number lies in the Value field itself, so it is copied from there and not through a pointer.
bool OneUnsigned(const ExifEntry& e, uint32_t* v) {
  if (e.Count != 1 || (e.Kind != Exifra::kExifUnsigned)) return false;
  std::memcpy(v, &e.Value, 4);
  return true;
}

// Bytes are reached through the pointer in Value even when there is just one. Null means another
// kind, no bytes or a null pointer, and callers must test for it.
const uint8_t* BytesOf(const ExifEntry& e) {
  if (e.Kind != Exifra::kExifBytes || e.Count == 0) return nullptr;
  return reinterpret_cast<const uint8_t*>(uintptr_t(e.Value));
}

QString TextOf(const ExifEntry& e) {
  if (e.Kind != Exifra::kExifText || !e.Value) return {};
  // No length is passed, so the text is read up to its terminating zero.
  return QString::fromUtf16(reinterpret_cast<const char16_t*>(uintptr_t(e.Value)));
}

// The first matching row wins; a value that is not listed gets the message in other.
QString Choose(std::initializer_list<TChoice> choices, uint32_t value, uint32_t other) {
  for (const TChoice& c : choices)
    if (c.value == value) return M(c.msg);
  return M(other);
}

// Gives the text that follows the value, or an empty string when the row has no explanation or the
// entry lacks the kind or count the row expects. The raw value is still shown in that case.
QString ExplainValue(const TTagRow& row, const ExifEntry& e, bool showAll) {
  uint32_t v = 0;
  switch (row.explain) {
    case K::kNone:
      return {};
    case K::kFixed:
      return M(row.fixed);
    case K::kFixedAll:
      return showAll ? M(row.fixed) : QString();
    case K::kFocal:
      return M(showAll ? 3440 : 3441);
    case K::kChoice:
      return OneUnsigned(e, &v) ? Choose(row.choices, v, row.fixed) : QString();
    case K::kSubSampling: {
      if (e.Kind != Exifra::kExifUnsigned || e.Count != 2 || !e.Value) return {};
      const auto* p = reinterpret_cast<const uint32_t*>(uintptr_t(e.Value));
      // The values 2 and 1 give "(2:1)".
      return QStringLiteral("(%1:%2)").arg(p[0]).arg(p[1]);
    }
    case K::kComponents: {
      const uint8_t* p = BytesOf(e);
      if (!p || e.Count != 4) return {};
      QString text = QStringLiteral("(");
      for (int i = 0; i < 4; ++i) {
        // Bytes 1 to 6 map to messages 3364 to 3369 and larger ones to 3370, while 0 adds nothing.
        // The bytes 1, 2, 3, 0 give the texts of 3364, 3365 and 3366 in parentheses.
        if (p[i] >= 1 && p[i] <= 6)
          text += M(3364 + p[i] - 1);
        else if (p[i] != 0)
          text += M(3370);
      }
      return text + ')';
    }
    case K::kFirstByte: {
      const uint8_t* p = BytesOf(e);
      if (!p || e.Count != 1) return {};
      return Choose(row.choices, p[0], row.fixed);
    }
  }
  return {};
}

void TableTagToText(std::span<const TTagRow> rows, uint32_t otherMsg, const ExifEntry& e,
                    bool showAll, QString* name, QString* value) {
  for (const TTagRow& row : rows) {
    if (row.tag != e.Tag) continue;
    // Returning with the name still empty is what hides the tag from the tree.
    if (!row.byDefault && !showAll) return;
    *name = M(row.name);
    *value = ExplainValue(row, e, showAll);
    return;
  }
  // A tag without a row is named by its number, and only with the show-all option. The main table
  // passes 3356 as otherMsg; another number selects the text of 3473.
  if (showAll)
    *name =
        otherMsg == 3356 ? FormatMsg(msg::m3356, int(e.Tag)) : FormatMsg(msg::m3473, int(e.Tag));
}

// Gives a name to tags without a row too, by number, so no GPS entry is dropped at this step. Rows
// explained in ways not handled below leave the value text empty.
void GpsTagToText(const ExifEntry& e, QString* name, QString* value) {
  for (const TGpsRow& row : kGpsRows) {
    if (row.tag != e.Tag) continue;
    *name = M(row.name);
    uint32_t v = 0;
    if (row.explain == K::kFixed) {
      *value = M(row.fixed);
    } else if (row.explain == K::kChoice) {
      if (OneUnsigned(e, &v)) *value = Choose(row.choices, v, row.fixed);
    } else if (row.explain == K::kFirstByte) {
      // In this table kFirstByte means the first character of a text, not a byte. An empty text
      // gives 0, which matches no listed letter and so gets the fallback message.
      const QString text = TextOf(e);
      *value = Choose(row.choices, text.isEmpty() ? 0u : uint32_t(text[0].unicode()), row.fixed);
    }
    return;
  }
  *name = FormatMsg(msg::m3540, int(e.Tag));
}

void InteropTagToText(const ExifEntry& e, QString* name, QString* value) {
  if (e.Tag == 1) {
    *name = M(3541);
    // Only the text "R98", in upper or lower case, is explained; other texts are shown as they
    // are.
    if (TextOf(e).compare(QStringLiteral("R98"), Qt::CaseInsensitive) == 0) *value = M(3542);
    return;
  }
  *name = FormatMsg(msg::m3543, int(e.Tag));
}

uint32_t KindOf(Exifra::IExifSet* set) {
  // The starting value stands if GetKind does not set one, since its result is not looked at.
  uint32_t kind = Exifra::kExifSetOther;
  set->GetKind(&kind);
  return kind;
}

QIcon TreeIcon(int index) {
  QStyle* style = QApplication::style();
  switch (index) {
    case 1:
      return style->standardIcon(QStyle::SP_DirIcon);
    case 2:
      return style->standardIcon(QStyle::SP_FileIcon);
    default:
      return style->standardIcon(QStyle::SP_ArrowRight);
  }
}

QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, int icon) {
  // The parent item owns the new node and deletes it with itself, as Qt tree items do.
  auto* node = new QTreeWidgetItem(parent, {text});
  node->setIcon(0, TreeIcon(icon));
  // The icon number is kept with the node as well, so a node's level can be told later without
  // comparing icons.
  node->setData(0, Qt::UserRole, icon);
  return node;
}

// Lines end at CR LF, else CR, else LF.
QStringList SplitLines(QString value) {
  QStringList lines;
  for (;;) {
    // CR LF is sought first so that the pair counts as one break: "a\r\nb" gives "a" and "b" with
    // no empty line between them. A text that ends in a break gives an empty last line.
    qsizetype at = value.indexOf(QStringLiteral("\r\n"));
    qsizetype skip = 2;
    if (at < 0) {
      at = value.indexOf('\r');
      skip = 1;
    }
    if (at < 0) at = value.indexOf('\n');
    if (at < 0) {
      lines << value;
      return lines;
    }
    lines << value.left(at);
    value = value.mid(at + skip);
  }
}

// Adds one set below parent: a titled node, then its subsets when asked for, then its entries. It
// calls itself for subsets, so nested sets become nested nodes.
void ShowExifSet(QTreeWidgetItem* parent, Exifra::IExifSet* set, bool withSubSets, bool showAll) {
  VelumoGuard("TImgInfoDialog", "ShowExifSet", [&] {
    const uint32_t kind = KindOf(set);
    uint32_t title = 0;
    // Kinds 0 and 1 are shown in either mode, 2 to 4 only with the show-all option. The title
    // number follows the kind, so kind 3 takes message 3203.
    if (kind == 0 || kind == 1)
      title = 3200 + kind;
    else if (kind <= 4 && showAll)
      title = 3200 + kind;
    // A set without a title is left out whole, together with its entries and subsets.
    if (!title) return;
    QTreeWidgetItem* dir = AddNode(parent, M(title), 1);
    uint32_t count = 0;
    if (withSubSets && set->GetSubSetCount(&count) == 0) {
      for (uint32_t i = 0; i < count; ++i) {
        Exifra::IExifSet* raw = nullptr;
        // A subset that cannot be fetched is passed over and the remaining ones are still shown.
        if (set->GetSubSet(i, &raw) != 0 || !raw) continue;
        auto sub = Fondix::StdRef<Exifra::IExifSet>::Adopt(raw);
        ShowExifSet(dir, sub.get(), true, showAll);
      }
    }
    // count still holds the number of subsets. Without the reset, a GetEntryCount that fails
    // without writing would have that number taken for entries.
    count = 0;
    set->GetEntryCount(&count);
    for (uint32_t i = 0; i < count; ++i) {
      // A fresh entry for each round, so nothing is carried over from the one before. Its size has
      // to be filled in before GetEntry is called.
      ExifEntry e{};
      e.Size = sizeof e;
      if (set->GetEntry(i, &e) != 0) continue;
      QString name, explain;
      ExifTagToText(kind, e, showAll, &name, &explain);
      if (name.isEmpty()) continue;
      QString value = FormatExifValue(e);
      // Added before the split into lines, so for a value of several lines the explanation stands
      // at the end of the last one.
      if (!explain.isEmpty()) value += ' ' + explain;
      if (!value.contains('\r') && !value.contains('\n')) {
        AddNode(dir, name + QStringLiteral(": ") + value, 2);
        continue;
      }
      const QStringList lines = SplitLines(value);
      // The first line stays beside the name and the others become child nodes, which keeps a tree
      // row to a single line.
      QTreeWidgetItem* node = AddNode(dir, name + QStringLiteral(": ") + lines.front(), 2);
      for (qsizetype k = 1; k < lines.size(); ++k) AddNode(node, lines[k], 3);
    }
  });
}

}  // namespace

// Writes an entry's values as text: whole for a text entry, otherwise as a list with commas, cut
// at kExifMaxShownValues. No values, a kind beyond bytes or a null pointer give an empty string.
QString FormatExifValue(const ExifEntry& e) {
  if (e.Count == 0) return {};
  if (e.Kind == Exifra::kExifText) return TextOf(e);
  if (e.Kind > Exifra::kExifBytes) return {};
  const uint32_t shown = std::min(e.Count, kExifMaxShownValues);
  // One number lies in the Value field; several numbers, and bytes in any count, lie where Value
  // points. OneUnsigned and BytesOf rely on the same layout.
  const bool inPlace = e.Count == 1 && e.Kind != Exifra::kExifBytes;
  const void* values = inPlace ? static_cast<const void*>(&e.Value)
                               : reinterpret_cast<const void*>(uintptr_t(e.Value));
  if (!values) return {};
  QString text;
  for (uint32_t i = 0; i < shown; ++i) {
    // A line break goes before values 16, 32 and so on, counted from 0: 40 values make lines of
    // 16, 16 and 8. ShowExifSet later splits the text at these breaks.
    if (i) text += (i % 16 == 0) ? QStringLiteral(",\n") : QStringLiteral(",");
    switch (e.Kind) {
      case Exifra::kExifSigned: {
        int32_t v;
        // Copied bytewise, so the values need no particular alignment in memory.
        std::memcpy(&v, static_cast<const char*>(values) + 4 * i, 4);
        text += QString::number(v);
        break;
      }
      case Exifra::kExifUnsigned: {
        uint32_t v;
        std::memcpy(&v, static_cast<const char*>(values) + 4 * i, 4);
        text += QString::number(v);
        break;
      }
      case Exifra::kExifReal: {
        double v;
        // Reals take 8 bytes each, not 4, and are written with four decimals: 0.5 becomes
        // "0.5000".
        std::memcpy(&v, static_cast<const char*>(values) + 8 * i, 8);
        text += QString::number(v, 'f', 4);
        break;
      }
      default:
        // Bytes are written as two upper-case hexadecimal digits, so 10 becomes "0A".
        text += QStringLiteral("%1")
                    .arg(static_cast<const uint8_t*>(values)[i], 2, 16, QLatin1Char('0'))
                    .toUpper();
        break;
    }
  }
  // Marks that the list was cut and the entry holds more values than are shown.
  if (shown < e.Count) text += QStringLiteral(",...");
  return text;
}

void ExifTagToText(uint32_t kind, const ExifEntry& e, bool showAll, QString* name, QString* value) {
  // Both are cleared first, so a caller may reuse its strings and an empty name on return means
  // the entry is not shown.
  name->clear();
  value->clear();
  switch (kind) {
    case Exifra::kExifSetMain:
      TableTagToText(kMainRows, 3356, e, showAll, name, value);
      break;
    case Exifra::kExifSetExif:
      TableTagToText(kExifRows, 3473, e, showAll, name, value);
      break;
    case Exifra::kExifSetGps:
      GpsTagToText(e, name, value);
      break;
    case Exifra::kExifSetInterop:
      InteropTagToText(e, name, value);
      break;
    // Other kinds have no table, so their entries stay unnamed and do not appear.
    default:
      break;
  }
}

void BuildExifTree(QTreeWidget* tree, Exifra::IExifSet* set, bool showAll) {
  // Repainting is held back until the tree is complete, and has to be switched on again at the
  // end.
  tree->setUpdatesEnabled(false);
  tree->clear();
  auto* root = new QTreeWidgetItem(tree, {M(3205)});
  root->setIcon(0, TreeIcon(1));
  root->setData(0, Qt::UserRole, 1);
  if (set) {
    // The main set is shown without its subsets because the loop below adds them directly under
    // the root, beside the main set and not inside it. From there on, deeper subsets nest.
    ShowExifSet(root, set, false, showAll);
    uint32_t count = 0;
    if (set->GetSubSetCount(&count) == 0)
      for (uint32_t i = 0; i < count; ++i) {
        Exifra::IExifSet* raw = nullptr;
        if (set->GetSubSet(i, &raw) != 0 || !raw) continue;
        auto sub = Fondix::StdRef<Exifra::IExifSet>::Adopt(raw);
        ShowExifSet(root, sub.get(), true, showAll);
      }
  }
  // Reached with a null set, or when none of the sets earned a title: the root then carries
  // message 3206 in place of its usual text.
  if (root->childCount() == 0) root->setText(0, M(3206));
  // Comes after the nodes are added, since it opens only those that exist at the time.
  tree->expandAll();
  tree->setUpdatesEnabled(true);
}

}  // namespace velumo
