#pragma once
// The areas item database: a tree of items (code, description, short text,
// value) read from a CSV file, looked up by code or ID, walked by parent and
// searched by text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/fondix/std_interface.h"
#include "platform/tabrex/ptr_list.h"

namespace VelumoLib {

namespace AreasDBResult {
inline constexpr unsigned kOk = 0;
inline constexpr unsigned kNotFound = 1;
inline constexpr unsigned kFailed = 2;  // bad file or row, unknown ID, empty database
inline constexpr unsigned kBadArg = 10;
inline constexpr unsigned kNotImplemented = 21;
inline constexpr unsigned kNoMemory = 30;
}  // namespace AreasDBResult

#pragma pack(push, 1)
struct DUNERODBRecord {
  uint32_t Size;  // 580
  uint32_t ID;
  uint32_t ChildCount;
  char16_t Code[16];
  char16_t Description[256];
  char16_t ShortText[8];
  double Value;
};
#pragma pack(pop)
static_assert(sizeof(DUNERODBRecord) == 580);
static_assert(offsetof(DUNERODBRecord, Code) == 12);
static_assert(offsetof(DUNERODBRecord, Description) == 44);
static_assert(offsetof(DUNERODBRecord, ShortText) == 556);
static_assert(offsetof(DUNERODBRecord, Value) == 572);

// Non-zero goes on, 0 stops the enumeration.
using DUNERODBEnumProc = int (*)(const DUNERODBRecord* record, void* user);

// Clear procedure of the path lists: frees one record.
void DUNERODBRecord_ListClearProc(void* data, Tabrex::TPtrListNodeType_Dummy* node, void* user);

inline constexpr Fondix::Guid IID_IDUNERODB{"{3F1C7A52-9B0D-4E6A-8C21-5D7E0B4A9F13}"};

// IDs name one item until the next Clear or load; they are never 0 (which
// stands for "no item", and as a parent ID for the top level) nor
// 0xFFFFFFFF, and are not reused by a later load.
class IDUNERODB : public virtual Fondix::IStdDataInterface {
 public:
  virtual unsigned LoadFromCSVFile(const char16_t* path) = 0;
  virtual unsigned SaveToCSVFile(const char16_t* path) = 0;  // 21
  virtual unsigned Clear() = 0;
  virtual unsigned GetRecCount(uint32_t parentID, uint32_t* count) = 0;
  virtual unsigned GetRecByCode(const char16_t* code, DUNERODBRecord* record) = 0;
  virtual unsigned GetRecByID(uint32_t id, DUNERODBRecord* record) = 0;
  virtual unsigned GetParentRecIDByID(uint32_t id, uint32_t* parentID) = 0;
  virtual unsigned GetRecByParentIDAndIndex(uint32_t parentID, uint32_t index,
                                            DUNERODBRecord* record) = 0;
  virtual unsigned EnumRecs(uint32_t parentID, DUNERODBEnumProc proc, void* user) = 0;
  // The path list holds copies from the top-level item down to the item;
  // releasing the list frees them.
  virtual unsigned GetPathOfRecsToRecByCode(const char16_t* code, Tabrex::IPtrList** path) = 0;
  virtual unsigned GetPathOfRecsToRecByID(uint32_t id, Tabrex::IPtrList** path) = 0;
  virtual unsigned FindFirstMatch(const char16_t* text, uint32_t* id) = 0;
  // The first item after the start item, in visit order, whose description
  // or code contains the text without regard to case.
  virtual unsigned FindNextMatch(const char16_t* text, uint32_t startID, uint32_t* id) = 0;
};

class IDUNERODBImp : public virtual IDUNERODB, public virtual Fondix::IStdDataInterfaceImp {
 public:
  IDUNERODBImp();
  ~IDUNERODBImp() override;

  int QueryInterface(const Fondix::Guid& iid, void** out) override;
  Fondix::IStdInterface* CastToTopInterface() override { return static_cast<IDUNERODB*>(this); }

  unsigned LoadFromCSVFile(const char16_t* path) override;
  unsigned SaveToCSVFile(const char16_t* path) override;
  unsigned Clear() override;
  unsigned GetRecCount(uint32_t parentID, uint32_t* count) override;
  unsigned GetRecByCode(const char16_t* code, DUNERODBRecord* record) override;
  unsigned GetRecByID(uint32_t id, DUNERODBRecord* record) override;
  unsigned GetParentRecIDByID(uint32_t id, uint32_t* parentID) override;
  unsigned GetRecByParentIDAndIndex(uint32_t parentID, uint32_t index,
                                    DUNERODBRecord* record) override;
  unsigned EnumRecs(uint32_t parentID, DUNERODBEnumProc proc, void* user) override;
  unsigned GetPathOfRecsToRecByCode(const char16_t* code, Tabrex::IPtrList** path) override;
  unsigned GetPathOfRecsToRecByID(uint32_t id, Tabrex::IPtrList** path) override;
  unsigned FindFirstMatch(const char16_t* text, uint32_t* id) override;
  unsigned FindNextMatch(const char16_t* text, uint32_t startID, uint32_t* id) override;

  // Loads the lines of a CSV text already in memory, as LoadFromCSVFile does
  // with a file's lines.
  unsigned LoadFromCSVLines(const std::vector<std::u16string_view>& lines);

 private:
  struct Item {
    Item* parent = nullptr;
    uint32_t indexInParent = 0;
    uint32_t id = 0;
    std::vector<Item*> children;
    char16_t code[16] = {};
    char16_t description[256] = {};
    char16_t shortText[8] = {};
    double value = 0;
  };

  unsigned StoreRecord(std::u16string_view row, size_t lineNumber);
  void ClearItems();
  Item* ItemByID(uint32_t id) const;
  Item* FindByCode(std::u16string_view code) const;
  // The item after item in depth-first order (item, its children, its next
  // sibling), or null after the last.
  static Item* NextInVisitOrder(Item* item);
  // The children of an item, or the top level for ID 0; null for an unknown ID.
  const std::vector<Item*>* ListOf(uint32_t parentID) const;
  static void ReadItem(const Item& item, DUNERODBRecord* record);
  unsigned PathTo(Item* item, Tabrex::IPtrList** path);

  // Owns every item, in order of storing; index = ID - firstID_.
  std::vector<std::unique_ptr<Item>> items_;
  std::vector<Item*> top_;
  // Case-folded code to the first item stored with it.
  std::unordered_map<std::u16string, Item*> byCode_;
  uint32_t firstID_ = 1;
};

}  // namespace VelumoLib
