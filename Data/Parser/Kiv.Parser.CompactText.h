// An immutable text in one pointer, for the statement model's many name and clause fields:
// a parse builds millions of nodes whose fields are mostly empty or repeat the same few
// names, and a QString field costs 24 bytes even when it holds nothing.
#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <cstdint>

// The text lives in a block of QString's own storage kind, [size: two units][the
// characters][NUL], shared by reference count (atomically, as QString's: models are freed
// on other threads). Reading it as a QString shares the block without allocating, and a
// QString that shares such a block is taken back without copying; any other text is
// copied once. A null text (no block) stays apart from an empty one, as with QString.
class TCompactText
{
public:
    TCompactText() noexcept = default;
    TCompactText(const QString& text);
    TCompactText(QString&& text);
    TCompactText(QStringView text);
    TCompactText(QLatin1StringView text);
    TCompactText(const char* text) : TCompactText(QString::fromUtf8(text)) {}
    TCompactText(const TCompactText& other) noexcept;
    TCompactText(TCompactText&& other) noexcept : FData(other.FData) { other.FData = nullptr; }
    ~TCompactText() { Release(); }

    TCompactText& operator=(const TCompactText& other) noexcept;
    TCompactText& operator=(TCompactText&& other) noexcept;
    TCompactText& operator=(const QString& text);
    TCompactText& operator=(QString&& text);
    TCompactText& operator=(QStringView text);
    TCompactText& operator=(QLatin1StringView text);
    TCompactText& operator=(const char* text) { return *this = QString::fromUtf8(text); }
    // A new block holding both texts: meant for the few words a clause is built from.
    TCompactText& operator+=(QStringView text);
    TCompactText& operator+=(QChar c) { return *this += QStringView(&c, 1); }

    // Shares the block: no allocation.
    operator QString() const;
    [[nodiscard]] QString ToString() const { return QString(*this); }
    [[nodiscard]] QStringView View() const noexcept;
    operator QStringView() const noexcept { return View(); }
    [[nodiscard]] auto begin() const noexcept { return View().begin(); }
    [[nodiscard]] auto end() const noexcept { return View().end(); }

    [[nodiscard]] bool isNull() const noexcept { return FData == nullptr; }
    [[nodiscard]] bool isEmpty() const noexcept { return Size() == 0; }
    [[nodiscard]] qsizetype size() const noexcept { return Size(); }
    [[nodiscard]] qsizetype length() const noexcept { return Size(); }
    void clear() noexcept { Release(); }

    [[nodiscard]] QString toUpper() const { return QString(*this).toUpper(); }
    [[nodiscard]] QString toLower() const { return QString(*this).toLower(); }
    [[nodiscard]] bool startsWith(QStringView text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const noexcept
    {
        return View().startsWith(text, cs);
    }
    [[nodiscard]] int compare(QStringView text, Qt::CaseSensitivity cs = Qt::CaseSensitive) const noexcept
    {
        return View().compare(text, cs);
    }
    [[nodiscard]] int compare(QLatin1StringView text,
                              Qt::CaseSensitivity cs = Qt::CaseSensitive) const noexcept
    {
        return View().compare(text, cs);
    }

    // The shared block (null for a null text): lets a test see what shares storage.
    [[nodiscard]] const void* Storage() const noexcept { return FData; }
    // A QString read from a block of this kind, for a table of texts that fields share.
    [[nodiscard]] static QString MakeShared(QStringView text) { return QString(TCompactText(text)); }

    friend bool operator==(const TCompactText& a, const TCompactText& b) noexcept
    {
        return a.FData == b.FData || a.View() == b.View();
    }
    friend bool operator==(const TCompactText& a, const QString& b) noexcept
    {
        return a.View() == QStringView(b);
    }
    friend bool operator==(const TCompactText& a, QStringView b) noexcept { return a.View() == b; }
    friend bool operator==(const TCompactText& a, QLatin1StringView b) noexcept
    {
        return a.View().size() == b.size() && a.View().compare(b) == 0;
    }
    friend bool operator==(const TCompactText& a, const char16_t* b) noexcept
    {
        return a.View() == QStringView(b);
    }

private:
    [[nodiscard]] qsizetype Size() const noexcept;
    void Release() noexcept;
    // Shares the string's block when it is one of ours.
    bool Adopt(const QString& text) noexcept;

    QArrayData* FData = nullptr;
};
