#pragma once
// Qt's own texts (standard buttons, file dialogs, context menus of edit
// fields) in the program's language, from the translations Qt installs.
#include <QString>
#include <string_view>

namespace velumo {

// Qt's language name for one of the program's language codes ("ITA" ->
// "it"); empty for a code Qt has no name for here.
QString QtLanguageOf(std::u16string_view code);

// Replaces the translator of Qt's own texts with the one of the language
// `code`. False when there is none (Qt's texts stay in English); does
// nothing without an application object.
bool InstallQtTranslations(std::u16string_view code);

}  // namespace velumo
