// The one-field text prompt, built from the object editor: an observable object holding
// the text, a context carrying caption, prompt, default and display options, and the sheet
// model that context makes. Installed as the input-query service at start-up.
#pragma once

#include "Kiv.ObjectEditor.Base.h"

#include "Kiv.System.NotifyProperty.h"

#include <QString>

class TInputQuery : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Value READ Value WRITE SetValue)

public:
    Q_INVOKABLE TInputQuery() = default;

    [[nodiscard]] const QString& Value() const noexcept { return FValue; }
    void SetValue(const QString& value) { SetAndNotify(FValue, value, QStringLiteral("Value")); }

private:
    QString FValue;
};

class TInputQueryViewModel : public TObjectViewModel
{
    Q_OBJECT

public:
    Q_INVOKABLE TInputQueryViewModel() = default;

    [[nodiscard]] const QMetaObject* SourceClassType() const override
    {
        return &TInputQuery::staticMetaObject;
    }
};

class TInputQueryContext : public TObjectEditorContext
{
public:
    QString DefaultValue;
    QString Caption;
    QString Prompt;
    bool ShowGutter = false;
    bool Multiline = false;

    // For TInputQuery a model without Apply whose one text line (or page-filling text
    // editor when Multiline) is labelled with the prompt; null for any other class.
    [[nodiscard]] TOwned<TObjectViewModel> CreateViewModel(const QMetaObject* sourceClass) override;
    // Opens the field with the default text.
    void SetDefault(QObject* source) override;
};

// The input-query service: edits a TInputQuery in a modal sheet of the installed object
// editor. Raises Exception "No object editor is installed" before the window library has
// started. Main thread.
bool EditInputQuery(const QString& caption, const QString& prompt, QString& value,
                    const QString& defaultValue, bool acceptSameValue, bool showGutter, bool multiline);

// Module steps: register the sheet model and install the service; take both back.
void InitializeInputQuery();
void FinalizeInputQuery();
