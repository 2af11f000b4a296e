/*
 * Turns one line of SQL at a time into tokens and gives each the attribute it is painted with.
 * Next() picks the UTF-8 or UTF-16 form of the line and NextIn() produces one token per call,
 * moving FRun to the token's end and setting FTokenID. Words are looked up in a hash table that is
 * filled late: the setters only mark it stale, and the first look-up builds it from the dialect's
 * lists, then the table names, then the function names. FRange carries an open string or block
 * comment into the next line, so lines must be scanned in order or with their range restored.
 */
#include "Kiv.SynHighlighterSQL.h"

#include "Kiv.Parser.Keywords.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// GetKeyWords() lower-cases this list, and BuildKeywords() splits it at the commas.
const char DataTypeWords[] = "INTEGER,REAL,TEXT,BLOB";

// The words must be written in lower case, because GetKeyWords() and SQLiteBuiltInFunctions() hand
// the text out as it stands. Underscores and digits count as word characters, so json_array_length
// stays one entry.
const char FunctionWords[] =
    "abs,acos,acosh,asin,asinh,atan,atan2,atanh,avg,ceil,ceiling,changes,char,coalesce,cos,cosh,count,"
    "cume_dist,date,datetime,degrees,dense_rank,exp,first_value,floor,format,group_concat,hex,ifnull,iif,"
    "instr,json,json_array,json_array_length,json_each,json_error_position,json_extract,json_group_array,"
    "json_group_object,json_insert,json_object,json_patch,json_quote,json_remove,json_replace,json_set,"
    "json_tree,json_type,json_valid,julianday,lag,last_insert_rowid,last_value,lead,length,likelihood,"
    "likely,ln,load_extension,log,log10,log2,lower,ltrim,max,min,mod,nth_value,ntile,nullif,octet_length,"
    "percent_rank,pi,pow,power,printf,quote,radians,random,randomblob,rank,round,row_number,rtrim,sign,sin,"
    "sinh,soundex,sqlite_compileoption_get,sqlite_compileoption_used,sqlite_offset,sqlite_source_id,"
    "sqlite_version,sqrt,strftime,substr,substring,sum,tan,tanh,time,timediff,total,total_changes,trim,"
    "trunc,typeof,unhex,unicode,unixepoch,unlikely,upper,zeroblob";

// The parameter is wide enough for UTF-16 units and UTF-8 bytes alike. Anything from 0x80 up is
// refused, and so is the 0 that UnitAt() gives past the end, which is what stops loops over it.
constexpr bool IsAsciiIdentChar(char32_t c) noexcept
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
}

constexpr bool IsDigit(char32_t c) noexcept
{
    return c >= U'0' && c <= U'9';
}

} // namespace

QString SQLiteBuiltInFunctions()
{
    return QString::fromLatin1(FunctionWords);
}

// The attribute pointers have no initialiser in the class, so each of them must get its value
// here. The first text of each is a fixed name, while the second is translated.
TKivSynSQLSyn::TKivSynSQLSyn(QObject* owner) : TSynCustomHighlighter(owner)
{
    using S = TSynHighlighterAttributes;
    FCommentAttri = AddAttribute(QStringLiteral("Comment"), tr("Comment"), S::fsItalic);
    FConditionalCommentAttri =
        AddAttribute(QStringLiteral("ConditionalComment"), tr("Conditional Comment"), S::fsItalic);
    FDataTypeAttri = AddAttribute(QStringLiteral("DataType"), tr("Data Type"), S::fsBold);
    FDefaultPackageAttri = AddAttribute(QStringLiteral("DefaultPackages"), tr("Default Packages"), S::fsBold);
    FDelimitedIdentifierAttri =
        AddAttribute(QStringLiteral("DelimitedIdentifier"), tr("Delimited Identifier"));
    FExceptionAttri = AddAttribute(QStringLiteral("Exception"), tr("Exception"), S::fsItalic);
    FFunctionAttri = AddAttribute(QStringLiteral("Function"), tr("Function"), S::fsBold);
    FIdentifierAttri = AddAttribute(QStringLiteral("Identifier"), tr("Identifier"));
    FKeyAttri = AddAttribute(QStringLiteral("ReservedWord"), tr("Reserved Word"), S::fsBold);
    FNumberAttri = AddAttribute(QStringLiteral("Number"), tr("Number"));
    FPLSQLAttri = AddAttribute(QStringLiteral("PLSQL-ReservedWord"), tr("PL/SQL Reserved Word"), S::fsBold);
    FSpaceAttri = AddAttribute(QStringLiteral("Space"), tr("Space"));
    FSQLPlusAttri = AddAttribute(QStringLiteral("SQLPlus-Command"), tr("SQL*Plus Command"), S::fsBold);
    FStringAttri = AddAttribute(QStringLiteral("String"), tr("String"));
    FSymbolAttri = AddAttribute(QStringLiteral("Symbol"), tr("Symbol"));
    FTableNameAttri = AddAttribute(QStringLiteral("TableName"), tr("Table Name"));
    FVariableAttri = AddAttribute(QStringLiteral("Variable"), tr("Variable"));
    SetDefaultFilter(tr("SQL Files (*.sql)|*.sql"));
    // The dialect is still sqlStandard at this point, so a new highlighter knows no list words
    // until SetSQLDialect(sqlSQLite) is called.
    InitializeKeywords();
}

TKivSynSQLSyn::~TKivSynSQLSyn() = default;

// Lets the base class copy first, then adds the dialect when source is an SQL highlighter too; for
// another language the cast gives null and the dialect stays. Table and function names are not
// handled by this override.
void TKivSynSQLSyn::Assign(const TSynCustomHighlighter& source)
{
    TSynCustomHighlighter::Assign(source);
    if (const auto* sql = qobject_cast<const TKivSynSQLSyn*>(&source))
        SetSQLDialect(sql->GetSQLDialect());
}

void TKivSynSQLSyn::SetSQLDialect(TSQLDialect value)
{
    // Setting the same dialect again neither discards the built table nor emits
    // HighlightChanged().
    if (FDialect == value)
        return;
    FDialect = value;
    InitializeKeywords();
}

// Unlike the dialect, the list is not compared with the old one, so each call marks the table
// stale and signals a change. Table names enter after the dialect's words: under SQLite a table
// called "text" keeps the data type's kind.
void TKivSynSQLSyn::SetTableNames(const QStringList& value)
{
    FTableNames = value;
    InitializeKeywords();
}

// These names enter the table last, so a name that is also in FTableNames stays a table name.
void TKivSynSQLSyn::SetFunctionNames(const QStringList& value)
{
    FFunctionNames = value;
    InitializeKeywords();
}

// Inserts a word into the table that BuildKeywords() has just sized; it must not be called on an
// empty table. It is const because the table is a mutable cache filled during look-ups.
void TKivSynSQLSyn::AddKeyword(const QString& word, TtkTokenKind kind) const
{
    const std::string key = word.toLower().toStdString();
    // An empty key would look like a free slot, so it can't be stored.
    if (key.empty())
        return;
    std::size_t hash = WordHashSeed;
    for (const char c : key)
        hash = WordHashStep(hash, c);
    // The first kind given to a word wins. A table named "Count" becomes "count", which SQLite's
    // function list has already entered, so it remains tkFunction.
    if (FindKeyword(key, hash))
        return;
    const std::size_t mask = FKeywords.size() - 1;
    std::size_t at = hash & mask;
    // Walks on from the hashed slot, wrapping at the end, to the first free one. This ends because
    // at least half of the slots are free.
    while (!FKeywords[at].Word.empty())
        at = (at + 1) & mask;
    FKeywords[at] = {key, kind};
    FLongestKeyword = std::max(FLongestKeyword, key.size());
}

// Expects a lower-case word with the hash of that same spelling. The table must have been built,
// since with no slots the mask would wrap round and the index would be out of range.
const TKivSynSQLSyn::TKeywordSlot* TKivSynSQLSyn::FindKeyword(std::string_view word,
                                                              std::size_t hash) const noexcept
{
    const std::size_t mask = FKeywords.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const TKeywordSlot& slot = FKeywords[at];
        // Insertion fills the first free slot on the same path, and single words are never
        // removed, so a free slot proves that the word is absent.
        if (slot.Word.empty())
            return nullptr;
        if (slot.Word == word)
            return &slot;
    }
}

void TKivSynSQLSyn::InitializeKeywords()
{
    // Schemes are made, cloned and loaded many times at start-up and most never scan a
    // line, so the table is built at the first look-up; the words are the ones known now.
    FKeywordsStale = true;
    // Remembers whether the reserved words were available now. If they appear later,
    // BuildKeywords() still leaves them out until a setter runs this method again.
    FKeyListReady = KeywordListsInitialized();
    emit HighlightChanged();
}

// Collects all words before sizing the table, because AddKeyword() never enlarges it.
void TKivSynSQLSyn::BuildKeywords() const
{
    FKeywordsStale = false;
    std::vector<std::pair<QString, TtkTokenKind>> words;
    // The order of the enumerators decides which kind wins for a word in several lists: data types
    // come before functions, and functions before reserved words.
    for (int kind = tkComment; kind <= tkConditionalComment; ++kind) {
        // The reserved words need the keyword list to exist both when the words were last set and
        // now.
        if (kind == tkKey && !(FKeyListReady && KeywordListsInitialized()))
            continue;
        const QString list = GetKeyWords(TtkTokenKind(kind));
        int start = 0;
        // The index runs one past the end so that the last word is closed as well. In
        // "integer,real" the comma at 7 yields "integer" and sets start to 8; i = 12, the size,
        // yields "real".
        for (int i = 0; i <= list.size(); ++i)
            if (i == list.size() || !IsIdentChar(list.at(i))) {
                // Separators next to each other enclose nothing and add no word.
                if (i > start)
                    words.emplace_back(list.mid(start, i - start), TtkTokenKind(kind));
                start = i + 1;
            }
    }
    // Names are entered whole, not split. One with a space or a letter outside ASCII gets a slot,
    // but ScanWord() can't match it, as its words hold only ASCII identifier characters.
    for (const QString& name : std::as_const(FTableNames))
        words.emplace_back(name, tkTableName);
    for (const QString& name : std::as_const(FFunctionNames))
        words.emplace_back(name, tkFunction);
    std::size_t slotCount = 16;
    // Doubling from 16 keeps the count a power of two, which the masks rely on, and at least twice
    // the number of words. For 100 words it goes 16, 32, 64, 128, 256.
    while (slotCount < 2 * words.size())
        slotCount *= 2;
    FKeywords.assign(slotCount, {});
    FLongestKeyword = 0;
    for (const auto& [word, kind] : words)
        AddKeyword(word, kind);
}

// Any dialect other than SQLite has no words here, so its table holds only the table and function
// names that were set.
QString TKivSynSQLSyn::GetKeyWords(TtkTokenKind kind) const
{
    if (FDialect != sqlSQLite)
        return {};
    switch (kind) {
    case tkDatatype:
        return QString::fromLatin1(DataTypeWords).toLower();
    case tkFunction:
        return QString::fromLatin1(FunctionWords);
    case tkKey:
        // Schemes made before the keyword list exists keep colours only.
        return KeywordListsInitialized() ? KeywordList().CommaText().toLower() : QString();
    default:
        return {};
    }
}

bool TKivSynSQLSyn::IsIdentChar(QChar c) noexcept
{
    return IsAsciiIdentChar(c.unicode());
}

// Lower-cases and hashes the word just as AddKeyword() does, otherwise the probe would start at
// another slot. An empty word gives false without a look-up.
bool TKivSynSQLSyn::IsKeyword(const QString& word) const
{
    EnsureKeywords();
    const std::string key = word.toLower().toStdString();
    std::size_t hash = WordHashSeed;
    for (const char c : key)
        hash = WordHashStep(hash, c);
    const TKeywordSlot* slot = key.empty() ? nullptr : FindKeyword(key, hash);
    if (!slot)
        return false;
    // Being in the table is not enough: a table name is found there, yet it is not a keyword.
    switch (slot->Kind) {
    case tkDatatype:
    case tkDefaultPackage:
    case tkException:
    case tkFunction:
    case tkKey:
    case tkPLSQL:
        return true;
    default:
        return false;
    }
}

QString TKivSynSQLSyn::GetSampleSource() const
{
    if (FDialect != sqlSQLite)
        return {};
    return QStringLiteral(
        "-- ANSI SQL sample source\r\nSELECT *\r\nFROM planets\r\nWHERE diameter < 13000\r\n"
        "  AND name <> 'Earth'");
}

QString TKivSynSQLSyn::GetFriendlyLanguageName() const
{
    return tr("SQL");
}

// Unknown characters share the identifier's attribute. Only tkNull, the end of the line, leaves
// the switch and gives null.
TSynHighlighterAttributes* TKivSynSQLSyn::AttributeOfKind(TtkTokenKind kind) const
{
    switch (kind) {
    case tkComment:
        return FCommentAttri;
    case tkConditionalComment:
        return FConditionalCommentAttri;
    case tkDatatype:
        return FDataTypeAttri;
    case tkDefaultPackage:
        return FDefaultPackageAttri;
    case tkDelimitedIdentifier:
        return FDelimitedIdentifierAttri;
    case tkException:
        return FExceptionAttri;
    case tkFunction:
        return FFunctionAttri;
    case tkIdentifier:
    case tkUnknown:
        return FIdentifierAttri;
    case tkKey:
        return FKeyAttri;
    case tkNumber:
        return FNumberAttri;
    case tkPLSQL:
        return FPLSQLAttri;
    case tkSpace:
        return FSpaceAttri;
    case tkSQLPlus:
        return FSQLPlusAttri;
    case tkString:
        return FStringAttri;
    case tkSymbol:
        return FSymbolAttri;
    case tkTableName:
        return FTableNameAttri;
    case tkVariable:
        return FVariableAttri;
    case tkNull:
        break;
    }
    return nullptr;
}

TSynHighlighterAttributes* TKivSynSQLSyn::GetTokenAttribute() const
{
    return AttributeOfKind(FTokenID);
}

TSynHighlighterAttributes* TKivSynSQLSyn::GetDefaultAttribute(TSynDefaultAttribute index) const
{
    return PickDefaultAttribute(
        index, {FCommentAttri, FIdentifierAttri, FKeyAttri, FStringAttri, FSpaceAttri, FSymbolAttri});
}

namespace {

// The unit at index, 0 past the line's end (the end-of-line token).
template <typename TUnit>
char32_t UnitAt(const TUnit* line, int length, int index) noexcept
{
    // A zero unit inside the line also reads as 0, so a caller that must tell it from the end has
    // to compare the index with the length.
    return index < length ? char32_t(line[index]) : 0;
}

// The index of the next unit c at or after from, -1 when there is none.
int FindUnit(const unsigned char* line, int length, int from, char32_t c) noexcept
{
    // ScanString() passes the position after the opening quote, which equals the length when that
    // quote ends the line.
    if (from >= length)
        return -1;
    // Comparing single bytes is enough for an ASCII character, because UTF-8 never uses ASCII
    // values inside a longer sequence.
    const void* found = std::memchr(line + from, int(c), std::size_t(length - from));
    return found ? int(static_cast<const unsigned char*>(found) - line) : -1;
}

int FindUnit(const char16_t* line, int length, int from, char32_t c) noexcept
{
    if (from >= length)
        return -1;
    const qsizetype found = QStringView(line + from, length - from).indexOf(QChar(char16_t(c)));
    // The view starts at from, so the position found in it is shifted back to an index into the
    // line.
    return found < 0 ? -1 : from + int(found);
}

// The end of the character outside ASCII that starts at index: a surrogate pair, or a
// UTF-8 lead byte with its continuation bytes, is one character; a stray unit is one.
int CharacterEnd(const char16_t* line, int length, int index) noexcept
{
    if (QChar::isHighSurrogate(line[index]) && index + 1 < length && QChar::isLowSurrogate(line[index + 1]))
        return index + 2;
    return index + 1;
}

int CharacterEnd(const unsigned char* line, int length, int index) noexcept
{
    const unsigned char lead = line[index];
    // The lead byte tells the expected length: 0xC3 0xA9 starts with a value from 0xC0 to 0xDF, so
    // its size is 2. A continuation byte without a lead falls to 1.
    const int size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    int end = index + 1;
    // A sequence that is cut short ends at the first byte that doesn't continue it, or at the
    // line's end, so the next character is not swallowed.
    while (end < index + size && end < length && (line[end] & 0xC0) == 0x80)
        ++end;
    return end;
}

} // namespace

void TKivSynSQLSyn::Next()
{
    // FBytes is set when the line is given as UTF-8; otherwise the scan reads the QString's own
    // units.
    if (FBytes)
        NextIn(reinterpret_cast<const unsigned char*>(FBytes));
    else
        NextIn(reinterpret_cast<const char16_t*>(FLine.constData()));
}

// Takes the run of identifier characters at FRun and looks it up; the kind stays tkIdentifier when
// the word is too long or not in the table.
template <typename TUnit>
void TKivSynSQLSyn::ScanWord(const TUnit* line)
{
    const int length = FLineLength;
    const int start = FRun;
    while (FRun < length && IsAsciiIdentChar(line[FRun]))
        ++FRun;
    FTokenID = tkIdentifier;
    // This must come before FLongestKeyword is read, because a stale table leaves that length out
    // of date.
    EnsureKeywords();
    // A word longer than every keyword is no keyword.
    if (std::size_t(FRun - start) > FLongestKeyword)
        return;
    // Words of the usual length are lower-cased on the stack, longer ones (a long table
    // name) in the buffer kept for them.
    const std::size_t size = std::size_t(FRun - start);
    char shortWord[64];
    if (size > sizeof shortWord)
        FWordBuffer.resize(size);
    char* const word = size > sizeof shortWord ? FWordBuffer.data() : shortWord;
    std::size_t hash = WordHashSeed;
    for (std::size_t i = 0; i < size; ++i) {
        // The cast loses nothing, since the run holds ASCII only. Folding A to Z is therefore
        // enough to meet the lower-case keys: "Select" is looked up as "select".
        char c = char(line[start + int(i)]);
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
        word[i] = c;
        hash = WordHashStep(hash, c);
    }
    if (const TKeywordSlot* slot = FindKeyword(std::string_view(word, size), hash))
        FTokenID = slot->Kind;
}

// The caller has seen a digit at FRun, so the first unit is taken unchecked. A letter ends the
// run: "2abc" gives the number 2 and then the word abc.
template <typename TUnit>
void TKivSynSQLSyn::ScanNumber(const TUnit* line)
{
    FTokenID = tkNumber;
    ++FRun;
    for (char32_t c = UnitAt(line, FLineLength, FRun); IsDigit(c) || c == U'.' || c == U'-';
         c = UnitAt(line, FLineLength, FRun)) {
        // Two dots in a row are not part of the number: "1..5" gives 1, two symbol tokens and 5,
        // while "1.5" is one token.
        if (c == U'.' && UnitAt(line, FLineLength, FRun + 1) == U'.')
            break;
        ++FRun;
    }
}

// From the scan position (the opening quote, or the start of a continued line) up to and
// including the next quote; an open literal carries into the next line.
template <typename TUnit>
void TKivSynSQLSyn::ScanString(const TUnit* line)
{
    FTokenID = tkString;
    // On a continued line the unit at FRun is already content and may be the closing quote;
    // otherwise FRun is on the opening quote, which is skipped. A doubled quote needs no special
    // case: 'it''s' is read as 'it' and 's', two string tokens side by side.
    const int closing = FindUnit(line, FLineLength, FRange == rsString ? FRun : FRun + 1, U'\'');
    if (closing < 0) {
        FRun = FLineLength;
        FRange = rsString;
    } else {
        FRun = closing + 1;
        FRange = rsUnknown;
    }
}

// Up to and including the next "*/" after the scan position; the opening pair's star
// never closes the comment.
template <typename TUnit>
void TKivSynSQLSyn::ScanBlockComment(const TUnit* line)
{
    FTokenID = tkComment;
    for (int star = FindUnit(line, FLineLength, FRun, U'*'); star >= 0;
         star = FindUnit(line, FLineLength, star + 1, U'*'))
        if (UnitAt(line, FLineLength, star + 1) == U'/') {
            FRun = star + 2;
            FRange = rsUnknown;
            return;
        }
    FRun = FLineLength;
    FRange = rsComment;
}

// Takes a quoted name from its opening mark to the closing one. Without a closing mark it runs to
// the end of the line, and as FRange is untouched the next line starts afresh.
template <typename TUnit>
void TKivSynSQLSyn::ScanDelimited(const TUnit* line, char32_t closing)
{
    FTokenID = tkDelimitedIdentifier;
    ++FRun;
    const int length = FLineLength;
    while (FRun < length) {
        if (char32_t(line[FRun]) == closing) {
            // A doubled closing mark belongs to the name: in "a""b" the marks at 2 and 3 are
            // stepped over together, and the one at 5 ends the token. A mark at the line's end is
            // followed by 0 and so closes.
            if (UnitAt(line, length, FRun + 1) != closing) {
                ++FRun;
                return;
            }
            ++FRun;
        }
        ++FRun;
    }
}

// The tests run in a fixed order: end of line, line break, open comment or string, then the first
// character. Every path moves FRun forward, so repeated calls always reach tkNull.
template <typename TUnit>
void TKivSynSQLSyn::NextIn(const TUnit* line)
{
    const int length = FLineLength;
    const auto at = [line, length](int index) { return UnitAt(line, length, index); };
    FTokenPos = FRun;
    // FRange is left alone here, so an empty line inside a comment or string keeps it open.
    if (FRun >= length) {
        FTokenID = tkNull;
        ++FRun;
        return;
    }
    const char32_t c = line[FRun];
    // Tested before the range, so a line break at the start of a token is space even within an
    // open comment. A "\r\n" pair is one token.
    if (c == U'\n' || c == U'\r') {
        FTokenID = tkSpace;
        ++FRun;
        if (c == U'\r' && at(FRun) == U'\n')
            ++FRun;
        return;
    }
    if (FRange == rsComment) {
        ScanBlockComment(line);
        return;
    }
    if (FRange == rsString) {
        ScanString(line);
        return;
    }

    // Steps onto the second character of a pair when it matches; the increment after the switch
    // then passes it. For "<=" at 4, FRun becomes 5 here and 6 at the end.
    const auto followedBy = [this, &at](char32_t next) {
        if (at(FRun + 1) != next)
            return false;
        ++FRun;
        return true;
    };
    FTokenID = tkSymbol;
    switch (c) {
    case U'\'':
        ScanString(line);
        return;
    case U'"':
        ScanDelimited(line, U'"');
        return;
    case U'[':
        ScanDelimited(line, U']');
        return;
    case U'`':
        ScanDelimited(line, U'`');
        return;
    // A lone "@" is a variable token of one unit.
    case U'@':
        FTokenID = tkVariable;
        ++FRun;
        while (IsAsciiIdentChar(at(FRun)))
            ++FRun;
        return;
    case U'-':
        if (at(FRun + 1) == U'-') {
            FTokenID = tkComment;
            // A line comment never sets FRange, so it ends with its line.
            FRun = length;
            return;
        }
        break;
    case U'/':
        if (at(FRun + 1) == U'*') {
            FRun += 2;
            ScanBlockComment(line);
            return;
        }
        followedBy(U'=');
        break;
    case U'&':
        (void)(followedBy(U'&') || followedBy(U'='));
        break;
    case U'|':
        (void)(followedBy(U'|') || followedBy(U'='));
        break;
    case U'+':
        (void)(followedBy(U'+') || followedBy(U'='));
        break;
    case U'=':
        (void)(followedBy(U'=') || followedBy(U'>'));
        break;
    case U'>':
        (void)(followedBy(U'=') || followedBy(U'>'));
        break;
    case U'<':
        // These two calls run one after the other, not as alternatives, so "<<", "<=" and "<<="
        // are each one token. "<>" is read as two symbol tokens.
        followedBy(U'<');
        followedBy(U'=');
        break;
    case U'!':
    case U'%':
    case U'*':
    case U'^':
        followedBy(U'=');
        break;
    // Each of these is a token by itself, so ":name" is a symbol followed by a word.
    case U'(':
    case U')':
    case U',':
    case U'.':
    case U';':
    case U'?':
    case U']':
    case U'{':
    case U'}':
    case U'~':
    case U':':
        break;
    default:
        if (c <= 32) {
            FTokenID = tkSpace;
            ++FRun;
            // The length test is needed because UnitAt() gives 0 past the end, which would count
            // as space and keep the loop running. Line breaks are left for their own token.
            for (char32_t s = at(FRun); FRun < length && s <= 32 && s != U'\r' && s != U'\n'; s = at(FRun))
                ++FRun;
            return;
        }
        if (IsAsciiIdentChar(c)) {
            if (IsDigit(c))
                ScanNumber(line);
            else
                ScanWord(line);
            return;
        }
        FTokenID = tkUnknown;
        // A character outside ASCII is taken whole, so no token boundary falls inside it, but it
        // splits a word: "größe" becomes gr, ö, ß and e. The parts outside ASCII are painted like
        // identifiers.
        if (c >= 0x80) {
            FRun = CharacterEnd(line, length, FRun);
            return;
        }
        break;
    }
    // Takes the single character, or the last one of a pair, for the cases that left the switch by
    // break.
    ++FRun;
}
