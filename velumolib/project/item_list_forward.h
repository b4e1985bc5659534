/*
 * Generates the ten item-list members of a wrapper class from one macro, so that lists with
 * different records and method names share the code of ItemList. An OPS macro from images.h
 * supplies the record type and the ten names, and its trailing arguments supply the class and the
 * list accessor. The generated members keep no state: they ask the accessor for the list on each
 * call, so a removed image is noticed at the next call. Argument checks, limits and numbering stay
 * in ItemList, which a call reaches only when the accessor gives a list.
 */
#pragma once
// Definitions of a wrapper's item-list operations: each hands the call to
// the record's ItemList, or answers 2 when the wrapper has no list (the
// image was removed, or the record has no such list).
//
//   VELUMO_CADENTI_OPS(VELUMO_ITEM_LIST_DEFINE, IVelumoSrcImageImp, CadentiList)
//
// where CadentiList() is a member answering ItemList<Rec>* or null.
#include "velumolib/project/image_records.h"
#include "velumolib/project/item_list.h"

// The names are matched by position, so their order must stay that of VELUMO_ITEM_LIST_DECL. Add,
// Set, Delete and Move pass this, which the list marks modified after a change. For example,
// MoveCadenteToIndex(0, 9) on three items A, B, C becomes MoveToIndex(0, 9, this): the target is
// cut to 2, the order becomes B, C, A, and the wrapper is marked. Without a list the outputs are
// left unwritten and the arguments unchecked. kNoData can also come from the list itself, as from
// Add when it is full or IndexByID when no item matches.
#define VELUMO_ITEM_LIST_DEFINE(Rec, OpCount, OpAdd, OpGet, OpSet, OpDelete, OpIndexByID,   \
                                OpIDByIndex, OpIndexByCode, OpNewCode, OpMove, Class, List) \
  unsigned Class::OpCount(uint32_t* count) {                                                \
    auto* l = List();                                                                       \
    return l ? l->Count(count) : ::VelumoLib::ProjectResult::kNoData;                       \
  }                                                                                         \
  unsigned Class::OpAdd(Rec* rec, uint32_t* index) {                                        \
    auto* l = List();                                                                       \
    return l ? l->Add(rec, index, this) : ::VelumoLib::ProjectResult::kNoData;              \
  }                                                                                         \
  unsigned Class::OpGet(uint32_t index, Rec* rec) {                                         \
    auto* l = List();                                                                       \
    return l ? l->Get(index, rec) : ::VelumoLib::ProjectResult::kNoData;                    \
  }                                                                                         \
  unsigned Class::OpSet(uint32_t index, const Rec* rec) {                                   \
    auto* l = List();                                                                       \
    return l ? l->Set(index, rec, this) : ::VelumoLib::ProjectResult::kNoData;              \
  }                                                                                         \
  unsigned Class::OpDelete(uint32_t index) {                                                \
    auto* l = List();                                                                       \
    return l ? l->Delete(index, this) : ::VelumoLib::ProjectResult::kNoData;                \
  }                                                                                         \
  unsigned Class::OpIndexByID(uint32_t id, uint32_t* index) {                               \
    auto* l = List();                                                                       \
    return l ? l->IndexByID(id, index) : ::VelumoLib::ProjectResult::kNoData;               \
  }                                                                                         \
  unsigned Class::OpIDByIndex(uint32_t index, uint32_t* id) {                               \
    auto* l = List();                                                                       \
    return l ? l->IDByIndex(index, id) : ::VelumoLib::ProjectResult::kNoData;               \
  }                                                                                         \
  unsigned Class::OpIndexByCode(const char16_t* code, uint32_t* index) {                    \
    auto* l = List();                                                                       \
    return l ? l->IndexByCode(code, index) : ::VelumoLib::ProjectResult::kNoData;           \
  }                                                                                         \
  unsigned Class::OpNewCode(const char16_t* prefix, char16_t* code) {                       \
    auto* l = List();                                                                       \
    return l ? l->NewCode(prefix, code) : ::VelumoLib::ProjectResult::kNoData;              \
  }                                                                                         \
  unsigned Class::OpMove(uint32_t from, uint32_t to) {                                      \
    auto* l = List();                                                                       \
    return l ? l->MoveToIndex(from, to, this) : ::VelumoLib::ProjectResult::kNoData;        \
  }
