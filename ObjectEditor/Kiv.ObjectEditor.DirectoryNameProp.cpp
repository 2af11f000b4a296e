/*
 * Makes folder names a property type of their own: it registers the conversions to and from
 * QString, the text kind and the descriptor that matches this type.
 */
#include "Kiv.ObjectEditor.DirectoryNameProp.h"

#include "Kiv.ObjectEditor.Base.h"

#include "Kiv.System.Rtti.h"

TDirectoryNameProperty::TDirectoryNameProperty() = default;

TDirectoryNameProperty::~TDirectoryNameProperty() = default;

bool TDirectoryNameProperty::HandlesProperty(const QMetaProperty& propInfo)
{
    // The exact type decides, so a plain QString property is not taken here, nor a folder name by
    // IsStringProperty.
    return propInfo.metaType() == QMetaType::fromType<TDirectoryName>();
}

void InitializeDirectoryNameProp()
{
    const QMetaType type = QMetaType::fromType<TDirectoryName>();
    const QMetaType stringType = QMetaType::fromType<QString>();
    // Converters outlast the finalize step, so a repeated initialization finds them and must not
    // register them twice.
    if (!QMetaType::hasRegisteredConverterFunction(type, stringType))
        QMetaType::registerConverter<TDirectoryName, QString>(
            [](const TDirectoryName& name) { return name.Value(); });
    if (!QMetaType::hasRegisteredConverterFunction(stringType, type))
        QMetaType::registerConverter<QString, TDirectoryName>(
            [](const QString& text) { return TDirectoryName(text); });
    RegisterPropertyKind(type, tkUString);
    TObjectEditor::RegisterAttribute<TDirectoryNameProperty>();
}

void FinalizeDirectoryNameProp()
{
    // The descriptor goes before the kind of its type, the reverse of registration.
    TObjectEditor::UnregisterAttribute(&TDirectoryNameProperty::staticMetaObject);
    UnregisterPropertyKind(QMetaType::fromType<TDirectoryName>());
}
