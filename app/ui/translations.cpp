/*
 * Decides once, from the locale, whether to translate, and only then loads three translators,
 * keeps each one that both loads and installs, and puts a CJK font family first with the current
 * family as the fallback. The destructor removes each kept translator from the application before
 * the owning pointers free it. Translations are therefore active only between construction and
 * destruction of the object.
 */
#include "app/ui/translations.h"

#include "platform/language/language.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>

namespace torv::ui {

Translations::Translations() : japanese_(platform::localeIsJapanese())
{
    // On a non-Japanese locale `translators_` stays empty, so the destructor removes nothing and
    // the application font is left unchanged.
    if (!japanese_) {
        return;
    }
    install("torv_ja", ":/i18n");
    install("torv_sheet_ja", ":/i18n");
    // Qt's own translations are read from Qt's installed translation folder, not from the
    // resources.
    install("qtbase_ja", QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    QFont font = QApplication::font();
    font.setFamilies({"Noto Sans CJK JP", font.family()});
    QApplication::setFont(font);
}

Translations::~Translations()
{
    for (const auto& translator : translators_) {
        // This runs in the destructor body, before the vector's unique pointers delete the
        // translators, so the application never holds a deleted translator.
        QCoreApplication::removeTranslator(translator.get());
    }
}

void Translations::install(const QString& file, const QString& folder)
{
    auto translator = std::make_unique<QTranslator>();
    // A translator that fails to load or install is destroyed at the end of this scope, so
    // `translators_` holds only installed ones and every removal in the destructor matches an
    // install.
    if (translator->load(file, folder) && QCoreApplication::installTranslator(translator.get())) {
        translators_.push_back(std::move(translator));
    }
}

} // namespace torv::ui
