// The two small alias prompts shown through the object editor: typing an alias for a
// database (checked against the aliases already in use) and choosing one of the current
// connection's attached databases from a fixed list. Each is an observable object with one
// published Alias, the sheet model for it and the context that supplies the choices and
// the checks. Main thread.
#pragma once

#include "Kiv.ObjectEditor.Base.h"

#include "Kiv.System.NotifyProperty.h"

#include <QString>
#include <QStringList>

class TPickAlias : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Alias READ Alias WRITE SetAlias)

public:
    Q_INVOKABLE TPickAlias() = default;

    [[nodiscard]] const QString& Alias() const noexcept { return FAlias; }
    // Announces "Alias" only for a different text (letter case counts).
    void SetAlias(const QString& value) { SetAndNotify(FAlias, value, QStringLiteral("Alias")); }

private:
    QString FAlias;
};

// "Select Alias": one text box labelled "Alias", no Apply.
class TPickAliasViewModel : public TObjectViewModel
{
    Q_OBJECT

public:
    Q_INVOKABLE TPickAliasViewModel();

    [[nodiscard]] const QMetaObject* SourceClassType() const override
    {
        return &TPickAlias::staticMetaObject;
    }
};

class TPickAliasContext : public TObjectEditorContext, public TObject
{
public:
    // The aliases in use; searched without regard to case.
    QStringList Aliases;
    // The proposed alias, which stays acceptable even when it is in Aliases.
    QString DefaultAlias;

    // For TPickAlias a TPickAliasViewModel whose "Alias" offers Aliases as its items;
    // null for any other class.
    [[nodiscard]] TOwned<TObjectViewModel> CreateViewModel(const QMetaObject* sourceClass) override;
    // "Alias already exists" for another alias in use, else "Alias is blank" for an empty
    // or blank one, else no message.
    void Validate(QObject* source, QStringList& errors) override;
    [[nodiscard]] int GetValidatorRows() override { return 1; }
    // Alias := DefaultAlias.
    void SetDefault(QObject* source) override;
    // Valid while Validate has nothing to say, so OK stays off under a message.
    [[nodiscard]] bool IsValid(QObject* source) override;

private:
    void GetAliasItems(TObject* sender, QObject* source, QStringList& items);
};

class TSelectAttachedDatabase : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Alias READ Alias WRITE SetAlias)

public:
    Q_INVOKABLE TSelectAttachedDatabase() = default;

    [[nodiscard]] const QString& Alias() const noexcept { return FAlias; }
    void SetAlias(const QString& value) { SetAndNotify(FAlias, value, QStringLiteral("Alias")); }

private:
    QString FAlias;
};

// "Select Attached Database": one drop-down list labelled "Alias", no Apply.
class TSelectAttachedDatabaseViewModel : public TObjectViewModel
{
    Q_OBJECT

public:
    Q_INVOKABLE TSelectAttachedDatabaseViewModel();

    [[nodiscard]] const QMetaObject* SourceClassType() const override
    {
        return &TSelectAttachedDatabase::staticMetaObject;
    }
};

class TSelectAttachedDatabaseContext : public TObjectEditorContext
{
public:
    // The attached aliases offered.
    QStringList Aliases;

    // For TSelectAttachedDatabase its model with Aliases as the list; null otherwise.
    [[nodiscard]] TOwned<TObjectViewModel> CreateViewModel(const QMetaObject* sourceClass) override;
};

// Edits alias in the "Select Alias" prompt against aliasesInUse, alias itself being the
// proposal that may stay as it is. True on OK with alias the entered text; false on
// Cancel with alias unchanged. Raises Exception "No object editor is installed" before the
// window library has started.
bool PickAliasDialog(QString& alias, const QStringList& aliasesInUse);

// Module steps: register both sheet models.
void InitializePickAlias();
void FinalizePickAlias();
