// The question asked before each replacement, shown beside the occurrence.
#pragma once

#include "Kiv.SynSearch.h"

#include <QDialog>
#include <QRect>

class QLabel;

class TConfirmReplaceDialog : public QDialog
{
    Q_OBJECT

public:
    // Results beyond Accepted and Rejected.
    enum TResult
    {
        ResultYes = 2,
        ResultNo = 3,
        ResultYesToAll = 4
    };

    explicit TConfirmReplaceDialog(QWidget* parent = nullptr);

    // Keeps the occurrence's place and sets the question for text, shortened to fit.
    void PrepareShow(const QRect& editorRect, int x, int y1, int y2, const QString& text);
    [[nodiscard]] QString Question() const;
    // Shows the question modally and answers the action chosen.
    [[nodiscard]] TSynReplaceAction Ask();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* FConfirmationLabel;
    QRect FEditorRect;
    int FX = 0;
    int FY1 = 0;
    int FY2 = 0;
};
