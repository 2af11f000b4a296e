// Translated texts: every user-visible text is English and is looked up, by its English
// wording, in a dictionary filled from the language files beside the executable. The
// program's texts go through LocalizedLoadResString; Qt's own texts reach the same
// dictionary through an installed translator.
#pragma once

#include "Kiv.System.NotifyProperty.h"
#include "Kiv.System.SysUtils.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <vector>

// One translation.
class TTextEntry : public TObject
{
public:
    TTextEntry(QString language, QString textID, QString text)
        : Language(std::move(language)), TextID(std::move(textID)), Text(std::move(text))
    {}

    QString Language;
    QString TextID;
    QString Text;
};

// The dictionary and the languages. Filled on the main thread at start-up before any
// window exists and only read afterwards, so lookups from any thread take no lock.
class TLocalizer : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QStringList Languages READ Languages)

public:
    // Both languages "English"; Languages holds "English".
    TLocalizer();
    ~TLocalizer() override;

    [[nodiscard]] const QString& Language() const noexcept { return FLanguage; }
    void SetLanguage(const QString& value) { FLanguage = value; }
    [[nodiscard]] const QString& CurrentLanguage() const noexcept { return FCurrentLanguage; }
    void SetCurrentLanguage(const QString& value) { FCurrentLanguage = value; }
    // Sorted without letter case, each name once; a change announces "Languages".
    [[nodiscard]] const QStringList& Languages() const noexcept { return FLanguages; }

    // Loads every "*.lng" file of folder (the executable's when empty), in the order the
    // file system lists them. A duplicate translation or a file that cannot be read
    // raises and ends the loading; what was registered before stays.
    void LoadLanguages(const QString& folder = {});
    // Loads one file: a byte-order mark gives its encoding, else UTF-8.
    void LoadLanguageFile(const QString& fileName);

    // The translation in CurrentLanguage; else the English entry's in upper case; else
    // textID itself while CurrentLanguage is "English" and "###" + upper-case textID +
    // "###" otherwise.
    [[nodiscard]] QString Localize(const QString& textID) const;
    // Format() of the localized textID.
    [[nodiscard]] QString Localize(const QString& textID, std::initializer_list<TFormatArg> args) const;
    // Adds one translation; an empty text adds nothing. Exception "Text already exists in
    // dictionary: %s %s" (textID, language) when that pair has one already.
    void RegisterText(const QString& language, const QString& textID, const QString& text);
    // The first entry of that text and language, letter case ignored.
    [[nodiscard]] std::optional<QString> FindText(const QString& textID, const QString& language) const;

private:
    void AddLanguage(const QString& name);

    QString FLanguage;
    QString FCurrentLanguage;
    std::vector<TOwned<TTextEntry>> FDictionary; // in load order
    QStringList FLanguages;
};

// The value of a language-file line: what follows its first "=", trimmed of blanks and
// control characters, with one enclosing pair of double quotes removed.
[[nodiscard]] QString LanguageLineValue(const QString& line);

// The one localizer; null outside the module's life.
[[nodiscard]] TLocalizer* Localizer();

// The text every program string passes through: localized while the localizer exists,
// else unchanged. Any thread.
[[nodiscard]] QString LocalizedLoadResString(const QString& text);
// Format() of the localized text.
[[nodiscard]] QString LocalizedFmtLoadStr(const QString& text, std::initializer_list<TFormatArg> args);

// Module steps: create the localizer and install the translator that routes Qt's texts
// through it (when an application object exists); remove and free both. Main thread.
void InitializeLocalization();
void FinalizeLocalization();
