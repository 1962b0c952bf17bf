/*
 * Builds the Device Setup dialog: a tab widget holding a Standard and an Advance page over the
 * same sheet, with OK and Cancel. Pages are created in the core lazily in pageShown, which runs on
 * each tab change through currentChanged, or directly when the start page is already current. A
 * PRM read on the Standard page refreshes the Advance page.
 */
#include "app/ui/sheet/sheet_dialog.h"

#include "app/ui/sheet/advance_page.h"
#include "app/ui/sheet/standard_page.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace torv::ui {

SetupSheetDialog::SetupSheetDialog(torv::app::SetupSheet& sheet, int startPage, QWidget* parent)
    : QDialog(parent), sheet_(sheet)
{
    setObjectName("setupSheet");
    setWindowTitle(tr("Device Setup"));
    auto* layout = new QVBoxLayout(this);
    // A fixed size that follows the contents (long port names, Japanese texts).
    layout->setSizeConstraint(QLayout::SetFixedSize);
    pages_ = new QTabWidget(this);
    pages_->setObjectName("pages");
    standard_ = new StandardPageWidget(sheet, pages_);
    advance_ = new AdvancePageWidget(sheet, pages_);
    pages_->addTab(standard_, tr("Standard"));
    pages_->addTab(advance_, tr("Advance"));
    layout->addWidget(pages_);

    // OK and Cancel; a property sheet without an Apply button.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("buttons");
    buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // A page read on the Standard page may reload the Advance page's boxes.
    connect(standard_, &StandardPageWidget::pageRead, this, [this] { advance_->refresh(); });
    connect(pages_, &QTabWidget::currentChanged, this, [this](int page) { pageShown(page); });
    // Any startPage other than kAdvancePage opens on the Standard page.
    int first = startPage == torv::app::kAdvancePage ? torv::app::kAdvancePage : torv::app::kStandardPage;
    // Adding the first tab already made index 0 current before currentChanged was connected, and
    // setting the current index again raises no signal, so pageShown is called directly.
    if (pages_->currentIndex() == first) {
        pageShown(first);
    } else {
        // The index change raises currentChanged, which reaches pageShown.
        pages_->setCurrentIndex(first);
    }
}

void SetupSheetDialog::showPage(int page)
{
    // No signal and no pageShown call follow when the page is already current.
    pages_->setCurrentIndex(page);
}

void SetupSheetDialog::pageShown(int page)
{
    if (page == torv::app::kStandardPage) {
        if (!sheet_.standard.created) {
            sheet_.createStandardPage();
        }
        standard_->refresh();
        return;
    }
    if (page == torv::app::kAdvancePage) {
        if (!sheet_.advance.created) {
            sheet_.createAdvancePage();
        }
        // advanceShown runs on every showing of the Advance page, not only the first.
        sheet_.advanceShown();
        advance_->refresh();
    }
}

} // namespace torv::ui
