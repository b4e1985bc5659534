#pragma once
// 8-bit text is Windows-1252 wherever it is stored; in memory text is
// UTF-16. Conversions are ICU's "windows-1252" converter.
#include <string>
#include <string_view>

namespace Lintra {

// Every byte has a character (0x81, 0x8D, 0x8F, 0x90 and 0x9D become the
// C1 controls of the same value, so any byte string comes back unchanged).
std::u16string AnsiToWide(std::string_view text);
// A character Windows-1252 cannot hold (an unpaired surrogate included)
// becomes one '?'.
std::string WideToAnsi(std::u16string_view text);

// Upper case of Windows-1252 text, character by character; a letter whose
// capital Windows-1252 lacks stays as it is.
void UpperCaseAnsi(std::string& text);

// The text of a file: UTF-8 or UTF-16 (LE or BE) when a byte-order mark
// says so (the mark is dropped, ill-formed sequences become U+FFFD), UTF-8
// when the bytes are well-formed UTF-8, Windows-1252 otherwise.
std::u16string DecodeText(std::string_view bytes);

}  // namespace Lintra
