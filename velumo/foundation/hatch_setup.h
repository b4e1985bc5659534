#pragma once
// The program-wide hatch-pattern registry, built from the registry file of
// the language and the pattern files it names.
#include <string_view>

#include "platform/trattex/hatch_registry.h"

namespace velumo {

extern Trattex::IHatchRegistry* HatchRegistry;

// extension: empty for "PatRegistry.ini", else "." + a language code.
void LoadHatchRegistry(std::u16string_view extension = {});
void FreeHatchRegistry();

}  // namespace velumo
