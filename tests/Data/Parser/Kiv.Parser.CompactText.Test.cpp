#include "Kiv.Parser.CompactText.h"

#include "Kiv.Parser.Modules.h"
#include "Kiv.SQLite3.Parser.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <thread>
#include <vector>

namespace {

int RefCount(const void* block)
{
    return static_cast<const QArrayData*>(block)->ref_.loadRelaxed();
}

const void* StorageOf(const QString& text)
{
    return text.data_ptr().d;
}

// A source string, and whether a text made from it shares its storage.
struct TSourceCase
{
    const char* Name;
    std::function<QString()> Make;
    bool Shares;
};

std::ostream& operator<<(std::ostream& os, const TSourceCase& c)
{
    return os << c.Name;
}

const char16_t RawUnits[] = u"raw text";

const TSourceCase SourceCases[] = {
    {"Null", [] { return QString(); }, false},
    {"Empty", [] { return QStringLiteral(""); }, false},
    {"Literal", [] { return QStringLiteral("static text"); }, false},
    {"Heap", [] { return QString::number(12345); }, false},
    {"RawData", [] { return QString::fromRawData(reinterpret_cast<const QChar*>(RawUnits), 8); }, false},
    {"Block", [] { return TCompactText::MakeShared(u"made as a block"); }, true},
    {"BlockReadBack",
     [] {
         const TCompactText first(QStringLiteral("read back"));
         return QString(first);
     },
     true},
    // The string owned the block alone and was cut in place: the size in front no
    // longer matches.
    {"BlockCutInPlace",
     [] {
         QString text = TCompactText::MakeShared(u"cut in place");
         text.chop(3);
         return text;
     },
     false},
    // The string owned the block alone and was cut at the front: it starts past the place
    // where a block's text starts.
    {"BlockCutAtTheFront",
     [] {
         QString text = TCompactText::MakeShared(u"abcdef");
         text.remove(0, 2);
         return text;
     },
     false},
};

class CompactTextSource : public ::testing::TestWithParam<TSourceCase>
{};

TEST_P(CompactTextSource, SharesOnlyItsOwnBlocksAndKeepsTheText)
{
    const QString source = GetParam().Make();
    const TCompactText text(source);
    EXPECT_EQ(text.isNull(), source.isNull());
    EXPECT_EQ(text.isEmpty(), source.isEmpty());
    EXPECT_EQ(text.size(), source.size());
    EXPECT_EQ(text.View(), QStringView(source));
    if (source.isNull())
        EXPECT_EQ(text.Storage(), nullptr);
    else if (GetParam().Shares)
        EXPECT_EQ(text.Storage(), StorageOf(source));
    else
        EXPECT_NE(text.Storage(), StorageOf(source));

    // Read back as a string it shares its block and keeps the null/empty distinction;
    // given again it is taken back without a copy.
    const QString read = text;
    EXPECT_EQ(read, source);
    EXPECT_EQ(read.isNull(), source.isNull());
    EXPECT_EQ(StorageOf(read), text.Storage());
    EXPECT_EQ(read.constData()[read.size()], u'\0');
    const TCompactText again(read);
    EXPECT_EQ(again.Storage(), text.Storage());

    // Assigned from a string that is given up, a block moves over without a copy.
    QString given = text;
    TCompactText taken;
    taken = std::move(given);
    EXPECT_EQ(taken.Storage(), text.Storage());
    EXPECT_EQ(taken, text);
}

INSTANTIATE_TEST_SUITE_P(Sources, CompactTextSource, ::testing::ValuesIn(SourceCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CompactText, TheLastHolderFreesTheBlock)
{
    TCompactText* text = new TCompactText(QString::fromLatin1("shared name"));
    const void* block = text->Storage();
    QString read = *text;
    TCompactText copy = *text;
    EXPECT_EQ(RefCount(block), 3);
    delete text;
    EXPECT_EQ(RefCount(block), 2);
    EXPECT_EQ(read, QStringLiteral("shared name"));
    copy.clear();
    EXPECT_TRUE(copy.isNull());
    EXPECT_EQ(RefCount(block), 1);
    // The string alone holds the block now and may change it in place; a text made
    // from it afterwards holds the new text.
    read.append(QStringLiteral("s"));
    EXPECT_EQ(TCompactText(read), QStringLiteral("shared names"));
}

TEST(CompactText, CopiesOnOtherThreadsKeepTheCountRight)
{
    const TCompactText text(QString::fromLatin1("table_name"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&text] {
            for (int i = 0; i < 20000; ++i) {
                const TCompactText copy = text;
                const QString read = copy;
                if (read.size() != 10)
                    std::abort();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(RefCount(text.Storage()), 1);
    EXPECT_EQ(text, QStringLiteral("table_name"));
}

// A literal given to many nodes is one block; text borrowed from a buffer that changes
// afterwards is never mistaken for what the buffer held before.
TEST(CompactText, LiteralsShareOneBlockAndBorrowedTextIsReadAfresh)
{
    const auto literal = [] { return QStringLiteral("INSERT"); };
    const TCompactText first = literal();
    const TCompactText second = literal();
    EXPECT_EQ(first.Storage(), second.Storage());
    EXPECT_EQ(first, QStringLiteral("INSERT"));

    char16_t buffer[] = u"abc";
    const TCompactText before = QString::fromRawData(reinterpret_cast<const QChar*>(buffer), 3);
    buffer[1] = u'X';
    const TCompactText after = QString::fromRawData(reinterpret_cast<const QChar*>(buffer), 3);
    const TCompactText shorter = QString::fromRawData(reinterpret_cast<const QChar*>(buffer), 2);
    EXPECT_EQ(before, QStringLiteral("abc"));
    EXPECT_EQ(after, QStringLiteral("aXc"));
    EXPECT_EQ(shorter, QStringLiteral("aX"));
    EXPECT_NE(before.Storage(), after.Storage());
}

TEST(CompactText, ComparesAndChangesAsAString)
{
    TCompactText text(QStringLiteral("Main"));
    EXPECT_TRUE(text == QStringLiteral("Main"));
    EXPECT_TRUE(QStringLiteral("Main") == text);
    EXPECT_TRUE(text == QStringView(u"Main"));
    EXPECT_TRUE(text == QLatin1StringView("Main"));
    EXPECT_TRUE(text != QLatin1StringView("Mai"));
    EXPECT_TRUE(text != QStringLiteral("main"));
    EXPECT_EQ(text.compare(QLatin1StringView("MAIN"), Qt::CaseInsensitive), 0);
    EXPECT_TRUE(text.startsWith(u"ma", Qt::CaseInsensitive));
    EXPECT_EQ(text.toUpper(), QStringLiteral("MAIN"));
    EXPECT_EQ(text.toLower(), QStringLiteral("main"));
    // A null and an empty text are equal, as QString's are, but stay apart.
    const TCompactText null;
    const TCompactText empty(QStringView(u"", 0));
    EXPECT_TRUE(null == empty);
    EXPECT_TRUE(null.isNull());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(QString(empty).isEmpty() && !QString(empty).isNull());
    // Appending makes a block of its own; the copy keeps the old text.
    const TCompactText before = text;
    text += u' ';
    text += QStringView(u"db");
    EXPECT_EQ(text, QStringLiteral("Main db"));
    EXPECT_EQ(before, QStringLiteral("Main"));
    TCompactText built;
    built += u'P';
    EXPECT_EQ(built, QStringLiteral("P"));
}

class CompactTextParse : public ::testing::Test
{
protected:
    TModuleScope FModules{DlParserModules(), {"Kiv.Parser.Keywords", "Kiv.SQLite3.BaseParser"}};
};

TSingleSourceTable* SourceTable(TSQLStmt* stmt)
{
    auto* select = dynamic_cast<TSelectStmt*>(stmt);
    if (!select || !select->SelectCore() || !select->SelectCore()->JoinSource())
        return nullptr;
    return dynamic_cast<TSingleSourceTable*>(select->SelectCore()->JoinSource()->SingleSource());
}

TEST_F(CompactTextParse, NamesFromTheGrammarShareTheParsersTexts)
{
    TSQLiteParser parser;
    // On the heap, as a script read from a file is: a literal's static text is copied.
    const QString sql = QString::fromUtf8("CREATE TABLE items (qty INT);\n"
                                          "SELECT qty FROM items AS i;\n"
                                          "SELECT qty FROM items AS i;\n"
                                          "INSERT INTO items VALUES (1);");
    parser.SetSQL(sql);
    TSQLStmtList& list = parser.GetSQLList();
    ASSERT_EQ(list.Count(), 4);
    auto* create = dynamic_cast<TCreateTableStmt*>(list[0]);
    TSingleSourceTable* first = SourceTable(list[1]);
    TSingleSourceTable* second = SourceTable(list[2]);
    auto* insert = dynamic_cast<TInsertStmt*>(list[3]);
    ASSERT_TRUE(create && first && second && insert);
    ASSERT_EQ(create->ColumnDefs.Count(), 1);

    // Every field holding the same name holds the one text the parser made for it.
    const void* table = create->TableName.Storage();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(create->TableName.ToString(), QStringLiteral("items"));
    EXPECT_EQ(first->TableName.Storage(), table);
    EXPECT_EQ(second->TableName.Storage(), table);
    EXPECT_EQ(insert->TableName.Storage(), table);
    EXPECT_EQ(first->TableAlias.Storage(), second->TableAlias.Storage());
    EXPECT_EQ(first->TableAlias.ToString(), QStringLiteral("i"));

    // A token of an expression costs its item alone: its text is the script's own.
    TResultColumn* column = dynamic_cast<TSelectStmt*>(list[1])->SelectCore()->Columns[0];
    ASSERT_TRUE(column->Expr() && column->Expr()->Items().Count() == 1);
    const QStringView item = column->Expr()->Items()[0].ValueView();
    EXPECT_EQ(item, create->ColumnDefs[0]->ColumnName.View());
    EXPECT_EQ(item.data(), sql.constData() + sql.indexOf(u"qty FROM"));
}

} // namespace
