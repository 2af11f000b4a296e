// The formatted-text box of views built in code, with the caret's position in characters
// as a reader counts them.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.SysUtils.h"

#include <QPoint>
#include <QTextEdit>

class TKivRichEdit : public QTextEdit, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString Text READ toPlainText WRITE setPlainText)

public:
    explicit TKivRichEdit(QWidget* parent = nullptr);
    ~TKivRichEdit() override;

    // X: the characters (graphemes: an emoji or a letter with its accents counts once)
    // from the start of the caret's paragraph to the caret; Y: that paragraph's number.
    // (0, 0) for an empty text.
    [[nodiscard]] QPoint CharCaretPos() const;
};
