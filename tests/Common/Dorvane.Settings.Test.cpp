/*
 * Tests the settings object on its own: its text in the file, the rules its setters apply and the
 * effects that reach the rest of the program. Many cases save with SaveSettingsFile, load into a
 * second object and compare the two through SettingsFileText. Others attach a TNoticeLog to see
 * which property names are announced and when. Limits, hooks and editor schemes live outside the
 * object and follow just the one registered with SetApplicationSettings, so tests of those effects
 * register an object first and often compare it with an unregistered copy.
 */
#include "Dorvane.Settings.h"

#include "Dorvane.FileTypeTools.h"
#include "Dorvane.SynHighlighters.h"

#include "Kiv.DBGrid.Limits.h"
#include "Kiv.System.JSON.Serialization.h"
#include "Kiv.System.TextFiles.h"

#include "FileSizeLimitScope.h"
#include "RecordingLogger.h"
#include "SettingsTestSupport.h"
#include "TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>

#include <sys/stat.h>

namespace {

// The golden file, with the editor font's family (which depends on the machine's fonts)
// written as @EDITOR_FONT@.
QString GoldenText()
{
    // Latin-1 is enough for the golden file, because the settings text it is compared with must be
    // plain ASCII.
    QFile file(QStringLiteral(DORVANE_COMMON_TEST_DATA "/Settings.golden.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QString::fromLatin1(file.readAll())
        .replace(QLatin1String("@EDITOR_FONT@"), DefaultEditorFontName());
}

// Property names announced, in order.
class TNoticeLog : public TObject
{
public:
    explicit TNoticeLog(TNotifyPropertyChanged& source) : FSource(source)
    {
        // The destructor removes the observer with an event built from the same object and method,
        // so both places must be changed together.
        FSource.AddObserver(TPropertyChangedEvent(this, &TNoticeLog::Heard));
    }
    ~TNoticeLog() override { FSource.RemoveObserver(TPropertyChangedEvent(this, &TNoticeLog::Heard)); }

    QStringList Names;
    // Optional. It runs inside the notice, which lets a test look at outside state at that very
    // moment, before the setter has returned.
    std::function<void(const QString&)> OnNotice;

private:
    void Heard(TObject*, const QString& name)
    {
        // The name is recorded before OnNotice runs, so the callback already sees it in Names.
        Names.append(name);
        if (OnNotice)
            OnNotice(name);
    }
    TNotifyPropertyChanged& FSource;
};

struct TClampCase
{
    // Also the Qt property name handed to setProperty, so it must match the declared spelling.
    const char* Property;
    int Assigned;
    int Stored;
};

// GoogleTest finds this by its signature and prints a failing case as, for example, "TabWidth :=
// 0".
void PrintTo(const TClampCase& c, std::ostream* os)
{
    *os << c.Property << " := " << c.Assigned;
}

class SettingsClamps : public SettingsTest, public ::testing::WithParamInterface<TClampCase>
{};

// Keeps the grids' limits as they were.
class TGridLimitsScope
{
public:
    // The limits are process-wide, so a test that changes them would otherwise affect the tests
    // after it. They are read here and put back by the destructor.
    TGridLimitsScope() : FText(GridMaxTextLength()), FLines(GridMaxCellLines()) {}
    ~TGridLimitsScope()
    {
        SetGridMaxTextLength(FText);
        SetGridMaxCellLines(FLines);
    }

private:
    int FText;
    int FLines;
};

} // namespace

// Pins the whole default text, so a new property or a changed default shows up here and needs the
// golden file updated too.
TEST_F(SettingsTest, FreshObjectWritesTheGoldenFile)
{
    TDorvaneSettings settings;
    const QString text = SettingsFileText(settings);
    EXPECT_EQ(text, GoldenText()) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QLatin1String("}\r\n")));
    // Together with the ending above this means one line of JSON and a single CRLF.
    EXPECT_EQ(text.count(u'\n'), 1);
    // Other characters have to be escaped. Later tests rely on this when they turn the text into
    // bytes with toLatin1, which would lose characters outside Latin-1.
    for (QChar c : text)
        ASSERT_LT(c.unicode(), 128);

    SaveSettingsFile(settings, Path(QStringLiteral("Settings/Settings.json")));
    TDorvaneSettings back;
    ASSERT_TRUE(LoadSettingsFile(back, Path(QStringLiteral("Settings/Settings.json"))));
    EXPECT_EQ(SettingsFileText(back), text);
}

TEST_F(SettingsTest, ChangedValuesSurviveTheFile)
{
    TDorvaneSettings settings;
    // The values are picked for the escaping: a letter outside ASCII, a quote inside a string and,
    // further down, a column name in Japanese.
    settings.SetRecentDatabases({QStringLiteral("/data/Straße.db"), QStringLiteral("/data/a\"b.db")});
    settings.SetMaxTextLength(5000);
    settings.SetQuoteChars(qcDoubleQuotes);
    settings.SetHorzAlignment(taRightJustify);
    settings.GetColumnsCache()->SetColumns(QStringLiteral("main"), QStringLiteral("t"),
                                           {QStringLiteral("名前")});
    settings.GetFileAssociations()->Add(MakeOwned<TFileAssociation>(QStringLiteral(".mydb"), true));
    const QString file = Path(QStringLiteral("Settings/Settings.json"));
    SaveSettingsFile(settings, file);
    TDorvaneSettings back;
    ASSERT_TRUE(LoadSettingsFile(back, file));
    EXPECT_EQ(SettingsFileText(back), SettingsFileText(settings));
    EXPECT_EQ(back.GetRecentDatabases(), settings.GetRecentDatabases());
    EXPECT_EQ(back.GetQuoteChars(), qcDoubleQuotes);
    // The extension list also reflects the association, so loading the association has to bring
    // .mydb back into it.
    EXPECT_TRUE(back.GetDefaultDBExtensions().contains(QStringLiteral(".mydb")));
}

TEST_F(SettingsTest, TruncatedFileIsKeptAsideAndDefaultsStay)
{
    const QString file = Path(QStringLiteral("Settings/Settings.json"));
    {
        TDorvaneSettings settings;
        settings.SetMaxTextLength(5000);
        SaveSettingsFile(settings, file);
    }
    QByteArray bytes = ReadAll(file);
    // Half of the text lacks the closing brace, so it cannot be read as a whole object.
    bytes.truncate(bytes.size() / 2);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
    TRecordedLogging logging;
    TDorvaneSettings settings;
    // True although nothing usable was read: the result does not tell a good file from a damaged
    // one. The default 1024 instead of the saved 5000 shows that no part of the broken file was
    // taken over.
    EXPECT_TRUE(LoadSettingsFile(settings, file));
    EXPECT_EQ(settings.GetMaxTextLength(), 1024);
    const QStringList bad =
        QDir(Path(QStringLiteral("Settings"))).entryList({QStringLiteral("Settings.json.bad-*")});
    ASSERT_EQ(bad.size(), 1);
    EXPECT_EQ(ReadAll(Path(QStringLiteral("Settings/")) + bad[0]), bytes);
    EXPECT_FALSE(logging.Logger->Lines().isEmpty());
}

TEST_F(SettingsTest, SaveFailingBeforeItsCommitLeavesTheOldFile)
{
    const QString file = Path(QStringLiteral("Settings/Settings.json"));
    TDorvaneSettings settings;
    SaveSettingsFile(settings, file);
    const QByteArray before = ReadAll(file);
    // The change is needed: an unchanged text is not written at all, so the save below would have
    // nothing to fail at.
    settings.SetRecentDatabases({QStringLiteral("/data/new.db")});

    {
        // Holds only inside these braces, so the limit is lifted again before the file is read
        // back.
        const TFileSizeLimitScope limit(512);
        ASSERT_TRUE(limit.Active());
        EXPECT_THROW(SaveSettingsFile(settings, file), EFCreateError);
    }
    // The new text must therefore be written somewhere else first and replace the file only when
    // complete. Writing in place would leave a cut file here.
    EXPECT_EQ(ReadAll(file), before);
}

// The file is written again only when its text would change: the same text keeps the
// file itself (its inode), a changed value replaces it.
TEST_F(SettingsTest, AnUnchangedTextLeavesTheFileAlone)
{
    const QString file = Path(QStringLiteral("Settings/Settings.json"));
    // Equal contents cannot show whether a save took place, but a file replaced by a new one gets
    // another inode.
    const auto inode = [&file] {
        struct stat info = {};
        EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        return info.st_ino;
    };
    TDorvaneSettings settings;
    SaveSettingsFile(settings, file);
    const auto first = inode();
    SaveSettingsFile(settings, file);
    EXPECT_EQ(inode(), first);
    EXPECT_EQ(ReadAll(file), SettingsFileText(settings).toLatin1());

    // The diagnostics' size summary changes with every run's log and has no effect when
    // read: a file that differs in it alone is left as it is.
    const QByteArray text = SettingsFileText(settings).toLatin1();
    const qsizetype summary = text.indexOf("\"DiagnosticFiles\":\"");
    // Without this a missing property would give -1, and the insertion below would land in the
    // wrong place.
    ASSERT_GE(summary, 0);
    QByteArray otherSummary = text;
    // sizeof counts the closing zero, hence the minus one: 20 - 1 = 19 characters, which puts the
    // insertion just behind the value's opening quote. The inserted text holds an escaped quote,
    // so a comparison that ends the value at the first quote it meets would fail here.
    otherSummary.insert(summary + qsizetype(sizeof "\"DiagnosticFiles\":\"") - 1, "9.9 KB in \\\"99 files; ");
    {
        // Rewrites the existing file in place. The inode is taken afterwards and serves as the
        // mark for both the skipped save and the real one.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(otherSummary);
    }
    const auto written = inode();
    SaveSettingsFile(settings, file);
    EXPECT_EQ(inode(), written);
    EXPECT_EQ(ReadAll(file), otherSummary);

    settings.SetMaxTextLength(5000);
    SaveSettingsFile(settings, file);
    // A real change must still get through when the summary differs as well.
    EXPECT_NE(inode(), written);
    EXPECT_TRUE(ReadAll(file).contains("\"MaxTextLength\":5000"));

    // A file that differs only in its last byte, or holds one byte more, is rewritten.
    for (const QByteArray& other : {SettingsFileText(settings).toLatin1().chopped(1) + 'x',
                                    SettingsFileText(settings).toLatin1() + ' '}) {
        {
            // The first variant has the right length and a wrong last byte, the second holds the
            // full text plus a space. Comparing only lengths, or only the beginning, would miss
            // one of them.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(other);
        }
        SaveSettingsFile(settings, file);
        EXPECT_EQ(ReadAll(file), SettingsFileText(settings).toLatin1());
    }
}

TEST_F(SettingsTest, UncreatableFolderIsReported)
{
    // A plain file where a folder is needed makes creating anything below it fail.
    QFile blocker(Path(QStringLiteral("Blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TDorvaneSettings settings;
    try {
        SaveSettingsFile(settings, Path(QStringLiteral("Blocked/Settings/Settings.json")));
        FAIL() << "no error";
    } catch (const Exception& e) {
        // The message names the folder that was wanted, not the file that stands in its way.
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Failed to create folder: ") + Path(QStringLiteral("Blocked/Settings/")));
    }
}

TEST_P(SettingsClamps, StoreTheClampedValue)
{
    TDorvaneSettings settings;
    // setProperty returns false for a name that is not a declared property, so a misspelled case
    // stops here instead of testing a dynamic property.
    ASSERT_TRUE(settings.setProperty(GetParam().Property, GetParam().Assigned));
    EXPECT_EQ(settings.property(GetParam().Property).toInt(), GetParam().Stored);
}

// Values below or above a range move to its nearest end, such as 50 to 128 and 200000 to 100000
// for MaxTextLength. TabWidth 9 lies inside its range and stays, and CodeCompletionDelay keeps -1,
// so negative values are not refused everywhere.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsClamps,
    ::testing::Values(TClampCase{"TabWidth", 0, 2}, TClampCase{"TabWidth", 9, 9},
                      TClampCase{"MaxTextLength", 50, 128}, TClampCase{"MaxTextLength", 200000, 100000},
                      TClampCase{"MaxCellLines", 0, 1}, TClampCase{"MaxCellLines", 5000, 1000},
                      TClampCase{"MaxBlobSize", 10, 1000}, TClampCase{"MaxBlobSize", 2000000, 1000000},
                      TClampCase{"CheckUpdateDays", -5, 0}, TClampCase{"MaxTextSize", 0, 1},
                      TClampCase{"CodeCompletionDelay", -1, -1}));

TEST_F(SettingsTest, LoadingClampsToo)
{
    const QString file = Path(QStringLiteral("s.json"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Starts with a UTF-8 byte order mark, which the loader has to skip. The numbers lie below
    // their minimums, so 10 must become 128 and 1 must become 2.
    out.write("\xEF\xBB\xBF{\"Type\":\"TDorvaneSettings\",\"Value\":{\"MaxTextLength\":10,\"TabWidth\":1,"
              "\"DiagnosticLevel\":\"dlDeep\"}}\r\n");
    // Closing flushes the buffered bytes; the loader opens the file separately and could otherwise
    // find it empty.
    out.close();
    TDorvaneSettings settings;
    SetApplicationSettings(&settings);
    const TGridLimitsScope limits;
    // Taken before the load to show that the level named in the file changes nothing and does not
    // make the load fail.
    const TDiagnosticLevel stored = settings.GetDiagnosticLevel();
    ASSERT_TRUE(LoadSettingsFile(settings, file));
    EXPECT_EQ(settings.GetMaxTextLength(), 128);
    EXPECT_EQ(settings.GetTabWidth(), 2);
    EXPECT_EQ(settings.GetDiagnosticLevel(), stored);
    // The grids get the clamped 128, not the 10 that stands in the file.
    EXPECT_EQ(GridMaxTextLength(), 128);
}

TEST_F(SettingsTest, OnlyTheApplicationObjectSetsTheGridLimitsAfterItsNotice)
{
    const TGridLimitsScope limits;
    // A known start value, equal to the settings' default, so the checks below do not depend on
    // what ran before.
    SetGridMaxTextLength(1024);
    TDorvaneSettings copy;
    TNoticeLog copyLog(copy);
    // An unregistered object announces its change but leaves the grids alone.
    copy.SetMaxTextLength(300);
    EXPECT_EQ(copyLog.Names, QStringList{QStringLiteral("MaxTextLength")});
    EXPECT_EQ(GridMaxTextLength(), 1024);

    TDorvaneSettings application;
    SetApplicationSettings(&application);
    TNoticeLog log(application);
    int limitAtNotice = 0;
    log.OnNotice = [&](const QString&) { limitAtNotice = GridMaxTextLength(); };
    // 1024 is already the value, so nothing is announced.
    application.SetMaxTextLength(1024);
    EXPECT_TRUE(log.Names.isEmpty());
    application.SetMaxTextLength(400);
    // Listeners still see the old 1024 during the notice, and the grids get 400 only afterwards.
    // Code that reacts to the notice must read the settings, not the grid limit.
    EXPECT_EQ(limitAtNotice, 1024);
    EXPECT_EQ(GridMaxTextLength(), 400);
    application.SetMaxCellLines(3);
    EXPECT_EQ(GridMaxCellLines(), 3);
}

TEST_F(SettingsTest, HintsAndThumbTrackingApplyOnEveryAssignmentOfTheApplicationObject)
{
    int hints = 0;
    std::vector<bool> thumbs;
    // The hooks stand in for the user interface and count the calls that reach it.
    SettingsHooks().EnableFormHints = [&] { ++hints; };
    SettingsHooks().SetThumbTracking = [&](bool on) { thumbs.push_back(on); };
    TDorvaneSettings copy;
    copy.SetExplainCommands(true);
    copy.SetThumbTracking(true);
    EXPECT_EQ(hints, 0);
    EXPECT_TRUE(thumbs.empty());

    TDorvaneSettings application;
    SetApplicationSettings(&application);
    TNoticeLog log(application);
    application.SetExplainCommands(true);
    // The repeated value is on purpose: the hook runs for both assignments, so the setter must not
    // return early when nothing changes.
    application.SetExplainCommands(true);
    application.SetThumbTracking(false);
    EXPECT_EQ(hints, 2);
    EXPECT_EQ(thumbs, std::vector<bool>{false});
    // The values assigned match the current ones, so the hooks ran without a single notice.
    EXPECT_TRUE(log.Names.isEmpty());
}

TEST_F(SettingsTest, MenuFontGoesToTheScreenBeforeItsNotice)
{
    TDorvaneSettings application;
    SetApplicationSettings(&application);
    QStringList order;
    // Both callbacks append to the same list, so its order is the order of the calls.
    SettingsHooks().SetMenuFont = [&](const QFont& font) {
        order.append(QStringLiteral("screen ") + font.family());
    };
    TNoticeLog log(application);
    log.OnNotice = [&](const QString& name) { order.append(name); };
    // The font is changed through its own object rather than a settings setter, and the change
    // still has to reach the hook and the observers.
    application.GetMenuFontObject()->SetName(QStringLiteral("Noto Sans"));
    EXPECT_EQ(order, (QStringList{QStringLiteral("screen Noto Sans"), QStringLiteral("MenuFont")}));
}

TEST_F(SettingsTest, RetiredSkinNameIsTheNewOne)
{
    TDorvaneSettings settings;
    QStringList prepared;
    SettingsHooks().EnsureSkinLoaded = [&](const QString& name) { prepared.append(name); };
    settings.SetLookAndFeel(QStringLiteral("DeepBlack"));
    // Attached after the first assignment, so an empty log means that the old name was mapped to
    // DeepBlack before the comparison with the current value.
    TNoticeLog log(settings);
    settings.SetLookAndFeel(QStringLiteral("VelkorBlack"));
    // The old name is recognised in lower case too. The result equals the dark theme already set,
    // so no notice follows.
    settings.SetDarkTheme(QStringLiteral("velkorblack"));
    EXPECT_TRUE(log.Names.isEmpty());
    EXPECT_EQ(settings.GetLookAndFeel(), QStringLiteral("DeepBlack"));
    // One entry: the skin was asked for at the first assignment and not again for the old name.
    EXPECT_EQ(prepared, QStringList{QStringLiteral("DeepBlack")});
    settings.SetLightTheme(QStringLiteral("VelkorBlack"));
    EXPECT_EQ(settings.GetLightTheme(), QStringLiteral("DeepBlack"));
}

TEST_F(SettingsTest, ThemeModeChoosesTheSkin)
{
    TDorvaneSettings settings;
    // Changing the dark theme alone leaves the current skin as it is while no mode has been
    // chosen.
    settings.SetDarkTheme(QStringLiteral("Night"));
    EXPECT_EQ(settings.GetLookAndFeel(), QStringLiteral("DeepWhite"));
    // The mode is given in lower case here and capitalised below; both spellings work.
    settings.SetThemeMode(QStringLiteral("dark"));
    EXPECT_EQ(settings.GetLookAndFeel(), QStringLiteral("Night"));
    settings.SetThemeMode(QStringLiteral("Light"));
    EXPECT_EQ(settings.GetLookAndFeel(), QStringLiteral("DeepWhite"));
}

TEST_F(SettingsTest, AssociationsJoinTheDefaultExtensionsSortedOnce)
{
    TDorvaneSettings settings;
    TNoticeLog log(settings);
    // .db is a default already and must not appear twice, while .mydb is new and is sorted in
    // between .dbsqlite and .sqlite.
    settings.GetFileAssociations()->Add(MakeOwned<TFileAssociation>(QStringLiteral(".db"), true));
    settings.GetFileAssociations()->Add(MakeOwned<TFileAssociation>(QStringLiteral(".mydb"), false));
    EXPECT_EQ(settings.GetDefaultDBExtensions(),
              (QStringList{QStringLiteral(".db"), QStringLiteral(".db3"), QStringLiteral(".dbsqlite"),
                           QStringLiteral(".mydb"), QStringLiteral(".sqlite"), QStringLiteral(".sqlite3")}));
    EXPECT_TRUE(log.Names.contains(QStringLiteral("DefaultDBExtensions")));
}

// Reset clears preferences but keeps what the user collected or what records a finished step:
// recent and cached databases, placements, alignments, the two fix-up flags, the sorting and the
// diagnostic level.
TEST_F(SettingsTest, ResetKeepsWhatIsNotReset)
{
    TDorvaneSettings settings;
    settings.SetRecentDatabases({QStringLiteral("/a.db")});
    auto item = MakeOwned<TDbCacheItem>();
    item->SetFileName(QStringLiteral("/a.db"));
    settings.GetDbCache()->Add(std::move(item));
    settings.SetPlacements({QStringLiteral("Main=1,2,3")});
    settings.SetHorzAlignment(taCenter);
    settings.SetVertAlignment(taVCenter);
    settings.SetAlignmentFixed(true);
    settings.SetConstraintNamesDefaulted(true);
    settings.SetSortDatabases(true);
    settings.SetHiddenToolbars({QStringLiteral("tbEdit")});
    settings.SetTabWidth(8);
    settings.SetQuoteChars(qcDoubleQuotes);
    settings.SetThemeMode(QStringLiteral("Dark"));
    // Remembered rather than written as a constant, so the test does not depend on the default
    // level.
    const TDiagnosticLevel level = settings.GetDiagnosticLevel();
    // Attached after the setters, so the log holds the notices of Reset alone.
    TNoticeLog log(settings);
    settings.Reset();
    EXPECT_EQ(settings.GetRecentDatabases(), QStringList{QStringLiteral("/a.db")});
    EXPECT_EQ(settings.GetDbCache()->Count(), 1);
    EXPECT_EQ(settings.GetPlacements(), QStringList{QStringLiteral("Main=1,2,3")});
    EXPECT_EQ(settings.GetHorzAlignment(), taCenter);
    EXPECT_EQ(settings.GetVertAlignment(), taVCenter);
    EXPECT_TRUE(settings.GetAlignmentFixed());
    EXPECT_TRUE(settings.GetConstraintNamesDefaulted());
    EXPECT_TRUE(settings.GetSortDatabases());
    EXPECT_EQ(settings.GetDiagnosticLevel(), level);
    EXPECT_TRUE(settings.GetHiddenToolbars().isEmpty());
    EXPECT_EQ(settings.GetTabWidth(), 2);
    EXPECT_EQ(settings.GetQuoteChars(), qcBrackets);
    EXPECT_EQ(settings.GetThemeMode(), QString());
    // The mode does go back to empty, but silently. Code that follows the theme cannot rely on a
    // notice from Reset.
    EXPECT_FALSE(log.Names.contains(QStringLiteral("ThemeMode")));
    EXPECT_TRUE(log.Names.contains(QStringLiteral("TabWidth")));
}

TEST_F(SettingsTest, KeyValuesByKeyWithoutCase)
{
    TDorvaneSettings settings;
    EXPECT_EQ(settings.GetValues(QStringLiteral("Nope")), QString());
    settings.SetValues(QStringLiteral("Width"), QStringLiteral("10"));
    // Finds the entry despite the other case, replaces the value and takes over the new spelling,
    // which leaves one line, "width=12".
    settings.SetValues(QStringLiteral("width"), QStringLiteral("12"));
    EXPECT_EQ(settings.GetStoredValues(), QStringList{QStringLiteral("width=12")});
    EXPECT_EQ(settings.GetValues(QStringLiteral("WIDTH")), QStringLiteral("12"));
    TNoticeLog log(settings);
    // An empty value removes the entry instead of storing "Width=". The notice carries the general
    // name Values, not the key.
    settings.SetValues(QStringLiteral("Width"), QString());
    EXPECT_TRUE(settings.GetStoredValues().isEmpty());
    EXPECT_EQ(log.Names, QStringList{QStringLiteral("Values")});
}

TEST_F(SettingsTest, AccessorsNeedTheRegisteredObject)
{
    const QString expected = QStringLiteral("Service factory not found for ") +
                             QStringLiteral("{F12F5DB3-460E-4E29-8FBC-4C17940CA85E}");
    // Runs before the factory is registered, so the accessor has to raise an error that names the
    // interface by its identifier.
    try {
        (void)DorvaneBaseSettings();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), expected);
    }
    TDorvaneSettings settings;
    SetApplicationSettings(&settings);
    RegisterServiceFactory(MakeOwned<TDorvaneSettingsServiceFactory>());
    // The casts give the address of the matching base within the settings object, so equal
    // pointers prove that the accessors hand out this object and not a copy.
    EXPECT_EQ(DorvaneBaseSettings().get(), static_cast<IDorvaneBaseSettings*>(&settings));
    EXPECT_EQ(UISettings().get(), static_cast<IUISettings*>(&settings));
    EXPECT_EQ(DorvaneDbCacheSettings()->GetDbCache(), settings.GetDbCache());
    EXPECT_EQ(KeyValueSettings().get(), static_cast<IKeyValueSettings*>(&settings));
    {
        // The object lives on the stack, so the shared pointer must not delete it when the inner
        // block ends.
        std::shared_ptr<IDorvaneStartupSettings> held = DorvaneStartupSettings();
        held->SetSingleInstance(true);
    }
    EXPECT_TRUE(settings.GetSingleInstance()); // the reference let go, the object lives on

    settings.GetFileAssociations()->Add(MakeOwned<TFileAssociation>(QStringLiteral(".mydb"), false));
    // Built from the sorted extension list, with a star put before each one: the five defaults
    // plus .mydb give six patterns.
    EXPECT_EQ(BuildDatabaseFileFilter(),
              QStringLiteral(
                  "SQLite database files (*.db *.db3 *.dbsqlite *.mydb *.sqlite *.sqlite3);;All files (*)"));
}

// A stored list with one light SQL scheme keeps it and gains the other defaults; the
// application's schemes reach the process-wide list, each replacement with one notice.
TEST_F(SettingsTest, StoredSchemesAreCompletedAndReachTheEditors)
{
    const QString file = Path(QStringLiteral("h.json"));
    {
        TDorvaneSettings stored;
        TKivSyntaxHighlighterList& list = *stored.GetHighlighters();
        // Extract takes the scheme out of the list and leaves it to the caller, hence the delete.
        // The second argument picks the dark variant. After the three removals the light SQL
        // scheme is left.
        delete list.Extract(list.Find(QStringLiteral("SQL"), true));
        delete list.Extract(list.Find(QStringLiteral("JSON"), false));
        delete list.Extract(list.Find(QStringLiteral("JSON"), true));
        // Differs from the default colour, so it can be recognised after loading. A scheme rebuilt
        // from defaults would not have it.
        list.Items(0)->FindAttribute(QStringLiteral("ReservedWord"))->SetForeground(0x0000FF);
        SaveSettingsFile(stored, file);
    }
    TDorvaneSettings settings;
    SetApplicationSettings(&settings);
    int changes = 0;
    // Connected to the process-wide list, not to the list inside settings, since that is what the
    // editors share.
    QObject::connect(SyntaxHighlighters(), &TKivSyntaxHighlighterList::OnChange, [&changes] { ++changes; });
    ASSERT_TRUE(LoadSettingsFile(settings, file));
    const TKivSyntaxHighlighterList& list = *settings.GetHighlighters();
    // The stored scheme plus three added ones: SQL and JSON, each light and dark. The stored one
    // keeps its place at index 0.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Items(0)->FindAttribute(QStringLiteral("ReservedWord"))->GetForeground(), 0x0000FF);
    EXPECT_EQ(GetSchemeName(*list.Items(1)), QStringLiteral("SQL Dark"));
    EXPECT_EQ(GetSchemeName(*list.Items(3)), QStringLiteral("JSON Dark"));
    ASSERT_EQ(SyntaxHighlighters()->Count(), 4);
    EXPECT_EQ(SyntaxHighlighters()->Items(0)->FindAttribute(QStringLiteral("ReservedWord"))->GetForeground(),
              0x0000FF);
    // The load changes the list too, so counting starts again here.
    changes = 0;
    TKivSyntaxHighlighterList replacement;
    ResetDefaultHighlighters(replacement);
    // The property has the type of the list's base class, so the variant must hold exactly that
    // pointer type. Four schemes are replaced in this one step, and listeners hear of it once.
    settings.setProperty("Highlighters", QVariant::fromValue<TKivObjectListBase*>(&replacement));
    EXPECT_EQ(changes, 1);
    // The default colour is back, so the replacement took the place of the stored scheme and was
    // not merged with it.
    EXPECT_EQ(SyntaxHighlighters()->Items(0)->FindAttribute(QStringLiteral("ReservedWord"))->GetForeground(),
              0x800000);
    // Unregisters the object before it goes out of scope with this function.
    SetApplicationSettings(nullptr);
}
