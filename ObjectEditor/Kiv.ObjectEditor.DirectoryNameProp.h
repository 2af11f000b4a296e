// Folder-name properties: their own text type, so a sheet offers a folder browse editor
// for them, and the descriptor with the browse dialog's title and start folder.
#pragma once

#include "Kiv.ObjectEditor.ViewModel.h"

#include <QMetaType>

// The type of published properties that hold a folder name: the same text as a plain
// string, converting to and from QString implicitly.
class TDirectoryName
{
public:
    TDirectoryName() = default;
    TDirectoryName(const QString& value) : FValue(value) {}
    operator const QString&() const noexcept { return FValue; }
    [[nodiscard]] const QString& Value() const noexcept { return FValue; }
    friend bool operator==(const TDirectoryName&, const TDirectoryName&) = default;

private:
    QString FValue;
};

Q_DECLARE_METATYPE(TDirectoryName)

class TDirectoryNameProperty : public TProperty
{
    Q_OBJECT

public:
    Q_INVOKABLE TDirectoryNameProperty();
    ~TDirectoryNameProperty() override;

    [[nodiscard]] static bool HandlesProperty(const QMetaProperty& propInfo);

    QString Title;
    QString InitialDir;
};

// Module steps: the type's property kind and conversions, and the descriptor class.
void InitializeDirectoryNameProp();
void FinalizeDirectoryNameProp();
