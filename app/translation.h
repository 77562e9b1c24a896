#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The texts of the program are its original ones (Chinese where they are Chinese); the English
// translation `ketrin_en.qm` replaces them unless the desktop's language is Chinese.
// KETRIN_LANG=zh or KETRIN_LANG=en decides instead of the desktop.
enum class UiLanguage { Original, English };

struct LanguageChoice {
    Q_DECLARE_TR_FUNCTIONS(LanguageChoice)
public:
    UiLanguage language = UiLanguage::Original;
    QString warning; // set when KETRIN_LANG holds something else than zh or en
};

// ketrinLang is the value of KETRIN_LANG (empty when unset); uiLanguages as QLocale gives them,
// the preferred one first ("en-US", "zh-Hans-CN", ...).
LanguageChoice ChooseLanguage(const QString &ketrinLang, const QStringList &uiLanguages);

// Where ketrin_en.qm is looked for: beside the program in the build folder, then the installed
// data folder relative to the program.
QStringList TranslationFolders();

// Chooses the language from the environment and the desktop once, and installs the English
// translation into the current application object when it is chosen; later calls install the
// same translation into the application that exists then. Returns the language in use.
// A KETRIN_LANG that is neither zh nor en, or a translation that cannot be found, is reported once
// on standard error and the original texts stay.
UiLanguage InstallTranslation(const QStringList &folders = TranslationFolders());
