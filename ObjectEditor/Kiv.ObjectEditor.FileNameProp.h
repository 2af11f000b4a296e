// File-name properties: their own text type, so a sheet offers a browse editor for them,
// and the descriptor that carries the file dialog's settings.
#pragma once

#include "Kiv.ObjectEditor.ViewModel.h"

#include "Kiv.UI.OpenDialog.Intf.h"

#include <QMetaType>

// The type of published properties that hold a file name: the same text as a plain
// string, converting to and from QString implicitly.
class TFileName
{
public:
    TFileName() = default;
    TFileName(const QString& value) : FValue(value) {}
    operator const QString&() const noexcept { return FValue; }
    [[nodiscard]] const QString& Value() const noexcept { return FValue; }
    friend bool operator==(const TFileName&, const TFileName&) = default;

private:
    QString FValue;
};

Q_DECLARE_METATYPE(TFileName)

class TFileNameProperty : public TProperty
{
    Q_OBJECT

public:
    Q_INVOKABLE TFileNameProperty();
    ~TFileNameProperty() override;

    [[nodiscard]] static bool HandlesProperty(const QMetaProperty& propInfo);

    // What the file dialog of the browse editor is opened with.
    QString DefaultExt;
    QString Title;
    QString Filter;
    TOpenOptionsEx OptionsEx;
    TOpenOptions Options;
    QString InitialDir;
    bool IsSaveDialog = false;
};

// Module steps: the type's property kind and conversions, and the descriptor class.
void InitializeFileNameProp();
void FinalizeFileNameProp();
