// A font as the settings file stores it (name, size, height, character set, colour, style,
// pitch, orientation), converted to and from QFont where the widgets need one.
#pragma once

#include "Kiv.System.NotifyProperty.h"

#include <QFont>
#include <QString>

#include <cstdint>

// Every change of an attribute is announced by its name. Main thread.
class TFont : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int Charset READ Charset WRITE SetCharset)
    Q_PROPERTY(int Color READ Color WRITE SetColor)
    Q_PROPERTY(TFontStyles Style READ Style WRITE SetStyle)
    Q_PROPERTY(TFontPitch Pitch READ Pitch WRITE SetPitch)
    Q_PROPERTY(int Orientation READ Orientation WRITE SetOrientation)

public:
    enum TFontPitch
    {
        fpDefault,
        fpVariable,
        fpFixed
    };
    Q_ENUM(TFontPitch)
    enum TFontStyle
    {
        fsBold = 1,
        fsItalic = 2,
        fsUnderline = 4,
        fsStrikeOut = 8
    };
    Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
    Q_FLAG(TFontStyles)

    // The system's window-text colour, as a system-colour index in the stored numbering.
    static constexpr int clWindowText = int(0xFF000008u);
    static constexpr int DefaultCharset = 1;
    // Sizes and heights convert at this density, as the stored heights were written.
    static constexpr int PixelsPerInch = 96;

    Q_INVOKABLE TFont() = default;

    [[nodiscard]] QString Name() const { return FName; }
    void SetName(const QString& value);
    // Points, from Height.
    [[nodiscard]] int Size() const;
    void SetSize(int value);
    // Negative: the character height in pixels; positive: the cell height.
    [[nodiscard]] int Height() const noexcept { return FHeight; }
    void SetHeight(int value);
    [[nodiscard]] int Charset() const noexcept { return FCharset; }
    void SetCharset(int value);
    [[nodiscard]] int Color() const noexcept { return FColor; }
    void SetColor(int value);
    [[nodiscard]] TFontStyles Style() const noexcept { return FStyle; }
    void SetStyle(TFontStyles value);
    [[nodiscard]] TFontPitch Pitch() const noexcept { return FPitch; }
    void SetPitch(TFontPitch value);
    [[nodiscard]] int Orientation() const noexcept { return FOrientation; }
    void SetOrientation(int value);

    // Copies every attribute of source.
    void Assign(const TFont& source);
    // Name, size, style and pitch of font; the other attributes stay.
    void AssignFont(const QFont& font);
    [[nodiscard]] QFont ToQFont() const;

private:
    QString FName;
    int FHeight = -11;
    int FCharset = DefaultCharset;
    int FColor = clWindowText;
    TFontStyles FStyle;
    TFontPitch FPitch = fpDefault;
    int FOrientation = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TFont::TFontStyles)
