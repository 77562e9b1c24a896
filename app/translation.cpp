/*
 * Picks the interface language and loads the English texts if they are wanted. ChooseLanguage
 * decides from its arguments alone; InstallTranslation feeds it the environment and the desktop,
 * then keeps the outcome in static variables. Those outlive a single application object, so a
 * second one can be given the same translator.
 */
#include "app/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <memory>

LanguageChoice ChooseLanguage(const QString &ketrinLang, const QStringList &uiLanguages)
{
    LanguageChoice choice;
    const QString forced = ketrinLang.trimmed().toLower();
    // The default choice already stands for the original texts, so zh needs no change.
    if (forced == QLatin1String("zh"))
        return choice;
    if (forced == QLatin1String("en")) {
        choice.language = UiLanguage::English;
        return choice;
    }
    if (!forced.isEmpty())
        choice.warning =
            LanguageChoice::tr("KETRIN_LANG=%1 is neither zh nor en; the desktop's language decides.").arg(ketrinLang);
    // Only the most preferred language counts: "en-US" before "zh-CN" gives English, and so does
    // an empty list.
    const QString first = uiLanguages.value(0);
    if (first.isEmpty() || QLocale(first).language() != QLocale::Chinese)
        choice.language = UiLanguage::English;
    return choice;
}

QStringList TranslationFolders()
{
    const QString bin = QCoreApplication::applicationDirPath();
    // applicationDirPath() needs an existing application object. cleanPath folds any ".." in the
    // relative part.
    return {bin + QStringLiteral("/translations"),
            QDir::cleanPath(bin + QStringLiteral("/" KETRIN_TRANSLATIONS_FROM_BIN))};
}

UiLanguage InstallTranslation(const QStringList &folders)
{
    static bool chosen = false;
    static UiLanguage language = UiLanguage::Original;
    static std::unique_ptr<QTranslator> translator;
    // Decided on the first call only; the folders passed to later calls are ignored.
    if (!chosen) {
        chosen = true;
        const LanguageChoice choice =
            ChooseLanguage(qEnvironmentVariable("KETRIN_LANG"), QLocale::system().uiLanguages());
        if (!choice.warning.isEmpty())
            std::fprintf(stderr, "%s\n", qPrintable(choice.warning));
        if (choice.language == UiLanguage::English) {
            translator = std::make_unique<QTranslator>();
            bool loaded = false;
            for (const QString &folder : folders) {
                if (translator->load(QStringLiteral("ketrin_en"), folder)) {
                    loaded = true;
                    break;
                }
            }
            if (loaded) {
                language = UiLanguage::English;
            } else {
                // Without a translator nothing is installed below, and language stays Original.
                translator.reset();
                const QString missing = LanguageChoice::tr("ketrin: The English texts (ketrin_en.qm) were not "
                                                           "found in %1; the original texts are shown.")
                                            .arg(folders.join(QStringLiteral(", ")));
                std::fprintf(stderr, "%s\n", qPrintable(missing));
            }
        }
    }
    // Runs on every call, since a translator is registered with one application object and is lost
    // with it.
    if (translator && QCoreApplication::instance())
        QCoreApplication::installTranslator(translator.get());
    return language;
}
