// Edits of stored CREATE texts that keep the user's layout: the line of a column added
// by ALTER TABLE, and the quoting style put back after a rename.
#include "Kiv.SQLite3.SQLGen.h"

#include "Kiv.Parser.Tokenizer.h"
#include "Kiv.SQLite3.Parser.h"

#include <array>

namespace {

// An identifier token is refused even when its text matches, so a name spelled like a keyword does
// not steer the scans that look for CREATE, TABLE or ON.
bool IsKeyword(const TToken& token, QLatin1StringView word)
{
    return token.TokenType() == TTokenType::ttUnknown && !token.IsIdent() && token.IsWord(word);
}

// SQLite reserves these five words, so one of them at the head of a segment opens a table
// constraint; a column of that name has to be quoted.
bool IsTableConstraintStart(const TToken& token)
{
    static constexpr std::array<QLatin1StringView, 5> words = {
        QLatin1StringView("CONSTRAINT"), QLatin1StringView("PRIMARY"), QLatin1StringView("UNIQUE"),
        QLatin1StringView("CHECK"), QLatin1StringView("FOREIGN")};
    for (const QLatin1StringView word : words)
        if (IsKeyword(token, word))
            return true;
    return false;
}

// Line breaks are left out on purpose: InsertColumnDefinition skips blanks backwards and must stop
// at the break that begins the column's line.
bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The column segments of a CREATE TABLE's parenthesis: first and last token of each
// column definition, the closing parenthesis, and the comma that opens the table
// constraints (-1 when there are none). False when the text is no CREATE TABLE with a
// column list.
struct TColumnLayout
{
    // These are token indexes, not text positions, and LastColumnEnd is inclusive.
    // ReadColumnLayout relies on the -1 defaults, so it needs a fresh layout for each call.
    int LastColumnStart = -1;
    int LastColumnEnd = -1;
    int ConstraintComma = -1;
    int CloseParen = -1;
};

// Splits the parenthesis at its top-level commas. For CREATE TABLE t (a INTEGER, b TEXT, CHECK (a
// > 0)) the name is token 2, the last column is tokens 7 to 8, the constraint comma is token 9 and
// the closing parenthesis token 16.
bool ReadColumnLayout(TTokenizer& tokenizer, TColumnLayout& layout)
{
    bool isTable = false;
    const int nameIndex = FindObjectNameToken(tokenizer, isTable);
    const int count = tokenizer.TokenCount();
    // CREATE TABLE ... AS SELECT and CREATE VIRTUAL TABLE ... USING stop here, because no
    // parenthesis follows the name directly.
    if (nameIndex < 0 || !isTable || nameIndex + 1 >= count ||
        tokenizer.GetTokens(nameIndex + 1)->TokenType() != TTokenType::ttOpenParen)
        return false;
    int depth = 0;
    int segmentStart = nameIndex + 2;
    // Handles the segment from segmentStart to end, then starts the next one after closer. Once a
    // constraint has been seen, later segments no longer move the last column.
    auto closeSegment = [&](int end, int closer) {
        if (end >= segmentStart && segmentStart < count) {
            if (!IsTableConstraintStart(*tokenizer.GetTokens(segmentStart))) {
                if (layout.ConstraintComma < 0) {
                    layout.LastColumnStart = segmentStart;
                    layout.LastColumnEnd = end;
                }
            } else if (layout.ConstraintComma < 0) {
                // For a constraint in the very first segment this is the opening parenthesis, not
                // a comma; the check after the loop turns that back into -1.
                layout.ConstraintComma = segmentStart - 1;
            }
        }
        segmentStart = closer + 1;
    };
    // Starts on the opening parenthesis itself, so depth is 1 for the column list. The comma in
    // DECIMAL(10, 2) is met at depth 2 and splits nothing.
    for (int i = nameIndex + 1; i < count; ++i) {
        const TTokenType type = tokenizer.GetTokens(i)->TokenType();
        if (type == TTokenType::ttOpenParen) {
            ++depth;
        } else if (type == TTokenType::ttCloseParen) {
            --depth;
            if (depth == 0) {
                closeSegment(i - 1, i);
                layout.CloseParen = i;
                // Stopping here keeps table options such as WITHOUT ROWID out of the last segment.
                break;
            }
        } else if (type == TTokenType::ttComma && depth == 1) {
            closeSegment(i - 1, i);
        }
    }
    // A constraint comma found by the segment after it: it is the token before that
    // segment's first token only when that token is a comma.
    if (layout.ConstraintComma >= 0 &&
        tokenizer.GetTokens(layout.ConstraintComma)->TokenType() != TTokenType::ttComma)
        layout.ConstraintComma = -1;
    return layout.LastColumnStart >= 0 && layout.CloseParen >= 0;
}

// The tokens of two texts are equal except where the restored text has the configured
// form of the new name and the other one SQLite's double-quoted form.
bool SameTokensButNames(const QString& newText, const QString& restored, const QString& quoted,
                        const QString& configured)
{
    TTokenizer a;
    TTokenizer b;
    a.SetText(newText);
    b.SetText(restored);
    const auto ta = a.Tokens();
    const auto tb = b.Tokens();
    if (ta.size() != tb.size())
        return false;
    for (std::size_t i = 0; i < ta.size(); ++i) {
        if (ta[i].TokenType() != tb[i].TokenType())
            return false;
        if (ta[i].ValueView() == tb[i].ValueView())
            continue;
        // Token values include their quotes, so the two forms are compared whole. A difference in
        // any other kind of token, or in another name, rejects the pair.
        if (ta[i].TokenType() != TTokenType::ttUnknown || !ta[i].IsIdent() || !tb[i].IsIdent() ||
            ta[i].ValueView() != quoted || tb[i].ValueView() != configured)
            return false;
    }
    return true;
}

} // namespace

// Tells whether a character can continue a bare name, so digits count too. Everything above 127
// counts, as in SQLite's own tokenizer.
bool IsIdentChar(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'$' || u == u'_' || (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') ||
           (u >= u'a' && u <= u'z') || u > 127;
}

// Gives the index of the table's name token: the created table itself, or for an index or trigger
// the table after ON. The result is -1 when there is none; isTable may already be true then, so
// test the index first.
int FindObjectNameToken(TTokenizer& tokenizer, bool& isTable)
{
    isTable = false;
    const int count = tokenizer.TokenCount();
    if (count <= 2 || !IsKeyword(*tokenizer.GetTokens(0), QLatin1StringView("CREATE")))
        return -1;
    int kindIndex = -1;
    // The kind is looked for in tokens 1 to 3 only, which leaves room for words such as TEMP,
    // UNIQUE or VIRTUAL before it.
    for (int i = 1; i <= 3 && i < count; ++i) {
        const TToken& token = *tokenizer.GetTokens(i);
        if (IsKeyword(token, QLatin1StringView("TABLE"))) {
            isTable = true;
            kindIndex = i;
            break;
        }
        if (IsKeyword(token, QLatin1StringView("INDEX")) || IsKeyword(token, QLatin1StringView("TRIGGER"))) {
            kindIndex = i;
            break;
        }
    }
    if (kindIndex < 0)
        return -1;
    int name = -1;
    if (isTable) {
        name = kindIndex + 1;
        if (name + 2 < count && IsKeyword(*tokenizer.GetTokens(name), QLatin1StringView("IF")) &&
            IsKeyword(*tokenizer.GetTokens(name + 1), QLatin1StringView("NOT")) &&
            IsKeyword(*tokenizer.GetTokens(name + 2), QLatin1StringView("EXISTS")))
            name += 3;
    } else {
        // The first ON after the kind wins, so an ON inside a trigger's body is not reached.
        for (int i = kindIndex + 1; i < count; ++i)
            if (IsKeyword(*tokenizer.GetTokens(i), QLatin1StringView("ON"))) {
                name = i + 1;
                break;
            }
    }
    if (name < 0 || name >= count)
        return -1;
    // Steps over a schema: in CREATE TABLE main.t the name moves from token 2 to token 4.
    if (name + 2 < count && tokenizer.GetTokens(name + 1)->TokenType() == TTokenType::ttDot)
        name += 2;
    return name;
}

bool ParsesAsStatement(const QString& text)
{
    return ParseSingleStatementOrNil(text) != nullptr;
}

// Returns how many characters the name takes at the 1-based pos, quotes included, or 0. For the
// name ab, the text [ab] gives 4, a bare ab gives 2 and abc gives 0.
int MatchNameAt(const QString& text, qsizetype pos, const QString& name)
{
    const qsizetype length = name.size();
    if (pos < 1)
        return 0;
    const qsizetype at = pos - 1; // 0-based
    if (text.size() >= pos + length + 1) {
        const QChar open = text.at(at);
        const QChar close = text.at(at + length + 1);
        const bool pair = (open == u'"' && close == u'"') || (open == u'[' && close == u']') ||
                          (open == u'`' && close == u'`');
        if (pair && SameTextAscii(text.mid(at + 1, length), name))
            return int(length + 2);
    }
    // Both neighbours must be unable to continue a name, otherwise ab would be found inside xab or
    // ab1.
    if (text.size() >= at + length && SameTextAscii(text.mid(at, length), name) &&
        (at == 0 || !IsIdentChar(text.at(at - 1))) &&
        (at + length >= text.size() || !IsIdentChar(text.at(at + length))))
        return int(length);
    return 0;
}

// Inner quotes are not doubled; RestoreIdentifierQuoting turns away a new name that holds one
// before it calls this.
QString DoubleQuote(const QString& name)
{
    return u'"' + name + u'"';
}

// Works only when the last column starts its own line, whose indent and line break are then copied
// for the new one. On false newSQL is empty.
bool InsertColumnDefinition(const QString& createSQL, const QString& columnDef, QString& newSQL)
{
    newSQL.clear();
    if (TrimBlanks(createSQL).isEmpty() || TrimBlanks(columnDef).isEmpty())
        return false;
    TTokenizer tokenizer;
    tokenizer.SetText(createSQL);
    TColumnLayout layout;
    if (!ReadColumnLayout(tokenizer, layout))
        return false;
    const TToken& last = *tokenizer.GetTokens(layout.LastColumnEnd);
    // Token positions are 1-based, so p is both the position of the column's last character and
    // the number of characters to keep: a token at 10 with size 4 gives 13.
    const qsizetype p = last.StartPos() + last.Size() - 1;
    const qsizetype c = tokenizer.GetTokens(layout.LastColumnStart)->StartPos();
    qsizetype back = c - 1; // 1-based position before the column's first character
    while (back >= 1 && IsBlank(createSQL.at(back - 1)))
        --back;
    if (back < 1)
        return false;
    const QChar found = createSQL.at(back - 1);
    if (found != u'\r' && found != u'\n')
        return false;
    // With the column at 20 after four blanks, back stops on the line break at 15, and the four
    // characters after it are the indent.
    const QString indent = createSQL.mid(back, c - 1 - back);
    const QString lineBreak = found == u'\n' && back >= 2 && createSQL.at(back - 2) == u'\r'
                                  ? QStringLiteral("\r\n")
                                  : QString(found);
    // The comma goes right behind the old last column. A comma that already leads to table
    // constraints stays in the tail and so ends up after the new column.
    newSQL = createSQL.left(p) + u',' + lineBreak + indent + TrimBlanks(columnDef) + createSQL.mid(p);
    if (!ParsesAsStatement(newSQL)) {
        newSQL.clear();
        return false;
    }
    return true;
}

// Puts the column before the constraint comma, or before the closing parenthesis when there are no
// constraints: (a, CHECK (a > 0)) becomes (a, b, CHECK (a > 0)). The result is empty when the
// layout cannot be read, and it is not parsed again here.
QString AddedColumnText(const QString& createSQL, const QString& columnDef)
{
    TTokenizer tokenizer;
    tokenizer.SetText(createSQL);
    TColumnLayout layout;
    if (!ReadColumnLayout(tokenizer, layout))
        return {};
    const int at = layout.ConstraintComma >= 0 ? layout.ConstraintComma : layout.CloseParen;
    const qsizetype offset = tokenizer.GetTokens(at)->StartPos() - 1;
    return createSQL.left(offset) + QStringLiteral(", ") + columnDef + createSQL.mid(offset);
}

// Walks the texts from before and after a rename side by side and accepts only differences where
// the old name became the double-quoted new one. False leaves restored empty and also covers the
// case of nothing to restore.
bool RestoreIdentifierQuoting(const QString& oldText, const QString& newText, const QString& oldName,
                              const QString& newName, QString& restored)
{
    restored.clear();
    if (oldName.isEmpty() || newName.isEmpty() || TrimBlanks(newText).isEmpty())
        return false;
    // MatchNameAt compares the raw text between quotes with the name, so a name that itself holds
    // a quote or bracket is not handled.
    for (const QChar c : oldName)
        if (c == u'"' || c == u'[' || c == u']' || c == u'`')
            return false;
    if (newName.contains(u'"'))
        return false;
    const QString q = DoubleQuote(newName);
    const QString w = TSQLBuilder::GetAsIdentifier(newName);
    if (q == w || oldText == newText)
        return false;
    // A text our parser cannot read cannot be checked, so it is never written back.
    if (!ParsesAsStatement(newText))
        return false;

    const qsizetype oldLength = oldText.size();
    const qsizetype newLength = newText.size();
    // o and n are 1-based cursors into the old and new text; lo and ln are the first positions not
    // yet used by an earlier match.
    qsizetype o = 1;
    qsizetype n = 1;
    qsizetype lo = 1;
    qsizetype ln = 1;
    QList<qsizetype> hits;
    for (;;) {
        while (o <= oldLength && n <= newLength && oldText.at(o - 1) == newText.at(n - 1)) {
            ++o;
            ++n;
        }
        if (o > oldLength && n > newLength)
            break;
        bool hit = false;
        qsizetype j = 0;
        int k = 0;
        // The common run may have swallowed the start of the name, so the search steps back.
        // Renaming ab to abc, "ab" and "abc" first differ at character 4; j = 3 returns to the
        // opening quote, and the cursors then move on to o = 5 and n = 6.
        for (; j < q.size(); ++j) {
            if (n - j < ln || o - j < lo)
                break;
            if (QStringView(newText).mid(n - j - 1, q.size()) == q) {
                k = MatchNameAt(oldText, o - j, oldName);
                if (k > 0) {
                    hit = true;
                    break;
                }
            }
        }
        // A difference that is not the rename makes the whole text unsuitable, so nothing is
        // restored in part.
        if (!hit)
            return false;
        hits.append(n - j);
        n = n - j + q.size();
        o = o - j + k;
        ln = n;
        lo = o;
    }
    if (hits.isEmpty())
        return false;
    QString result = newText;
    // Replaces from the last match to the first, since w may differ in length from q and would
    // shift the positions after it.
    for (qsizetype i = hits.size() - 1; i >= 0; --i)
        result.replace(hits.at(i) - 1, q.size(), w);
    if (!ParsesAsStatement(result) || !SameTokensButNames(newText, result, q, w))
        return false;
    restored = result;
    return true;
}
