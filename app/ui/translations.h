// torv's texts in the language of the locale: Japanese when the locale is
// Japanese (torv's own texts, the setup sheet's and Qt's standard buttons),
// English otherwise. Installed for the lifetime of the object.
#pragma once

#include <QTranslator>

#include <memory>
#include <vector>

namespace torv::ui {

class Translations {
public:
    Translations();
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;
    [[nodiscard]] bool japanese() const { return japanese_; }

private:
    void install(const QString& file, const QString& folder);

    bool japanese_ = false;
    std::vector<std::unique_ptr<QTranslator>> translators_;
};

} // namespace torv::ui
