/*
 * Loads translated texts from .lng files into one dictionary and looks them up by text ID and
 * language, for the program's own texts and, through an installed translator, for Qt's.
 * LoadLanguages() hands each file to LoadLanguageFile(), which adds the language and registers its
 * texts; Localize() later searches them for the current language. InitializeLocalization() creates
 * the shared localizer; while there is none, LocalizedLoadResString() returns its text unchanged.
 */
#include "Kiv.Localization.h"

#include "Kiv.System.TextEncoding.h"
#include "Kiv.System.TextFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTranslator>

#include <algorithm>
#include <memory>

namespace {

const QString English = QStringLiteral("English");

// Hands Qt's own texts (context menus, dialogs' buttons) to the dictionary.
class TLocalizerTranslator : public QTranslator
{
public:
    // Context, disambiguation and plural count are ignored: the source text itself serves as the
    // text ID. A null result tells Qt that this translator has nothing for it.
    [[nodiscard]] QString translate(const char*, const char* sourceText, const char*, int) const override
    {
        const TLocalizer* localizer = Localizer();
        if (!localizer || !sourceText || !*sourceText)
            return {};
        return localizer->Localize(QString::fromUtf8(sourceText));
    }
    [[nodiscard]] bool isEmpty() const override { return false; }
};

TLocalizer* GLocalizer = nullptr;            // owned
TLocalizerTranslator* GTranslator = nullptr; // owned

bool IsTrimmed(QChar c)
{
    return c.unicode() <= u' ';
}

} // namespace

TLocalizer::TLocalizer() : FLanguage(English), FCurrentLanguage(English), FLanguages{English} {}

TLocalizer::~TLocalizer() = default;

void TLocalizer::AddLanguage(const QString& name)
{
    const auto less = [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    };
    // The list is kept sorted without regard to case, so the insertion point is also where an
    // equal name would be: adding english after English changes nothing and notifies nobody.
    const auto it = std::lower_bound(FLanguages.begin(), FLanguages.end(), name, less);
    if (it != FLanguages.end() && it->compare(name, Qt::CaseInsensitive) == 0)
        return;
    FLanguages.insert(it, name);
    NotifyPropertyChanged(QStringLiteral("Languages"));
}

void TLocalizer::LoadLanguages(const QString& folder)
{
    const QDir dir(folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& name : names)
        LoadLanguageFile(dir.filePath(name));
}

// UTF-16 files announce themselves by their byte-order mark; everything else is UTF-8
// (with or without its mark).
static TEncoding LanguageFileEncoding(const QString& fileName)
{
    QFile file(fileName);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(2) : QByteArray();
    if (head == QByteArrayLiteral("\xFF\xFE"))
        return TEncoding::Unicode();
    if (head == QByteArrayLiteral("\xFE\xFF"))
        return TEncoding::BigEndianUnicode();
    return TEncoding::UTF8();
}

void TLocalizer::LoadLanguageFile(const QString& fileName)
{
    const TEncoding encoding = LanguageFileEncoding(fileName);
    const QString content = LoadTextFileWithEncoding(fileName, &encoding);
    QString language, textID, text;
    qsizetype start = 0;
    while (start <= content.size()) {
        qsizetype end = start;
        while (end < content.size() && content[end] != u'\n' && content[end] != u'\r')
            ++end;
        const QString line = content.mid(start, end - start);
        start = end + 1;
        // CR LF counts as one break: in A, CR, LF, B the next line starts at 3, not 2.
        if (end < content.size() && content[end] == u'\r' && start < content.size() &&
            content[start] == u'\n')
            ++start;

        bool isText = false;
        if (line.startsWith(QLatin1String("Language"))) {
            // The first Language line with a value holds for the whole file; later ones are
            // ignored.
            if (language.isEmpty()) {
                language = LanguageLineValue(line);
                if (!language.isEmpty())
                    AddLanguage(language);
            }
        } else if (line.startsWith(QLatin1String("TextID"))) {
            // This prefix has to be tested before Text, which a TextID line also starts with.
            textID = LanguageLineValue(line);
        } else if (line.startsWith(QLatin1String("Text"))) {
            text = LanguageLineValue(line);
            isText = true;
        }
        if (isText && !language.isEmpty() && !textID.isEmpty()) {
            // The ID is used up by its text, so a second Text line without a new TextID is
            // dropped. A duplicate raises out of the loop and leaves the entries registered so far
            // in place.
            RegisterText(language, textID, text);
            textID.clear();
            text.clear();
        }
        if (end >= content.size())
            break;
    }
}

QString TLocalizer::Localize(const QString& textID) const
{
    std::optional<QString> text = FindText(textID, FCurrentLanguage);
    if (!text)
        text = FindText(textID, English).value_or(QString()).toUpper();
    // RegisterText() stores no empty texts, so empty here means that neither lookup found one.
    if (!text->isEmpty())
        return *text;
    if (FCurrentLanguage == English)
        return textID;
    return QStringLiteral("###") + textID.toUpper() + QStringLiteral("###");
}

QString TLocalizer::Localize(const QString& textID, std::initializer_list<TFormatArg> args) const
{
    return Format(Localize(textID), args);
}

void TLocalizer::RegisterText(const QString& language, const QString& textID, const QString& text)
{
    // Checked before the empty test, so even an empty text raises when the language already has
    // the ID.
    if (FindText(textID, language))
        throw Exception(
            Format(QStringLiteral("Text already exists in dictionary: %s %s"), {textID, language}));
    if (text.isEmpty())
        return;
    FDictionary.push_back(MakeOwned<TTextEntry>(language, textID, text));
}

std::optional<QString> TLocalizer::FindText(const QString& textID, const QString& language) const
{
    for (const TOwned<TTextEntry>& entry : FDictionary)
        if (entry->TextID.compare(textID, Qt::CaseInsensitive) == 0 &&
            entry->Language.compare(language, Qt::CaseInsensitive) == 0)
            return entry->Text;
    return std::nullopt;
}

QString LanguageLineValue(const QString& line)
{
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return {};
    qsizetype begin = equals + 1;
    qsizetype end = line.size();
    while (begin < end && IsTrimmed(line[begin]))
        ++begin;
    while (end > begin && IsTrimmed(line[end - 1]))
        --end;
    // Quotes go after the trimming, so blanks inside them survive, and only one pair is removed.
    // The length test keeps a lone quote as it is.
    if (end - begin > 1 && line[begin] == u'"' && line[end - 1] == u'"') {
        ++begin;
        --end;
    }
    return line.mid(begin, end - begin);
}

TLocalizer* Localizer()
{
    return GLocalizer;
}

QString LocalizedLoadResString(const QString& text)
{
    return GLocalizer ? GLocalizer->Localize(text) : text;
}

QString LocalizedFmtLoadStr(const QString& text, std::initializer_list<TFormatArg> args)
{
    return Format(LocalizedLoadResString(text), args);
}

void InitializeLocalization()
{
    GLocalizer = new TLocalizer;
    // Without an application object there is nothing to install into, and only the program's own
    // texts are localized.
    if (QCoreApplication::instance()) {
        GTranslator = new TLocalizerTranslator;
        QCoreApplication::installTranslator(GTranslator);
    }
}

void FinalizeLocalization()
{
    // The translator leaves first because its lookups go through GLocalizer.
    if (GTranslator) {
        QCoreApplication::removeTranslator(GTranslator);
        delete GTranslator;
        GTranslator = nullptr;
    }
    // The pointer is cleared before the localizer is freed, so Localizer() does not hand out one
    // that is being destroyed.
    TObject::FreeObject(std::exchange(GLocalizer, nullptr));
}
