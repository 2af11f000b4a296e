/*
 * Makes file names a property type of their own: it registers the conversions to and from QString,
 * the text kind and the descriptor that matches this type.
 */
#include "Kiv.ObjectEditor.FileNameProp.h"

#include "Kiv.ObjectEditor.Base.h"

#include "Kiv.System.Rtti.h"

TFileNameProperty::TFileNameProperty() = default;

TFileNameProperty::~TFileNameProperty() = default;

bool TFileNameProperty::HandlesProperty(const QMetaProperty& propInfo)
{
    // Compares the exact type: being convertible to text is not enough, so QString and
    // TDirectoryName properties are left to other descriptors.
    return propInfo.metaType() == QMetaType::fromType<TFileName>();
}

void InitializeFileNameProp()
{
    const QMetaType type = QMetaType::fromType<TFileName>();
    const QMetaType stringType = QMetaType::fromType<QString>();
    // Conversions cannot be taken back, and a second registration would only warn.
    if (!QMetaType::hasRegisteredConverterFunction(type, stringType))
        QMetaType::registerConverter<TFileName, QString>([](const TFileName& name) { return name.Value(); });
    if (!QMetaType::hasRegisteredConverterFunction(stringType, type))
        QMetaType::registerConverter<QString, TFileName>([](const QString& text) { return TFileName(text); });
    // The type is a class to Qt, so its text kind has to be registered explicitly;
    // FinalizeFileNameProp takes it back.
    RegisterPropertyKind(type, tkUString);
    TObjectEditor::RegisterAttribute<TFileNameProperty>();
}

void FinalizeFileNameProp()
{
    TObjectEditor::UnregisterAttribute(&TFileNameProperty::staticMetaObject);
    UnregisterPropertyKind(QMetaType::fromType<TFileName>());
}
