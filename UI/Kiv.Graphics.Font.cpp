/*
 * Keeps the height as the single stored measure, from which Size is computed, and passes each
 * attribute change through SetAndNotify under its property name. Assign and AssignFont use the
 * setters too, so copying a font announces attribute by attribute.
 */
#include "Kiv.Graphics.Font.h"

#include "Kiv.UI.Scaling.h"

void TFont::SetName(const QString& value)
{
    SetAndNotify(FName, value, QStringLiteral("Name"));
}

int TFont::Size() const
{
    return -MulDiv(FHeight, 72, PixelsPerInch);
}

void TFont::SetSize(int value)
{
    // 12 points give 12 * 96 / 72 = 16, stored as -16; Size turns that back into 12.
    SetHeight(-MulDiv(value, PixelsPerInch, 72));
}

void TFont::SetHeight(int value)
{
    SetAndNotify(FHeight, value, QStringLiteral("Height"));
}

void TFont::SetCharset(int value)
{
    SetAndNotify(FCharset, value, QStringLiteral("Charset"));
}

void TFont::SetColor(int value)
{
    SetAndNotify(FColor, value, QStringLiteral("Color"));
}

void TFont::SetStyle(TFontStyles value)
{
    SetAndNotify(FStyle, value, QStringLiteral("Style"));
}

void TFont::SetPitch(TFontPitch value)
{
    SetAndNotify(FPitch, value, QStringLiteral("Pitch"));
}

void TFont::SetOrientation(int value)
{
    SetAndNotify(FOrientation, value, QStringLiteral("Orientation"));
}

void TFont::Assign(const TFont& source)
{
    SetName(source.FName);
    SetHeight(source.FHeight);
    SetCharset(source.FCharset);
    SetColor(source.FColor);
    SetStyle(source.FStyle);
    SetPitch(source.FPitch);
    SetOrientation(source.FOrientation);
}

void TFont::AssignFont(const QFont& font)
{
    SetName(font.family());
    // QFont reports -1 for the unit it was not set in, so a font set to 14 pixels skips the first
    // branch and gets Height -14.
    if (font.pointSize() > 0)
        SetSize(font.pointSize());
    else if (font.pixelSize() > 0)
        SetHeight(-font.pixelSize());
    TFontStyles style;
    // Weights below Bold, such as DemiBold, are stored as not bold.
    style.setFlag(fsBold, font.weight() >= QFont::Bold);
    style.setFlag(fsItalic, font.italic());
    style.setFlag(fsUnderline, font.underline());
    style.setFlag(fsStrikeOut, font.strikeOut());
    SetStyle(style);
    SetPitch(font.fixedPitch() ? fpFixed : fpDefault);
}

QFont TFont::ToQFont() const
{
    QFont font(FName);
    if (FHeight < 0)
        font.setPixelSize(-FHeight);
    else if (Size() > 0)
        font.setPointSize(Size());
    font.setBold(FStyle.testFlag(fsBold));
    font.setItalic(FStyle.testFlag(fsItalic));
    font.setUnderline(FStyle.testFlag(fsUnderline));
    font.setStrikeOut(FStyle.testFlag(fsStrikeOut));
    font.setFixedPitch(FPitch == fpFixed);
    return font;
}
