/*
 * Holds two global word lists in memory and answers whether a word is in them, ignoring letter
 * case. InitializeKeywordLists must run first: it creates both lists and fills them from the
 * comma-separated constants. The free functions then reach the lists through Checked, which
 * asserts that they exist. Callers get mutable references, so a change made through KeywordList
 * shows in later IsSQLKeyword results until ResetKeywordList refills the list.
 */
#include "Kiv.Parser.Keywords.h"

#include "Kiv.System.SysUtils.h"

#include <algorithm>
#include <memory>

namespace {

const char BuiltInKeywords[] =
    "ABORT,ACTION,ADD,AFTER,ALL,ALTER,ALWAYS,ANALYZE,AND,AS,ASC,ATTACH,AUTOINCREMENT,BEFORE,BEGIN,BETWEEN,BY,"
    "CASCADE,CASE,CAST,CHECK,COLLATE,COLUMN,COMMIT,CONFLICT,CONSTRAINT,CREATE,CROSS,CURRENT,CURRENT_DATE,"
    "CURRENT_TIME,CURRENT_TIMESTAMP,DATABASE,DEFAULT,DEFERRABLE,DEFERRED,DELETE,DESC,DETACH,DISTINCT,DO,DROP,"
    "EACH,ELSE,END,ESCAPE,EXCEPT,EXCLUDE,EXCLUSIVE,EXISTS,EXPLAIN,FAIL,FILTER,FIRST,FOLLOWING,FOR,FOREIGN,"
    "FROM,"
    "FULL,GENERATED,GLOB,GROUP,GROUPS,HAVING,IF,IGNORE,IMMEDIATE,IN,INDEX,INDEXED,INITIALLY,INNER,INSERT,"
    "INSTEAD,INTERSECT,INTO,IS,ISNULL,JOIN,KEY,LAST,LEFT,LIKE,LIMIT,MATCH,MATERIALIZED,NATURAL,NO,NOT,"
    "NOTHING,"
    "NOTNULL,NULL,NULLS,OF,OFFSET,ON,OR,ORDER,OTHERS,OUTER,OVER,PARTITION,PLAN,PRAGMA,PRECEDING,PRIMARY,"
    "QUERY,"
    "RAISE,RANGE,RECURSIVE,REFERENCES,REGEXP,REINDEX,RELEASE,RENAME,REPLACE,RESTRICT,RETURNING,RIGHT,"
    "ROLLBACK,"
    "ROW,ROWS,SAVEPOINT,SELECT,SET,TABLE,TEMP,TEMPORARY,THEN,TIES,TO,TRANSACTION,TRIGGER,UNBOUNDED,UNION,"
    "UNIQUE,UPDATE,USING,VACUUM,VALUES,VIEW,VIRTUAL,WHEN,WHERE,WINDOW,WITH,WITHOUT";

const char ReservedWords[] =
    "ADD,ALL,ALTER,AND,AS,AUTOINCREMENT,BETWEEN,CASE,CHECK,COLLATE,COMMIT,CONSTRAINT,CREATE,DEFAULT,"
    "DEFERRABLE,"
    "DELETE,DISTINCT,DROP,ELSE,ESCAPE,EXCEPT,EXISTS,FOREIGN,FROM,GROUP,HAVING,IN,INDEX,INSERT,INTERSECT,INTO,"
    "IS,ISNULL,JOIN,LIMIT,NOT,NOTHING,NOTNULL,NULL,ON,OR,ORDER,PRIMARY,REFERENCES,RETURNING,SELECT,SET,TABLE,"
    "THEN,TO,TRANSACTION,UNION,UNIQUE,UPDATE,USING,VALUES,WHEN,WHERE";

std::unique_ptr<TKeywordList> GKeywords; // main thread only
std::unique_ptr<TKeywordList> GReserved; // main thread only

// The one ordering for FWords: Add and Contains must both search with it, because a binary search
// over differently sorted words would miss entries.
bool LessNoCase(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

TKeywordList& Checked(const std::unique_ptr<TKeywordList>& list)
{
    Assert(list != nullptr, QStringLiteral("Keyword lists used outside their module's lifetime"),
           "Kiv.Parser.Keywords");
    return *list;
}

} // namespace

bool KeywordListsInitialized() noexcept
{
    // Tests GKeywords alone, which is created first and released last.
    return GKeywords != nullptr;
}

bool TKeywordList::Contains(const QString& word) const
{
    // lower_bound gives the first word not less than the one sought, which may be a different word
    // or the end, hence both checks below.
    const auto it = std::lower_bound(FWords.begin(), FWords.end(), word, LessNoCase);
    return it != FWords.end() && QString::compare(*it, word, Qt::CaseInsensitive) == 0;
}

void TKeywordList::Add(const QString& word)
{
    const auto it = std::lower_bound(FWords.begin(), FWords.end(), word, LessNoCase);
    if (it != FWords.end() && QString::compare(*it, word, Qt::CaseInsensitive) == 0)
        return;
    // Inserting at the found position keeps the vector sorted, so source text may list words in
    // any order.
    FWords.insert(it, word);
}

void TKeywordList::SetCommaText(const QString& text)
{
    Clear();
    // Empty parts are dropped but blanks are not trimmed: "A,,B" gives two words, while "A, B"
    // stores " B", which a search for "B" does not find.
    for (const QString& word : text.split(u',', Qt::SkipEmptyParts))
        Add(word);
}

QString TKeywordList::CommaText() const
{
    return Words().join(u',');
}

QStringList TKeywordList::Words() const
{
    return QStringList(FWords.begin(), FWords.end());
}

TKeywordList& KeywordList()
{
    return Checked(GKeywords);
}

TKeywordList& ReservedWordList()
{
    return Checked(GReserved);
}

void ResetKeywordList()
{
    KeywordList().SetCommaText(QString::fromLatin1(BuiltInKeywords));
}

bool IsSQLKeyword(const QString& word)
{
    return KeywordList().Contains(word);
}

bool IsReservedSQLWord(const QString& word)
{
    return ReservedWordList().Contains(word);
}

void InitializeKeywordLists()
{
    GKeywords = std::make_unique<TKeywordList>();
    // Needs GKeywords already set, since ResetKeywordList goes through the assertion in Checked.
    ResetKeywordList();
    GReserved = std::make_unique<TKeywordList>();
    GReserved->SetCommaText(QString::fromLatin1(ReservedWords));
}

void FinalizeKeywordLists() noexcept
{
    // References handed out earlier dangle from here on.
    GReserved.reset();
    GKeywords.reset();
}
