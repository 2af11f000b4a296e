// The autosave runs on the main thread: saving and loading a settings object that remembers
// 1,000 databases and 10,000 column choices, next to the same JSON text built by plain
// concatenation and written with a bare QSaveFile (and read back with a bare parse).
#include "BenchSupport.h"

#include "Dorvane.Settings.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The writer's escapes: the short ones, "\/", and \uXXXX outside printable ASCII.
void AppendEscaped(QString& out, const QString& text)
{
    static const char Hex[] = "0123456789ABCDEF";
    for (QChar qc : text) {
        const char16_t c = qc.unicode();
        switch (c) {
        case 8:
            out += QLatin1String("\\b");
            break;
        case 9:
            out += QLatin1String("\\t");
            break;
        case 10:
            out += QLatin1String("\\n");
            break;
        case 12:
            out += QLatin1String("\\f");
            break;
        case 13:
            out += QLatin1String("\\r");
            break;
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'/':
            out += QLatin1String("\\/");
            break;
        default:
            // Catches the control characters without a short form, DEL (127) and everything
            // non-ASCII. The output is therefore pure ASCII.
            if (c < 32 || c > 126) {
                out += QLatin1String("\\u");
                for (int shift = 12; shift >= 0; shift -= 4)
                    out += QLatin1Char(Hex[(c >> shift) & 0xF]);
            } else {
                out += qc;
            }
        }
    }
}

// A null string and an empty one both give just the two quotes.
QString Quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    AppendEscaped(out, text);
    out += u'"';
    return out;
}

// Users' data: non-ASCII and multi-line names and layouts, empty values, a huge layout.
struct TBenchData
{
    TBenchData()
    {
        const std::int64_t databases = BenchSize(1000, 50);
        const std::int64_t columns = BenchSize(10000, 200);
        const QString huge(200000, u'L');
        for (std::int64_t i = 0; i < databases; ++i) {
            auto item = MakeOwned<TDbCacheItem>();
            item->SetFileName(QStringLiteral("/home/jürgen/Datenbanken/Kunden %1 – Übersicht.db").arg(i));
            // Rows 0, 7, 14 and so on get a null alias.
            item->SetAliasName(i % 7 == 0 ? QString() : QStringLiteral("Kunden_%1").arg(i));
            // Only row 3 carries the 200,000-character layout, and it exists at the small size of
            // 50 databases too. The other layouts hold CR, LF, tab and quotes, so the short
            // escapes are exercised.
            item->SetLayout(i == 3 ? huge : QStringLiteral("tree=1\r\nwidth=%1\r\n\t\"quoted\"").arg(i));
            item->SetDiagramLayout(i % 2 ? QString() : QStringLiteral("{\"x\":%1,\"name\":\"表\"}").arg(i));
            item->SetOpenReadOnly(i % 5 == 0);
            Settings.GetDbCache()->Add(std::move(item));
        }
        // The rows spread over 100 aliases while each table name is new, so no pair repeats: row
        // 250 is Kunden_50 with Tabelle "250".
        for (std::int64_t i = 0; i < columns; ++i)
            Settings.GetColumnsCache()->SetColumns(
                QStringLiteral("Kunden_%1").arg(i % 100), QStringLiteral("Tabelle \"%1\"").arg(i),
                {QStringLiteral("id"), QStringLiteral("Straße"), QStringLiteral("note\nline")});
        // The text of untouched settings serves as a template, cut just behind the opening bracket
        // of each cache's item list. Head ends inside DbCache, Middle runs from there into
        // ColumnsCache, and Tail is the rest. This needs DbCache to be written before
        // ColumnsCache; in the other order the length given to mid() would be negative.
        const QString empty = SettingsFileText(Empty);
        const QString dbMarker = QStringLiteral("\"DbCache\":{\"Type\":\"TDbCache\",\"Value\":{\"Items\":[");
        const QString colMarker =
            QStringLiteral("\"ColumnsCache\":{\"Type\":\"TColumnsCache\",\"Value\":{\"Items\":[");
        const qsizetype db = empty.indexOf(dbMarker) + dbMarker.size();
        const qsizetype col = empty.indexOf(colMarker) + colMarker.size();
        Head = empty.left(db);
        Middle = empty.mid(db, col - db);
        Tail = empty.mid(col);
    }

    // The same text as the settings write, from plain appends.
    [[nodiscard]] QString Concatenated() const
    {
        QString text = Head;
        const TDbCache& cache = *Settings.GetDbCache();
        for (int i = 0; i < cache.Count(); ++i) {
            const TDbCacheItem* item = cache.Items(i);
            // The comma goes before every item except the first, so an empty cache adds nothing
            // between Head and Middle.
            if (i)
                text += u',';
            // Field order and punctuation must equal the settings' own output, since the whole
            // texts are compared. The key and the two nested lists are constants because the
            // constructor never fills them; setting them there means writing them out here as
            // well.
            text += QLatin1String("{\"Type\":\"TDbCacheItem\",\"Value\":{\"FileName\":") +
                    Quoted(item->FileName()) + QLatin1String(",\"AliasName\":") + Quoted(item->AliasName()) +
                    QLatin1String(",\"EncryptionKey\":\"\",\"OpenReadOnly\":") +
                    (item->OpenReadOnly() ? QLatin1String("true") : QLatin1String("false")) +
                    QLatin1String(",\"DbItems\":{\"Type\":\"TDbItemList\",\"Value\":{\"Items\":[]}},"
                                  "\"Extensions\":{\"Type\":\"TExtensionListExt\",\"Value\":{\"Items\":[]}},"
                                  "\"Layout\":") +
                    Quoted(item->Layout()) + QLatin1String(",\"DiagramLayout\":") +
                    Quoted(item->DiagramLayout()) + QLatin1String("}}");
        }
        text += Middle;
        const TColumnsCache& columns = *Settings.GetColumnsCache();
        for (int i = 0; i < columns.Count(); ++i) {
            const TColumnsCacheItem* item = columns.Items(i);
            if (i)
                text += u',';
            text += QLatin1String("{\"Type\":\"TColumnsCacheItem\",\"Value\":{\"AliasName\":") +
                    Quoted(item->AliasName()) + QLatin1String(",\"TableName\":") + Quoted(item->TableName()) +
                    QLatin1String(",\"Columns\":{\"Type\":\"TStringList\",\"Value\":{\"Items\":[");
            const QStringList names = item->Columns();
            for (qsizetype j = 0; j < names.size(); ++j) {
                if (j)
                    text += u',';
                text += Quoted(names[j]);
            }
            // The bracket closes the column names. The four braces close the list's Value,
            // Columns, the item's Value and the item.
            text += QLatin1String("]}}}}");
        }
        return text + Tail;
    }

    TDorvaneSettings Settings;
    // Must stay untouched: the template is cut from its text, and items in it would appear in
    // every concatenated result.
    TDorvaneSettings Empty;
    QString Head, Middle, Tail;
    QTemporaryDir Dir;
};

void BM_SettingsSave(benchmark::State& state)
{
    TBenchData data; // per benchmark: freed before the modules finalize
    const QString file = data.Dir.filePath(QStringLiteral("Settings/Settings.json"));
    for (auto _ : state)
        SaveSettingsFile(data.Settings, file);
    // Read once after the loop, so asking for the file size is not timed.
    state.counters["bytes"] = double(QFileInfo(file).size());
}

void BM_BareConcatenationSave(benchmark::State& state)
{
    TBenchData data; // per benchmark: freed before the modules finalize
    // Checked once before the timing. The baseline only means something if it produces exactly the
    // text the settings produce.
    if (data.Concatenated() != SettingsFileText(data.Settings)) {
        state.SkipWithError("the concatenated text is not the settings' text");
        return;
    }
    const QString file = data.Dir.filePath(QStringLiteral("bare.json"));
    for (auto _ : state) {
        // QSaveFile writes to a temporary file and puts it in place on commit(); without that call
        // the destructor would discard the data.
        QSaveFile out(file);
        out.open(QIODevice::WriteOnly);
        // The text is built again in each pass, so the time covers building and writing, as a save
        // does. toLatin1() loses nothing in the values because AppendEscaped leaves only ASCII:
        // one byte per character.
        out.write(data.Concatenated().toLatin1());
        out.commit();
    }
}

void BM_SettingsLoad(benchmark::State& state)
{
    TBenchData data; // per benchmark: freed before the modules finalize
    const QString file = data.Dir.filePath(QStringLiteral("Settings/Settings.json"));
    // The file is written once ahead of the loop, so only the loading is timed.
    SaveSettingsFile(data.Settings, file);
    for (auto _ : state) {
        // A new object per pass keeps one load from meeting the items of the previous one. Making
        // and destroying it is part of the time.
        TDorvaneSettings settings;
        LoadSettingsFile(settings, file);
        benchmark::DoNotOptimize(settings.GetColumnsCache()->Count());
    }
}

void BM_BareParseLoad(benchmark::State& state)
{
    TBenchData data; // per benchmark: freed before the modules finalize
    const QString file = data.Dir.filePath(QStringLiteral("Settings/Settings.json"));
    SaveSettingsFile(data.Settings, file);
    for (auto _ : state) {
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        // Stops at the JSON document and creates no settings objects, so the gap to
        // BM_SettingsLoad is the cost of filling them.
        const QJsonDocument document = QJsonDocument::fromJson(in.readAll());
        benchmark::DoNotOptimize(document.isObject());
    }
}

} // namespace

// No iteration count is fixed, so the library may call each function several times while it looks
// for one. Every call builds its TBenchData again, outside the timed loop.
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareConcatenationSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareParseLoad)->Unit(benchmark::kMillisecond);
