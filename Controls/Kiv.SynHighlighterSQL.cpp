#include "Kiv.SynHighlighterSQL.h"

#include "Kiv.Parser.Keywords.h"

#include <array>

namespace {

const char DataTypeWords[] = "INTEGER,REAL,TEXT,BLOB";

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

constexpr bool IsAsciiIdentChar(char16_t c) noexcept
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

constexpr bool IsDigit(char16_t c) noexcept
{
    return c >= u'0' && c <= u'9';
}

} // namespace

QString SQLiteBuiltInFunctions()
{
    return QString::fromLatin1(FunctionWords);
}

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
    InitializeKeywords();
}

TKivSynSQLSyn::~TKivSynSQLSyn() = default;

void TKivSynSQLSyn::Assign(const TSynCustomHighlighter& source)
{
    TSynCustomHighlighter::Assign(source);
    if (const auto* sql = qobject_cast<const TKivSynSQLSyn*>(&source))
        SetSQLDialect(sql->GetSQLDialect());
}

void TKivSynSQLSyn::SetSQLDialect(TSQLDialect value)
{
    if (FDialect == value)
        return;
    FDialect = value;
    InitializeKeywords();
}

void TKivSynSQLSyn::SetTableNames(const QStringList& value)
{
    FTableNames = value;
    InitializeKeywords();
}

void TKivSynSQLSyn::SetFunctionNames(const QStringList& value)
{
    FFunctionNames = value;
    InitializeKeywords();
}

void TKivSynSQLSyn::AddKeyword(const QString& word, TtkTokenKind kind) const
{
    FKeywords.try_emplace(word.toLower().toStdString(), kind);
}

void TKivSynSQLSyn::InitializeKeywords()
{
    // Schemes are made, cloned and loaded many times at start-up and most never scan a
    // line, so the table is built at the first look-up; the words are the ones known now.
    FKeywords.clear();
    FKeywordsStale = true;
    FKeyListReady = KeywordListsInitialized();
    emit HighlightChanged();
}

void TKivSynSQLSyn::BuildKeywords() const
{
    FKeywordsStale = false;
    FKeywords.clear();
    for (int kind = tkComment; kind <= tkConditionalComment; ++kind) {
        if (kind == tkKey && !(FKeyListReady && KeywordListsInitialized()))
            continue;
        const QString words = GetKeyWords(TtkTokenKind(kind));
        int start = 0;
        for (int i = 0; i <= words.size(); ++i)
            if (i == words.size() || !IsIdentChar(words.at(i))) {
                if (i > start)
                    AddKeyword(words.mid(start, i - start), TtkTokenKind(kind));
                start = i + 1;
            }
    }
    for (const QString& name : std::as_const(FTableNames))
        AddKeyword(name, tkTableName);
    for (const QString& name : std::as_const(FFunctionNames))
        AddKeyword(name, tkFunction);
}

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

bool TKivSynSQLSyn::IsKeyword(const QString& word) const
{
    const auto& keywords = Keywords();
    const auto it = keywords.find(word.toLower().toStdString());
    if (it == keywords.end())
        return false;
    switch (it->second) {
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

void TKivSynSQLSyn::ScanWord()
{
    const int length = int(FLine.size());
    const QChar* data = FLine.constData();
    FWordBuffer.clear();
    while (FRun < length && IsAsciiIdentChar(data[FRun].unicode())) {
        char c = char(data[FRun].unicode());
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
        FWordBuffer.push_back(c);
        ++FRun;
    }
    const auto& keywords = Keywords();
    const auto it = keywords.find(std::string_view(FWordBuffer));
    FTokenID = it == keywords.end() ? tkIdentifier : it->second;
}

void TKivSynSQLSyn::ScanNumber()
{
    FTokenID = tkNumber;
    ++FRun;
    for (char16_t c = CharAt(FRun); IsDigit(c) || c == u'.' || c == u'-'; c = CharAt(FRun)) {
        if (c == u'.' && CharAt(FRun + 1) == u'.')
            break;
        ++FRun;
    }
}

// From the scan position (the opening quote, or the start of a continued line) up to and
// including the next quote; an open literal carries into the next line.
void TKivSynSQLSyn::ScanString()
{
    FTokenID = tkString;
    const int closing = int(FLine.indexOf(u'\'', FRange == rsString ? FRun : FRun + 1));
    if (closing < 0) {
        FRun = int(FLine.size());
        FRange = rsString;
    } else {
        FRun = closing + 1;
        FRange = rsUnknown;
    }
}

// Up to and including the next "*/" after the scan position; the opening pair's star
// never closes the comment.
void TKivSynSQLSyn::ScanBlockComment()
{
    FTokenID = tkComment;
    const int closing = int(FLine.indexOf(QLatin1StringView("*/"), FRun));
    if (closing < 0) {
        FRun = int(FLine.size());
        FRange = rsComment;
    } else {
        FRun = closing + 2;
        FRange = rsUnknown;
    }
}

void TKivSynSQLSyn::ScanDelimited(char16_t closing)
{
    FTokenID = tkDelimitedIdentifier;
    ++FRun;
    const int length = int(FLine.size());
    while (FRun < length) {
        if (FLine.at(FRun).unicode() == closing) {
            if (CharAt(FRun + 1) != closing) {
                ++FRun;
                return;
            }
            ++FRun;
        }
        ++FRun;
    }
}

void TKivSynSQLSyn::Next()
{
    FTokenPos = FRun;
    const char16_t c = CharAt(FRun);
    if (FRun >= FLine.size()) {
        FTokenID = tkNull;
        ++FRun;
        return;
    }
    if (c == u'\n' || c == u'\r') {
        FTokenID = tkSpace;
        ++FRun;
        if (c == u'\r' && CharAt(FRun) == u'\n')
            ++FRun;
        return;
    }
    if (FRange == rsComment) {
        ScanBlockComment();
        return;
    }
    if (FRange == rsString) {
        ScanString();
        return;
    }

    const auto followedBy = [this](char16_t next) {
        if (CharAt(FRun + 1) != next)
            return false;
        ++FRun;
        return true;
    };
    FTokenID = tkSymbol;
    switch (c) {
    case u'\'':
        ScanString();
        return;
    case u'"':
        ScanDelimited(u'"');
        return;
    case u'[':
        ScanDelimited(u']');
        return;
    case u'`':
        ScanDelimited(u'`');
        return;
    case u'@':
        FTokenID = tkVariable;
        ++FRun;
        while (IsAsciiIdentChar(CharAt(FRun)))
            ++FRun;
        return;
    case u'-':
        if (CharAt(FRun + 1) == u'-') {
            FTokenID = tkComment;
            FRun = int(FLine.size());
            return;
        }
        break;
    case u'/':
        if (CharAt(FRun + 1) == u'*') {
            FRun += 2;
            ScanBlockComment();
            return;
        }
        followedBy(u'=');
        break;
    case u'&':
        (void)(followedBy(u'&') || followedBy(u'='));
        break;
    case u'|':
        (void)(followedBy(u'|') || followedBy(u'='));
        break;
    case u'+':
        (void)(followedBy(u'+') || followedBy(u'='));
        break;
    case u'=':
        (void)(followedBy(u'=') || followedBy(u'>'));
        break;
    case u'>':
        (void)(followedBy(u'=') || followedBy(u'>'));
        break;
    case u'<':
        followedBy(u'<');
        followedBy(u'=');
        break;
    case u'!':
    case u'%':
    case u'*':
    case u'^':
        followedBy(u'=');
        break;
    case u'(':
    case u')':
    case u',':
    case u'.':
    case u';':
    case u'?':
    case u']':
    case u'{':
    case u'}':
    case u'~':
    case u':':
        break;
    default:
        if (c <= 32) {
            FTokenID = tkSpace;
            ++FRun;
            for (char16_t s = CharAt(FRun); FRun < FLine.size() && s <= 32 && s != u'\r' && s != u'\n';
                 s = CharAt(FRun))
                ++FRun;
            return;
        }
        if (IsAsciiIdentChar(c)) {
            if (IsDigit(c))
                ScanNumber();
            else
                ScanWord();
            return;
        }
        FTokenID = tkUnknown;
        // A character outside the basic plane stays whole: its two halves are one token.
        if (QChar::isHighSurrogate(c) && QChar::isLowSurrogate(CharAt(FRun + 1)))
            ++FRun;
        break;
    }
    ++FRun;
}
