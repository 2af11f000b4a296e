/*
 * Asks whether to replace one occurrence and turns the button pressed into a TSynReplaceAction.
 * PrepareShow must come before Ask: it stores the place and sets the text, while the move beside
 * the occurrence waits for showEvent. Each button ends the modal loop with its own result code,
 * which Ask translates.
 */
#include "Kiv.ConfirmReplace.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

TConfirmReplaceDialog::TConfirmReplaceDialog(QWidget* parent)
    : QDialog(parent), FConfirmationLabel(new QLabel(this))
{
    setWindowTitle(tr("Confirm replace"));
    auto* image = new QLabel(this);
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* top = new QHBoxLayout;
    top->addWidget(image, 0, Qt::AlignVCenter);
    top->addWidget(FConfirmationLabel, 1);
    auto* buttons = new QHBoxLayout;
    const auto add = [this, buttons](const QString& caption, int result) {
        auto* button = new QPushButton(caption, this);
        buttons->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        return button;
    };
    // The default button, so Enter answers Yes.
    add(tr("&Yes"), ResultYes)->setDefault(true);
    add(tr("&No"), ResultNo);
    // Cancel shares its code with Esc and the window's close button, so all three reach the
    // default branch in Ask.
    add(tr("&Cancel"), QDialog::Rejected);
    add(tr("Yes to &all"), ResultYesToAll);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

void TConfirmReplaceDialog::PrepareShow(const QRect& editorRect, int x, int y1, int y2, const QString& text)
{
    FEditorRect = editorRect;
    FX = x;
    FY1 = y1;
    FY2 = y2;
    const QScreen* screen = QApplication::primaryScreen();
    // A width of 1024 is assumed when there is no primary screen.
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    const QFontMetrics metrics(FConfirmationLabel->font());
    // The measuring function uses the label's own font, so the width matches what is drawn.
    FConfirmationLabel->setText(ConfirmationText(
        text, screenWidth, [&metrics](const QString& label) { return metrics.horizontalAdvance(label); }));
}

QString TConfirmReplaceDialog::Question() const
{
    return FConfirmationLabel->text();
}

TSynReplaceAction TConfirmReplaceDialog::Ask()
{
    switch (exec()) {
    case ResultYes:
        return TSynReplaceAction::raReplace;
    case ResultNo:
        return TSynReplaceAction::raSkip;
    case ResultYesToAll:
        return TSynReplaceAction::raReplaceAll;
    default:
        return TSynReplaceAction::raCancel;
    }
}

void TConfirmReplaceDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The size must settle first, because the position is computed from it.
    adjustSize();
    move(ConfirmDialogPosition(FEditorRect, FX, FY1, FY2, frameGeometry().size()));
}
