/*
 * Checks how file extensions are tied to the program on a freedesktop system. Apply turns the
 * selected rows of a list into a MIME package, a desktop entry and a default in mimeapps.list, and
 * GetAssociatedExtensions reads the result back for one executable path. The fixture points HOME
 * to a temporary folder, so each case starts without those files and compares what lands on disk.
 * Further cases cover repeated application, removal beside other programs' lines, and the quoting
 * of the program path.
 */
#include "Dorvane.FileAssociations.h"

#include "Dorvane.FileTypeTools.h"

#include "TestPrinters.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QStringList FiveDefaults{QStringLiteral(".db"), QStringLiteral(".db3"), QStringLiteral(".dbsqlite"),
                               QStringLiteral(".sqlite"), QStringLiteral(".sqlite3")};

// A fake home: the user's data and configuration folders lie below it.
class Associations : public ::testing::Test
{
protected:
    // The two location checks guard the real user folders: if the environment sends them
    // elsewhere, the fatal failure here keeps the test body from running and writing there.
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        FOldHome = qgetenv("HOME");
        qputenv("HOME", FHome.path().toUtf8());
        ASSERT_TRUE(Data().startsWith(FHome.path()));
        ASSERT_TRUE(Config().startsWith(FHome.path()));
    }
    void TearDown() override { qputenv("HOME", FOldHome); }

    static QString Data() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }
    static QString Config()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }
    static QString Package() { return Data() + QStringLiteral("/mime/packages/dorvane.xml"); }
    static QString Entry() { return Data() + QStringLiteral("/applications/dorvane.desktop"); }
    static QString MimeApps() { return Config() + QStringLiteral("/mimeapps.list"); }
    // A file that cannot be opened reads as empty, so a missing file fails the content check of
    // the caller.
    static QByteArray Read(const QString& fileName)
    {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The folders may not exist yet in the fresh home, hence mkpath. The bytes reach the disk when
    // the local QFile is destroyed and closes.
    static void Write(const QString& fileName, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QString Program() const { return FHome.filePath(QStringLiteral("bin/dorvane")); }

    // A list with the rows given, all selected.
    static void Select(TFileAssociationList& list, const QStringList& extensions)
    {
        // Clearing first leaves the list without the unselected defaults; Apply has to add those
        // itself.
        list.Clear();
        for (const QString& extension : extensions)
            list.Add(MakeOwned<TFileAssociation>(extension, true));
    }

private:
    QTemporaryDir FHome;
    QByteArray FOldHome;
};

} // namespace

TEST_F(Associations, ApplyWritesPackageEntryAndDefault)
{
    TFileAssociationList list;
    list.SetProgramPath(Program());
    // One extension is among the defaults and one is not, so both origins are covered.
    Select(list, {QStringLiteral(".db3"), QStringLiteral(".mydb")});
    list.Apply(FiveDefaults);
    EXPECT_TRUE(Read(Package()).contains("<glob pattern=\"*.mydb\"/>"));
    EXPECT_TRUE(Read(Entry()).contains("MimeType=application/vnd.sqlite3;"));
    EXPECT_TRUE(
        Read(MimeApps()).contains("[Default Applications]\napplication/vnd.sqlite3=dorvane.desktop;"));
    EXPECT_EQ(list.FileExtensions(), (QStringList{QStringLiteral(".db3"), QStringLiteral(".mydb")}));
    // Two selected rows plus the four defaults not yet listed give six, in sorted order: .db,
    // .db3, .dbsqlite, .mydb, .sqlite, .sqlite3. That puts .mydb at index 3.
    ASSERT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Items(3)->Extension(), QStringLiteral(".mydb"));
    EXPECT_TRUE(list.Items(3)->Selected());
    EXPECT_FALSE(list.Items(0)->Selected()); // .db: offered, not associated
    // The file does not exist, so the association alone has to decide.
    EXPECT_TRUE(IsSQLiteDatabaseFile(QStringLiteral("/x/none.mydb"), GetAssociatedExtensions(Program())));
    EXPECT_EQ(BuildDatabaseFileFilter(GetAssociatedExtensions(Program()), FiveDefaults),
              QStringLiteral(
                  "SQLite database files (*.db *.db3 *.dbsqlite *.mydb *.sqlite *.sqlite3);;All files (*)"));

    // The globs2 file comes from an external tool, so only this last check depends on it; the ones
    // above have already run.
    if (QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
        GTEST_SKIP() << "update-mime-database (shared-mime-info) is not installed";
    EXPECT_TRUE(Read(Data() + QStringLiteral("/mime/globs2")).contains("application/vnd.sqlite3:*.mydb"));
}

TEST_F(Associations, SecondApplyChangesNoFile)
{
    TFileAssociationList list;
    list.SetProgramPath(Program());
    Select(list, {QStringLiteral(".mydb")});
    list.Apply(FiveDefaults);
    // Dating the files back by a day makes a rewrite visible, since it would set a current time.
    // ReadWrite is used because it opens the file without truncating it.
    const QDateTime past = QDateTime::currentDateTime().addDays(-1);
    for (const QString& name : {Package(), Entry(), MimeApps()}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    list.Apply(FiveDefaults);
    for (const QString& name : {Package(), Entry(), MimeApps()})
        EXPECT_EQ(QFileInfo(name).lastModified(), past) << name.toStdString();
}

TEST_F(Associations, NothingSelectedRemovesOursAndKeepsOtherLines)
{
    // Lines of other programs, one of them in the very section that Apply edits, have to come
    // through both calls byte for byte.
    Write(MimeApps(), "[Added Associations]\ntext/plain=gedit.desktop;\n[Default Applications]\n"
                      "image/png=viewer.desktop;\n");
    TFileAssociationList list;
    list.SetProgramPath(Program());
    Select(list, {QStringLiteral(".mydb")});
    list.Apply(FiveDefaults);
    // The rows stay in the list but unselected, which must remove the association just as an empty
    // list does.
    for (int i = 0; i < list.Count(); ++i)
        list.Items(i)->SetSelected(false);
    list.Apply(FiveDefaults);
    EXPECT_FALSE(QFileInfo::exists(Package()));
    EXPECT_FALSE(QFileInfo::exists(Entry()));
    EXPECT_EQ(Read(MimeApps()), "[Added Associations]\ntext/plain=gedit.desktop;\n[Default "
                                "Applications]\nimage/png=viewer.desktop;\n");
    EXPECT_TRUE(list.FileExtensions().isEmpty());
}

TEST_F(Associations, AnotherProgramsDefaultIsKeptWhenWeRemoveOurs)
{
    TFileAssociationList list;
    list.SetProgramPath(Program());
    Select(list, {QStringLiteral(".mydb")});
    list.Apply(FiveDefaults);
    // The first program named is the default. Ours stands second, so it no longer counts as
    // associated, but its name is still there to be removed.
    Write(MimeApps(), "[Default Applications]\napplication/vnd.sqlite3=other.desktop;dorvane.desktop;\n");
    EXPECT_TRUE(GetAssociatedExtensions(Program()).isEmpty()); // not the default
    Select(list, {});
    list.Apply(FiveDefaults);
    // Only our own name is cut from the line; the line itself stays because another program
    // remains on it.
    EXPECT_EQ(Read(MimeApps()), "[Default Applications]\napplication/vnd.sqlite3=other.desktop;\n");
}

TEST_F(Associations, EntryNamingAnotherExecutableDoesNotCount)
{
    // The desktop entry exists and is the default, but its Exec line names a different executable,
    // and that path decides whose association it is.
    RegisterFileAssociations({QStringLiteral(".mydb")}, QStringLiteral("/opt/other/dorvane"));
    EXPECT_TRUE(GetAssociatedExtensions(Program()).isEmpty());
    EXPECT_EQ(GetAssociatedExtensions(QStringLiteral("/opt/other/dorvane")),
              QStringList{QStringLiteral(".mydb")});
}

TEST_F(Associations, LeadingDotsGiveOne)
{
    for (const char* given : {"mydb", ".mydb", "..mydb"})
        EXPECT_EQ(NormalizeExtension(QLatin1String(given)), QStringLiteral(".mydb")) << given;
    // The first two spellings fold into one .mydb, and ".." has nothing left after its dots and is
    // dropped.
    RegisterFileAssociations({QStringLiteral("mydb"), QStringLiteral("..mydb"), QStringLiteral("..")},
                             Program());
    EXPECT_EQ(GetAssociatedExtensions(Program()), QStringList{QStringLiteral(".mydb")});
}

TEST_F(Associations, ProgramPathWithBlankQuoteAndSpecialsSurvivesTheExecLine)
{
    // Blank, double quote, dollar, backtick, percent and backslash each have a meaning in an Exec
    // line. The percent sign in the path must also stay distinct from the %f field code that
    // follows the program.
    const QString path = QStringLiteral("/opt/My \"Tools\" $HOME `x` 100%/back\\slash/dorvane");
    const QString exec = DesktopExecLine(path);
    EXPECT_TRUE(exec.endsWith(QLatin1String(" %f")));
    EXPECT_EQ(ProgramOfExecLine(exec), path) << exec.toStdString();
    RegisterFileAssociations({QStringLiteral(".mydb")}, path);
    EXPECT_EQ(GetAssociatedExtensions(path), QStringList{QStringLiteral(".mydb")});
}
