// Highlighters of other languages that stored schemes may name. Only their colours and
// styles matter here: each scans a line as one token in its space attribute, the SQL
// highlighter being the one the program scans with.
#pragma once

#include "SynEditHighlighter.h"

// A highlighter kept for its attributes alone.
class TSynSchemeHolder : public TSynCustomHighlighter
{
    Q_OBJECT

public:
    using TSynCustomHighlighter::TSynCustomHighlighter;

    // Takes all that is left of the line as one token; once at the end, it moves one position
    // further, so that repeated calls still advance.
    void Next() override;
    // No state is carried from one line to the next: the range is the constant 0, and SetRange and
    // ResetRange therefore have nothing to store.
    [[nodiscard]] int GetRange() const override { return 0; }
    void SetRange(int) override {}
    void ResetRange() override {}
    // Tokens are not told apart, so one kind serves for all of them.
    [[nodiscard]] int GetTokenKind() const override { return 0; }
    // Goes through the virtual GetDefaultAttribute, so the text takes the space attribute of the
    // concrete class without this class holding a pointer of its own.
    [[nodiscard]] TSynHighlighterAttributes* GetTokenAttribute() const override
    {
        return GetDefaultAttribute(TSynDefaultAttribute::Whitespace);
    }
};

// Carries the eight attributes of a JSON scheme and publishes them as Qt properties, so that code
// holding only the meta-object can reach them by name. Numbers, escapes and illegal characters
// have attributes here, but the inherited scan does not look for them.
class TSynJSONSyn : public TSynSchemeHolder
{
    Q_OBJECT
    Q_PROPERTY(TSynHighlighterAttributes* KeyAttri READ GetKeyAttri WRITE SetKeyAttri)
    Q_PROPERTY(TSynHighlighterAttributes* StringAttri READ GetStringAttri WRITE SetStringAttri)
    Q_PROPERTY(TSynHighlighterAttributes* NumberAttri READ GetNumberAttri WRITE SetNumberAttri)
    Q_PROPERTY(TSynHighlighterAttributes* ReservedAttri READ GetReservedAttri WRITE SetReservedAttri)
    Q_PROPERTY(TSynHighlighterAttributes* EscapeAttri READ GetEscapeAttri WRITE SetEscapeAttri)
    Q_PROPERTY(TSynHighlighterAttributes* IllegalCharAttri READ GetIllegalCharAttri WRITE SetIllegalCharAttri)
    Q_PROPERTY(TSynHighlighterAttributes* SymbolAttri READ GetSymbolAttri WRITE SetSymbolAttri)
    Q_PROPERTY(TSynHighlighterAttributes* SpaceAttri READ GetSpaceAttri WRITE SetSpaceAttri)

public:
    // Q_INVOKABLE makes the constructor callable through the meta-object, so an instance can be
    // created from the class's QMetaObject alone.
    Q_INVOKABLE explicit TSynJSONSyn(QObject* owner = nullptr);

    [[nodiscard]] QString GetLanguageName() const override { return QStringLiteral("JSON"); }
    // Offers key, string, space and symbol attributes; the comment and identifier entries are
    // null, so a caller must be ready for a role without an attribute.
    [[nodiscard]] TSynHighlighterAttributes* GetDefaultAttribute(TSynDefaultAttribute index) const override;

    TSynHighlighterAttributes* GetKeyAttri() const noexcept { return FKeyAttri; }
    // Like the other setters, this hands the field and the new value to AssignAttribute instead of
    // writing the pointer itself; a setter added later should take the same path.
    void SetKeyAttri(TSynHighlighterAttributes* value) { AssignAttribute(FKeyAttri, value); }
    TSynHighlighterAttributes* GetStringAttri() const noexcept { return FStringAttri; }
    void SetStringAttri(TSynHighlighterAttributes* value) { AssignAttribute(FStringAttri, value); }
    TSynHighlighterAttributes* GetNumberAttri() const noexcept { return FNumberAttri; }
    void SetNumberAttri(TSynHighlighterAttributes* value) { AssignAttribute(FNumberAttri, value); }
    TSynHighlighterAttributes* GetReservedAttri() const noexcept { return FReservedAttri; }
    void SetReservedAttri(TSynHighlighterAttributes* value) { AssignAttribute(FReservedAttri, value); }
    TSynHighlighterAttributes* GetEscapeAttri() const noexcept { return FEscapeAttri; }
    void SetEscapeAttri(TSynHighlighterAttributes* value) { AssignAttribute(FEscapeAttri, value); }
    TSynHighlighterAttributes* GetIllegalCharAttri() const noexcept { return FIllegalCharAttri; }
    void SetIllegalCharAttri(TSynHighlighterAttributes* value) { AssignAttribute(FIllegalCharAttri, value); }
    TSynHighlighterAttributes* GetSymbolAttri() const noexcept { return FSymbolAttri; }
    void SetSymbolAttri(TSynHighlighterAttributes* value) { AssignAttribute(FSymbolAttri, value); }
    TSynHighlighterAttributes* GetSpaceAttri() const noexcept { return FSpaceAttri; }
    void SetSpaceAttri(TSynHighlighterAttributes* value) { AssignAttribute(FSpaceAttri, value); }

private:
    // These pointers have no initialisers: the constructor fills each one from AddAttribute, and a
    // field added here must be filled there too before anything reads it.
    TSynHighlighterAttributes* FKeyAttri;
    TSynHighlighterAttributes* FStringAttri;
    // Has no entry in GetDefaultAttribute, nor do the reserved, escape and illegal character
    // attributes; they are reached through their own getters and properties.
    TSynHighlighterAttributes* FNumberAttri;
    TSynHighlighterAttributes* FReservedAttri;
    TSynHighlighterAttributes* FEscapeAttri;
    TSynHighlighterAttributes* FIllegalCharAttri;
    TSynHighlighterAttributes* FSymbolAttri;
    TSynHighlighterAttributes* FSpaceAttri;
};

// The attributes the Pascal and Lua schemes share; each names its language and files.
class TSynCodeSchemeHolder : public TSynSchemeHolder
{
    Q_OBJECT
    Q_PROPERTY(TSynHighlighterAttributes* CommentAttri READ GetCommentAttri WRITE SetCommentAttri)
    Q_PROPERTY(TSynHighlighterAttributes* IdentifierAttri READ GetIdentifierAttri WRITE SetIdentifierAttri)
    Q_PROPERTY(TSynHighlighterAttributes* KeyAttri READ GetKeyAttri WRITE SetKeyAttri)
    Q_PROPERTY(TSynHighlighterAttributes* NumberAttri READ GetNumberAttri WRITE SetNumberAttri)
    Q_PROPERTY(TSynHighlighterAttributes* SpaceAttri READ GetSpaceAttri WRITE SetSpaceAttri)
    Q_PROPERTY(TSynHighlighterAttributes* StringAttri READ GetStringAttri WRITE SetStringAttri)
    Q_PROPERTY(TSynHighlighterAttributes* SymbolAttri READ GetSymbolAttri WRITE SetSymbolAttri)

public:
    // The subclass passes its file filter already translated, as a caption and its patterns parted
    // by a bar, with semicolons between the patterns.
    TSynCodeSchemeHolder(QObject* owner, const QString& defaultFilter);

    // Fills all six entries of the role list; the number attribute is not among them and is
    // reached through GetNumberAttri.
    [[nodiscard]] TSynHighlighterAttributes* GetDefaultAttribute(TSynDefaultAttribute index) const override;

    TSynHighlighterAttributes* GetCommentAttri() const noexcept { return FCommentAttri; }
    void SetCommentAttri(TSynHighlighterAttributes* value) { AssignAttribute(FCommentAttri, value); }
    TSynHighlighterAttributes* GetIdentifierAttri() const noexcept { return FIdentifierAttri; }
    void SetIdentifierAttri(TSynHighlighterAttributes* value) { AssignAttribute(FIdentifierAttri, value); }
    TSynHighlighterAttributes* GetKeyAttri() const noexcept { return FKeyAttri; }
    void SetKeyAttri(TSynHighlighterAttributes* value) { AssignAttribute(FKeyAttri, value); }
    TSynHighlighterAttributes* GetNumberAttri() const noexcept { return FNumberAttri; }
    void SetNumberAttri(TSynHighlighterAttributes* value) { AssignAttribute(FNumberAttri, value); }
    TSynHighlighterAttributes* GetSpaceAttri() const noexcept { return FSpaceAttri; }
    void SetSpaceAttri(TSynHighlighterAttributes* value) { AssignAttribute(FSpaceAttri, value); }
    TSynHighlighterAttributes* GetStringAttri() const noexcept { return FStringAttri; }
    void SetStringAttri(TSynHighlighterAttributes* value) { AssignAttribute(FStringAttri, value); }
    TSynHighlighterAttributes* GetSymbolAttri() const noexcept { return FSymbolAttri; }
    void SetSymbolAttri(TSynHighlighterAttributes* value) { AssignAttribute(FSymbolAttri, value); }

private:
    // Filled in the constructor, as in TSynJSONSyn, and shared by the Pascal and Lua classes,
    // which add no fields of their own.
    TSynHighlighterAttributes* FCommentAttri;
    TSynHighlighterAttributes* FIdentifierAttri;
    // Registered under the name ReservedWord while its property is KeyAttri, so a lookup by
    // attribute name and one by property name need different words.
    TSynHighlighterAttributes* FKeyAttri;
    TSynHighlighterAttributes* FNumberAttri;
    TSynHighlighterAttributes* FSpaceAttri;
    TSynHighlighterAttributes* FStringAttri;
    TSynHighlighterAttributes* FSymbolAttri;
};

// Adds only a language name and a file filter to the shared attributes.
class TSynPasSyn : public TSynCodeSchemeHolder
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit TSynPasSyn(QObject* owner = nullptr);

    // The name is ObjectPascal, not Pascal; code that matches highlighters by language name must
    // use this exact spelling.
    [[nodiscard]] QString GetLanguageName() const override { return QStringLiteral("ObjectPascal"); }
};

// Differs from TSynPasSyn only in its language name and its filter, which covers *.lua alone.
class TSynLuaSyn : public TSynCodeSchemeHolder
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit TSynLuaSyn(QObject* owner = nullptr);

    [[nodiscard]] QString GetLanguageName() const override { return QStringLiteral("Lua"); }
};
