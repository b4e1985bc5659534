/*
 * Keeps a tree of coded items read from comma-separated lines and answers queries by id, code,
 * parent and index, or text. A load passes each line through PrepareLine and StoreRecord, which
 * links the new item to a parent stored earlier, so parents must precede their children. The first
 * item stored becomes the single root. items_ owns the items, while top_, the child lists, the
 * parent links and byCode_ hold plain pointers to them and are valid only until ClearItems. Ids
 * run consecutively from firstID_, which turns an id lookup into an index calculation. Queries
 * hand out filled records, not the items themselves.
 */
#include "velumolib/project/areas_db.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <new>
#include <optional>

#include "platform/fondix/std_ref.h"
#include "platform/lintra/charset.h"
#include "platform/lintra/wide_text.h"
#include "platform/tabrex/tabrex.h"
#include "platform/varix/csv.h"
#include "velumolib/report.h"

namespace VelumoLib {

using namespace AreasDBResult;

namespace {

// As a parent id, 0 selects the top-level list; as an item id it is refused.
constexpr uint32_t kTopLevel = 0;
constexpr uint32_t kBadID = 0xFFFFFFFF;
constexpr char16_t kLoadCaption[] = u"[IDUNERODBImp::LoadFromCSVFile()]\n\n";

void ReportLoad(std::u16string_view what) {
  std::u16string text(kLoadCaption);
  text += what;
  Report(text);
}

std::u16string LineText(size_t lineNumber) {
  std::string n = std::to_string(lineNumber);
  return u"Line " + std::u16string(n.begin(), n.end()) + u": ";
}

// Trimmed, without control characters, runs of spaces as one space.
std::u16string PrepareLine(std::u16string_view line) {
  std::u16string out;
  out.reserve(line.size());
  for (char16_t c : line) {
    // Tabs are dropped here, not turned into spaces, so "A", tab, "B" becomes "AB".
    if (c < 0x20) continue;
    if (c == u' ' && (out.empty() || out.back() == u' ')) continue;
    out.push_back(c);
  }
  // Runs of spaces were already reduced to one, so removing a single character is enough.
  if (!out.empty() && out.back() == u' ') out.pop_back();
  return out;
}

// Leading blanks skipped, read up to the first character that cannot go on
// with the number; 0 without a number.
double ParseValue(std::u16string_view field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == u' ' || field[i] == u'\t')) ++i;
  // from_chars works on char, so the text is narrowed first, ending at the first non-ASCII
  // character or after 400 characters.
  std::string ascii;
  for (; i < field.size() && field[i] < 0x80 && ascii.size() < 400; ++i)
    ascii.push_back(static_cast<char>(field[i]));
  size_t start = 0;
  bool negative = false;
  // from_chars does not accept a leading plus, so the sign is taken off here and applied at the
  // end. "-1.5 m" is parsed from index 1 as 1.5 and returned as -1.5.
  if (!ascii.empty() && (ascii[0] == '+' || ascii[0] == '-')) {
    negative = ascii[0] == '-';
    start = 1;
  }
  // Only decimal digits may begin the number (no "inf", "nan" or hex).
  if (start >= ascii.size() ||
      !(std::isdigit(static_cast<unsigned char>(ascii[start])) || ascii[start] == '.'))
    return 0;
  double value = 0;
  auto [end, ec] = std::from_chars(ascii.data() + start, ascii.data() + ascii.size(), value,
                                   std::chars_format::general);
  // A lone "." or a number too large for a double, such as 1e999, also gives 0.
  if (ec != std::errc() || !std::isfinite(value)) return 0;
  return negative ? -value : value;
}

// FindNextMatch passes both the pattern and the item texts through here, which makes its search
// ignore case.
std::string UpperAnsi(std::u16string_view text) {
  // ASCII needs no converter.
  std::string s(text.size(), '\0');
  bool ascii = true;
  // Stops at the first non-ASCII character; the partly filled s is then replaced by the converted
  // text.
  for (size_t i = 0; i < text.size() && ascii; ++i) {
    ascii = text[i] < 0x80;
    s[i] = (text[i] >= u'a' && text[i] <= u'z') ? char(text[i] - 0x20) : char(text[i]);
  }
  if (ascii) return s;
  s = Lintra::WideToAnsi(text);
  Lintra::UpperCaseAnsi(s);
  return s;
}

}  // namespace

// Counterpart of the new in PathTo, which installs this procedure on the list it returns.
void DUNERODBRecord_ListClearProc(void* data, Tabrex::TPtrListNodeType_Dummy*, void*) {
  delete static_cast<DUNERODBRecord*>(data);
}

IDUNERODBImp::IDUNERODBImp() = default;

IDUNERODBImp::~IDUNERODBImp() {
  ClearItems();
}

int IDUNERODBImp::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IDUNERODB) {
    *out = static_cast<IDUNERODB*>(this);
    // The caller receives a reference of its own and has to release it.
    AddRef();
    return Fondix::kQIOk;
  }
  return IStdDataInterfaceImp::QueryInterface(iid, out);
}

// Items are owned flat by items_, so freeing a tree of any depth takes no
// recursion.
void IDUNERODBImp::ClearItems() {
  // Numbering goes on after the ids just used, so an id kept from before the clear finds nothing
  // later. With firstID_ 1 and three items, the next load starts at 4, and ItemByID rejects 2.
  // Numbering restarts at 1 only when it would reach kBadID.
  if (!items_.empty()) {
    uint64_t next = uint64_t(firstID_) + items_.size();
    firstID_ = next >= kBadID ? 1 : uint32_t(next);
  }
  byCode_.clear();
  top_.clear();
  items_.clear();
}

unsigned IDUNERODBImp::Clear() {
  ClearItems();
  return kOk;
}

unsigned IDUNERODBImp::SaveToCSVFile(const char16_t*) {
  return kNotImplemented;
}

unsigned IDUNERODBImp::LoadFromCSVFile(const char16_t* path) {
  // Runs before the path check, so even a null path empties the database.
  ClearItems();
  if (!path) return kBadArg;
  auto lines = Fondix::StdRef<Tabrex::IStrList>::Adopt(Tabrex::NewStrList());
  if (!lines) return kNoMemory;
  if (unsigned r = lines->LoadFromFile(path); r != 0) {
    ReportLoad(u"The file cannot be read.");
    return kFailed;
  }
  // The views hold no text of their own, so lines must stay alive until LoadFromCSVLines returns.
  std::vector<std::u16string_view> views;
  try {
    views.reserve(lines->Count());
    for (unsigned i = 0; i < lines->Count(); ++i) views.push_back(lines->StringAt(i));
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  return LoadFromCSVLines(views);
}

unsigned IDUNERODBImp::LoadFromCSVLines(const std::vector<std::u16string_view>& lines) {
  ClearItems();
  unsigned answer = kOk;
  try {
    for (size_t i = 0; i < lines.size() && answer == kOk; ++i) {
      std::u16string line = PrepareLine(lines[i]);
      if (line.empty() || line[0] == u';') continue;
      // Skipped blank and comment lines still advance i, so i + 1 is the line's position in the
      // input, counted from 1.
      answer = StoreRecord(line, i + 1);
    }
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so its handler has to come first to be reached.
    answer = kNoMemory;
  } catch (const std::exception& e) {
    std::string what = e.what();
    ReportLoad(u"Exception: " + std::u16string(what.begin(), what.end()));
    answer = kFailed;
  }
  // A load is all or nothing: items stored before the failing line are dropped as well.
  if (answer != kOk) ClearItems();
  return answer;
}

// The columns are parent code, own code, description, short text and value. The row
// "A,A1,Hall,H,12.5" stores A1 below the item with code A.
unsigned IDUNERODBImp::StoreRecord(std::u16string_view row, size_t lineNumber) {
  std::optional<std::vector<std::u16string>> fields = Varix::SplitCSVFields(u',', row);
  // A row the splitter cannot read (an open quote) is passed over.
  if (!fields) return kOk;
  if (fields->size() != 5) {
    std::string n = std::to_string(fields->size());
    ReportLoad(LineText(lineNumber) + u"an item needs 5 fields, this line has " +
               std::u16string(n.begin(), n.end()) + u".");
    return kFailed;
  }
  Item* parent = nullptr;
  // The first item has no parent to find, so its parent column is ignored. Every later row must
  // name a stored code, which keeps the top level at one item.
  if (!top_.empty()) {
    parent = FindByCode((*fields)[0]);
    if (!parent) {
      ReportLoad(LineText(lineNumber) + u"the parent code \"" + (*fields)[0] +
                 u"\" names no item stored before.");
      return kFailed;
    }
  }
  if (items_.size() >= kBadID - 1) return kNoMemory;
  auto item = std::make_unique<Item>();
  // The id must match the position in items_, because ItemByID finds the item by subtracting
  // firstID_.
  item->id = uint32_t(firstID_ + items_.size());
  Lintra::CopyToField(item->code, 16, (*fields)[1]);
  Lintra::CopyToField(item->description, 256, (*fields)[2]);
  Lintra::CopyToField(item->shortText, 8, (*fields)[3]);
  item->value = ParseValue((*fields)[4]);
  item->parent = parent;
  std::vector<Item*>& list = parent ? parent->children : top_;
  // Taken before the push, so it is the item's own index in the list; NextInVisitOrder relies on
  // it to find the next sibling.
  item->indexInParent = uint32_t(list.size());
  list.push_back(item.get());
  // The key comes from the stored code field, not the raw column, so it agrees with the code that
  // ReadItem hands out. try_emplace leaves an existing entry alone, which is how the first of
  // several equal codes wins.
  byCode_.try_emplace(Lintra::FoldCase(Lintra::FieldText(item->code, 16)), item.get());
  // Moving the unique_ptr does not move the Item, so the pointers stored above stay valid as
  // items_ grows. If an allocation throws before this point, LoadFromCSVLines clears the lists
  // without following their pointers.
  items_.push_back(std::move(item));
  return kOk;
}

// Codes shared by several items answer the first one stored.
IDUNERODBImp::Item* IDUNERODBImp::FindByCode(std::u16string_view code) const {
  auto it = byCode_.find(Lintra::FoldCase(code));
  return it == byCode_.end() ? nullptr : it->second;
}

IDUNERODBImp::Item* IDUNERODBImp::ItemByID(uint32_t id) const {
  // Rejects ids from earlier loads and keeps the subtraction below from wrapping.
  if (id < firstID_) return nullptr;
  uint64_t index = uint64_t(id) - firstID_;
  return index < items_.size() ? items_[index].get() : nullptr;
}

// Walks the tree depth first without a stack: first child, else next sibling, else the next
// sibling of the nearest ancestor that has one. If A holds B and C, and B holds D, the order is A,
// B, D, C; from D the walk climbs to B and steps to C.
IDUNERODBImp::Item* IDUNERODBImp::NextInVisitOrder(Item* item) {
  if (!item->children.empty()) return item->children.front();
  while (item->parent) {
    const std::vector<Item*>& siblings = item->parent->children;
    if (item->indexInParent + 1 < siblings.size()) return siblings[item->indexInParent + 1];
    item = item->parent;
  }
  // The top level holds one item.
  return nullptr;
}

// Null means that the parent id is unknown; an item without children gives an empty list instead.
const std::vector<IDUNERODBImp::Item*>* IDUNERODBImp::ListOf(uint32_t parentID) const {
  if (parentID == kTopLevel) return &top_;
  Item* item = ItemByID(parentID);
  return item ? &item->children : nullptr;
}

// The lengths 16, 256 and 8 are the ones StoreRecord uses and must change together with them.
void IDUNERODBImp::ReadItem(const Item& item, DUNERODBRecord* record) {
  Fondix::DSStructInit(record);
  record->ID = item.id;
  record->ChildCount = uint32_t(item.children.size());
  Lintra::CopyToField(record->Code, 16, Lintra::FieldText(item.code, 16));
  Lintra::CopyToField(record->Description, 256, Lintra::FieldText(item.description, 256));
  Lintra::CopyToField(record->ShortText, 8, Lintra::FieldText(item.shortText, 8));
  record->Value = item.value;
}

unsigned IDUNERODBImp::GetRecByID(uint32_t id, DUNERODBRecord* record) {
  // The caller must set record->Size before the call. A larger size is accepted here, while
  // GetRecByCode wants an exact match.
  if (id == 0 || !record || record->Size < sizeof(DUNERODBRecord)) return kBadArg;
  // An empty database answers kNotFound and initialises the record; an unknown id in a filled one
  // answers kFailed and leaves the record as it was.
  if (items_.empty()) {
    Fondix::DSStructInit(record);
    return kNotFound;
  }
  Item* item = ItemByID(id);
  if (!item) return kFailed;
  ReadItem(*item, record);
  return kOk;
}

unsigned IDUNERODBImp::GetRecByCode(const char16_t* code, DUNERODBRecord* record) {
  if (!code || !record || record->Size != sizeof(DUNERODBRecord)) return kBadArg;
  Fondix::DSStructInit(record);
  Item* item = FindByCode(code);
  if (!item) return kNotFound;
  ReadItem(*item, record);
  return kOk;
}

// The root answers 0, which is also the parent id under which GetRecCount and EnumRecs list it.
unsigned IDUNERODBImp::GetParentRecIDByID(uint32_t id, uint32_t* parentID) {
  if (id == 0 || !parentID) return kBadArg;
  Item* item = ItemByID(id);
  if (!item) return kFailed;
  *parentID = item->parent ? item->parent->id : 0;
  return kOk;
}

unsigned IDUNERODBImp::GetRecCount(uint32_t parentID, uint32_t* count) {
  if (parentID == kBadID || !count) return kBadArg;
  const std::vector<Item*>* list = ListOf(parentID);
  if (!list) {
    *count = 0;
    // An unknown parent is an error only when items are loaded; in an empty database it counts as
    // zero children.
    return items_.empty() ? kOk : kFailed;
  }
  *count = uint32_t(list->size());
  return kOk;
}

unsigned IDUNERODBImp::GetRecByParentIDAndIndex(uint32_t parentID, uint32_t index,
                                                DUNERODBRecord* record) {
  if (parentID == kBadID || !record || record->Size < sizeof(DUNERODBRecord)) return kBadArg;
  const std::vector<Item*>* list = ListOf(parentID);
  // An unknown parent and an index past the end give the same answer, kBadArg.
  if (!list || list->empty() || index >= list->size()) return kBadArg;
  ReadItem(*(*list)[index], record);
  return kOk;
}

// Visits only the direct children of the parent, in the order they were stored.
unsigned IDUNERODBImp::EnumRecs(uint32_t parentID, DUNERODBEnumProc proc, void* user) {
  if (parentID == kBadID || !proc || items_.empty()) return kBadArg;
  const std::vector<Item*>* list = ListOf(parentID);
  if (!list) return kFailed;
  DUNERODBRecord record;
  record.Size = sizeof(record);
  // The callback may not change the database, but index the list anew anyway.
  for (size_t i = 0; i < list->size(); ++i) {
    // One record is refilled for each call, so the callback must copy what it wants to keep.
    ReadItem(*(*list)[i], &record);
    // A callback that returns 0 ends the walk early, and the result is still kOk.
    if (proc(&record, user) == 0) break;
  }
  return kOk;
}

unsigned IDUNERODBImp::PathTo(Item* item, Tabrex::IPtrList** path) {
  auto list = Fondix::StdRef<Tabrex::IPtrList>::Adopt(Tabrex::NewPtrList());
  if (!list) return kNoMemory;
  list->SetClearProc(DUNERODBRecord_ListClearProc, nullptr);
  // Appended top-down: prepending one by one costs quadratic time on deep trees.
  std::vector<Item*> chain;
  // The chain is gathered from the item up to the root and then read backwards: for D below B
  // below A it holds D, B, A and the list gets A, B, D.
  for (; item; item = item->parent) chain.push_back(item);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    auto record = std::unique_ptr<DUNERODBRecord>(new (std::nothrow) DUNERODBRecord);
    if (!record) return kNoMemory;
    record->Size = sizeof(DUNERODBRecord);
    ReadItem(**it, record.get());
    if (unsigned r = list->Append(record.get()); r != 0) return r;
    // Ownership is given up only after Append succeeded; until then the unique_ptr frees the
    // record on an early return.
    record.release();
  }
  *path = list.detach();
  return kOk;
}

unsigned IDUNERODBImp::GetPathOfRecsToRecByCode(const char16_t* code, Tabrex::IPtrList** path) {
  if (!code || !path) return kBadArg;
  *path = nullptr;
  if (items_.empty()) return kFailed;
  Item* item = FindByCode(code);
  if (!item) return kNotFound;
  return PathTo(item, path);
}

// An unknown id answers kFailed, whereas an unknown code in GetPathOfRecsToRecByCode answers
// kNotFound.
unsigned IDUNERODBImp::GetPathOfRecsToRecByID(uint32_t id, Tabrex::IPtrList** path) {
  if (id == 0 || !path) return kBadArg;
  *path = nullptr;
  if (items_.empty()) return kFailed;
  Item* item = ItemByID(id);
  if (!item) return kFailed;
  return PathTo(item, path);
}

unsigned IDUNERODBImp::FindFirstMatch(const char16_t* text, uint32_t* id) {
  return FindNextMatch(text, 0, id);
}

// A start id of 0 begins with the root itself; another id begins just after that item, so passing
// the last match continues the search. With no further match *id is 0, and passing that back
// starts again from the top.
unsigned IDUNERODBImp::FindNextMatch(const char16_t* text, uint32_t startID, uint32_t* id) {
  if (!text || !id) return kBadArg;
  *id = 0;
  if (top_.empty()) return kNotFound;
  Item* item = top_.front();
  if (startID != 0) {
    Item* start = ItemByID(startID);
    if (!start) return kFailed;
    item = NextInVisitOrder(start);
  }
  const std::string pattern = UpperAnsi(text);
  // An empty pattern would be found in every text, so it is answered as no match.
  if (pattern.empty()) return kNotFound;
  for (; item; item = NextInVisitOrder(item)) {
    // Matches anywhere inside the description or the code; the short text is not searched.
    if (UpperAnsi(Lintra::FieldText(item->description, 256)).find(pattern) != std::string::npos ||
        UpperAnsi(Lintra::FieldText(item->code, 16)).find(pattern) != std::string::npos) {
      *id = item->id;
      return kOk;
    }
  }
  return kNotFound;
}

}  // namespace VelumoLib
