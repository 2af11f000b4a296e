// A small picture of a look-and-feel: an editor strip with a line of SQL, and a grid with
// a header, alternating rows and a vertical scroll bar, in the skin's own colours. The
// options dialog's skin editor (a property editor of the object editor) puts one below its
// list of GetSkinNames() and sets ThemeName on every choice, the stored name included even
// when that list lacks it.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include <QWidget>

class QPainter;

class TThemePreview : public QWidget, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(QString ThemeName READ ThemeName WRITE SetThemeName)

public:
    explicit TThemePreview(QWidget* parent = nullptr);

    [[nodiscard]] const QString& ThemeName() const noexcept { return FThemeName; }
    // A different name repaints.
    void SetThemeName(const QString& value);

    // Paints the preview of themeName into bounds; rows are textHeight + 4 high and the
    // scroll bar scrollBarWidth wide. An empty name gives the button face alone.
    static void Paint(QPainter& painter, const QRect& bounds, const QString& themeName, int textHeight,
                      int scrollBarWidth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString FThemeName;
};
