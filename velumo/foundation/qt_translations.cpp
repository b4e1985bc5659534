/*
 * Keeps one Qt translator in a function-local static and swaps it when the language changes. The
 * old one is removed from the application before it is destroyed, and a new one is kept only once
 * it has loaded, so a failed change leaves none installed.
 */
#include "velumo/foundation/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <utility>

namespace velumo {

namespace {

std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

}  // namespace

QString QtLanguageOf(std::u16string_view code) {
  static constexpr std::pair<std::u16string_view, const char*> kNames[] = {
      {u"ITA", "it"}, {u"ENG", "en"}, {u"FRA", "fr"}, {u"DEU", "de"},
      {u"ESP", "es"}, {u"PTG", "pt"}, {u"NLD", "nl"}, {u"POL", "pl"}};
  for (auto [program, qt] : kNames)
    if (program == code) return QString::fromLatin1(qt);
  return {};
}

bool InstallQtTranslations(std::u16string_view code) {
  if (!QCoreApplication::instance()) return false;
  std::unique_ptr<QTranslator>& installed = Installed();
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  const QString language = QtLanguageOf(code);
  if (language.isEmpty()) return false;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load("qtbase_" + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  // The application holds just a pointer, so the static must own the translator for as long as it
  // is installed.
  QCoreApplication::installTranslator(translator.get());
  installed = std::move(translator);
  return true;
}

}  // namespace velumo
