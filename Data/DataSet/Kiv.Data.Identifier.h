// Quoting, unquoting, splitting and comparing SQL identifiers and schema-qualified
// names: every name the program writes into SQL, and every name comparison, goes
// through these stateless routines (any thread may call them).
#pragma once

#include "Kiv.System.Rtti.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

// --- Single identifiers ---------------------------------------------------------

// True for a non-empty name of "_", letters and (after the first character) digits.
// Keywords are not considered.
[[nodiscard]] bool IsPlainIdentifier(const QString& name);
// True when the name is enclosed in [], "", `` or '' (quote characters doubled inside).
[[nodiscard]] bool IsQuotedIdentifier(const QString& name);
// True when name starts with open and the first unescaped close is its last character.
[[nodiscard]] bool IsEnclosedBy(const QString& name, QChar open, QChar close, bool doubling);
// pair is two characters; equal ones are doubled inside the name, different ones not.
[[nodiscard]] QString EncloseIdentifier(const QString& name, const QString& pair);
// Always quotes, in brackets, or in double quotes when the name holds a bracket: the
// form for a name as stored (a table really called [x] or "x" stays that name, two back
// quotes stay two back quotes). Code that builds SQL from catalogue or column names uses
// it; lone surrogates become U+FFFD in every quoting routine.
// Trims code units up to the blank (U+0020) at both ends, and only those: QString::trimmed
// would also take Unicode spaces, which can be part of a name.
[[nodiscard]] QString TrimBlanks(const QString& text);

[[nodiscard]] QString ForceQuoteIdentifier(const QString& name);
// The quote pair ForceQuoteIdentifier (and so QuoteIdentifier) writes: brackets unless the
// user chose double quotes. Process-wide; set on the main thread, read on any.
enum class TIdentifierQuoteStyle
{
    Brackets,
    DoubleQuotes
};
[[nodiscard]] TIdentifierQuoteStyle IdentifierQuoteStyle() noexcept;
void SetIdentifierQuoteStyle(TIdentifierQuoteStyle value) noexcept;
// Quotes unless the name is "*" or already quoted: for names a caller may hand over
// quoted already.
[[nodiscard]] QString QuoteIdentifier(const QString& name);
// Appends QuoteIdentifier(name) to out when that is the name in brackets and the name
// holds no line break, the common case, without a text in between; else appends
// nothing and answers false.
[[nodiscard]] bool AppendBracketQuoted(QString& out, QStringView name);
// Removes one level of quoting; other names come back unchanged.
[[nodiscard]] QString UnquoteIdentifier(const QString& name);
// The unquoted name when it is plain, else the quoted name; empty gives "[]".
[[nodiscard]] QString QuoteIdentifierIfNeeded(const QString& name);
// As QuoteIdentifierIfNeeded, but an empty (or empty quoted) name gives "".
[[nodiscard]] QString QuoteIdentifierIfNeededKeepEmpty(const QString& name);

// --- Qualified names ------------------------------------------------------------

// The unquoted part from pos up to the next "." outside quotes; pos moves past the
// "." or to the end of the name.
[[nodiscard]] QString ExtractNamePart(const QString& name, qsizetype& pos);
// The first two parts: "s.t" gives schema s and object t, "t" an empty schema.
void SplitQualifiedName(const QString& name, QString& schema, QString& objectName);
// Up to three parts, the last one read being the column.
void SplitQualifiedColumnName(const QString& name, QString& schema, QString& table, QString& column);
// Quoted name, preceded by the quoted schema and "." unless the schema is empty.
[[nodiscard]] QString JoinQualifiedName(const QString& schema, const QString& name);
[[nodiscard]] QString JoinSchemaAndName(const QString& schema, const QString& name);
// Both parts as stored, always quoted; an empty schema is left out.
[[nodiscard]] QString ForceJoinQualifiedName(const QString& schema, const QString& name);
[[nodiscard]] QString JoinQualifiedColumnName(const QString& schema, const QString& table,
                                              const QString& column);
[[nodiscard]] QString JoinQualifiedNameIfNeeded(const QString& schema, const QString& name);
[[nodiscard]] QString QuoteQualifiedName(const QString& name);
[[nodiscard]] QString QuoteSchemaAndName(const QString& name);
[[nodiscard]] QString QuoteQualifiedNameIfNeeded(const QString& name);
// The name with "main" as schema when it has none, quoted where needed.
[[nodiscard]] QString FullyQualifiedName(const QString& name);
// The object name alone when the schema is "main", else the name unchanged.
[[nodiscard]] QString StripMainSchema(const QString& name);
// schema, or "main" for the empty text.
[[nodiscard]] QString DefaultSchemaName(const QString& schema);
// True when the name has a table part before its column part.
[[nodiscard]] bool IsQualifiedName(const QString& name);

// --- Comparison (only ASCII letters are folded) ---------------------------------

[[nodiscard]] bool SameTextAscii(const QString& a, const QString& b);
[[nodiscard]] bool SameIdentifier(const QString& a, const QString& b);
[[nodiscard]] bool SameQualifiedName(const QString& a, const QString& b, bool caseSensitive);
[[nodiscard]] bool SameObjectName(const QString& a, const QString& b);
[[nodiscard]] bool IdentifierInList(const QStringList& list, const QString& name);
[[nodiscard]] bool ObjectNameInList(const QStringList& list, const QString& name);

// --- Delimited lists of names ---------------------------------------------------

// The trimmed, unquoted item from pos up to the next delimiter outside quotes and
// brackets; pos moves past the delimiter.
[[nodiscard]] QString ExtractListItem(const QString& text, qsizetype& pos, QChar delimiter = u';');
// Replaces list with the items of text; a trailing delimiter adds no empty item.
void SplitIdentifierList(const QString& text, QStringList& list, QChar delimiter = u';');
// Joins quoted items; "," is followed by a blank.
[[nodiscard]] QString JoinIdentifierList(const QStringList& list, bool alwaysQuote, QChar delimiter = u';');
void QuoteIdentifierList(QStringList& list);
void QuoteIdentifierListIfNeeded(QStringList& list);
void UnquoteIdentifierList(QStringList& list);
// Sort comparison of two items after unquoting: <0, 0 or >0, ASCII letters folded.
[[nodiscard]] int CompareIdentifierItems(const QStringList& list, qsizetype index1, qsizetype index2);
// The same for two names.
[[nodiscard]] int CompareUnquotedNames(const QString& name1, const QString& name2);

// --- Identifier-valued properties -------------------------------------------------

// The type of published properties that hold an SQL name (a table, column or constraint
// name): the same text as a plain string, but design diffs compare it as a name, so
// adding or removing square brackets is no change while letter case is. Converts to and
// from QString implicitly, so property accessors keep taking and giving plain strings.
class TIdentString
{
public:
    TIdentString() = default;
    TIdentString(const QString& value) : FValue(value) {}
    operator const QString&() const noexcept { return FValue; }
    [[nodiscard]] const QString& Value() const noexcept { return FValue; }

    friend bool operator==(const TIdentString&, const TIdentString&) = default;

private:
    QString FValue;
};

Q_DECLARE_METATYPE(TIdentString)

// The design-diff comparer of TIdentString properties: two values are the same when
// SameQualifiedName(a, b, true) holds; a property that is not read-write never differs.
class TIdentifierPropertyComparer : public TPropertyComparer
{
public:
    [[nodiscard]] QMetaType GetTypeInfo() const override;
    [[nodiscard]] bool SameProperty(const QObject* source, const QObject* target,
                                    const QString& propertyName) const override;
};

// Module steps: give TIdentString its property kind (a string), its conversions to and
// from QString, and register its comparer, once however often it runs; reflection must be
// started. Finalization unregisters the kind and the comparer. Main thread.
void InitializeIdentifierComparer();
void FinalizeIdentifierComparer();
