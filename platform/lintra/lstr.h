#pragma once
// String handles: owned, heap-held texts passed around as one pointer.
// "A" handles hold Windows-1252 bytes, "W" handles UTF-16 units. Every
// function takes a null handle as an empty text and refuses to change it;
// allocation failure gives a null handle or 30. Positions are 1-based; a
// length below 0 means "up to the terminator", otherwise at most that many
// units, fewer when a zero comes first.
#include <cstddef>

namespace Lintra {

struct TLStrA;  // defined in lstr.cpp
struct TLStrW;
using LStrHandleA = TLStrA*;
using LStrHandleW = TLStrW*;

// 8-bit handles.
LStrHandleA LStrAllocFromWSzStrA(const char16_t* text, int length);  // UTF-16 -> 1252, '?' if none
const char* LStrCstrA(LStrHandleA h);
int LStrLengthA(LStrHandleA h);
void LStrDestroyA(LStrHandleA h);
// Upper-cases in place (Windows-1252 letters); answers h.
LStrHandleA LStrUpperCaseA(LStrHandleA h);
// Position of the first occurrence of sub, 0 when absent or sub is empty.
int LStrAnsiPosA(LStrHandleA h, const char* sub);

// Wide handles.
LStrHandleW LStrAllocW();
LStrHandleW LStrAllocFromWSzStrW(const char16_t* text, int length);
LStrHandleW LStrAllocFromASzStrW(const char* text, int length);  // 1252 -> UTF-16
LStrHandleW LStrAllocCloneWW(LStrHandleW h);
void LStrDestroyW(LStrHandleW h);
// Zero-terminated; valid until the text changes or the handle goes.
const char16_t* LStrCstrW(LStrHandleW h);
int LStrLengthW(LStrHandleW h);
int LStrPosPtrW(LStrHandleW h, const char16_t* sub);
unsigned LStrAssignW(LStrHandleW h, LStrHandleW src);
unsigned LStrAssignWSzStrW(LStrHandleW h, const char16_t* text, int length);
unsigned LStrAppendW(LStrHandleW h, LStrHandleW other);
unsigned LStrAppendWSzStrW(LStrHandleW h, const char16_t* text, int length);
// Inserts before position pos; a position past the end appends.
unsigned LStrInsertW(LStrHandleW h, LStrHandleW other, int pos);
// Deletes count units from start; what lies past the end is ignored.
unsigned LStrDeleteW(LStrHandleW h, int start, int count);
// Handles never share their text, so this only checks the handle.
unsigned LStrUniqueW(LStrHandleW h);
// Writable address of the unit at pos, null outside 1..length.
char16_t* LStrCharAddrAtW(LStrHandleW h, int pos);
// New handles: count units from start (cut at the end), and the text
// without leading and trailing blanks (units up to 0x20).
LStrHandleW LStrSubStringW(LStrHandleW h, int start, int count);
LStrHandleW LStrTrimW(LStrHandleW h);

}  // namespace Lintra
