/*
 * Describes file-association rows to the object editor. The constructor adds one property per
 * column, and the module steps register and unregister the model class.
 */
#include "Dorvane.FileAssociations.ViewModel.h"

#include "Kiv.Localization.h"

TFileAssociationViewModel::TFileAssociationViewModel()
{
    SetTitle(LocalizedLoadResString(QStringLiteral("File associations")));
    ShowApplyButton = false;
    // These names equal the Qt property names of TFileAssociation. Each localized name serves as
    // both column title and label.
    for (const QString& name : {QStringLiteral("Selected"), QStringLiteral("Extension")}) {
        const QString title = LocalizedLoadResString(name);
        Add(&TProperty::staticMetaObject, name,
            QStringLiteral("ColumnTitle=") + title + QStringLiteral(",Label=") + title);
    }
}

void InitializeFileAssociationViewModel()
{
    RegisterObjectViewModel(&TFileAssociationViewModel::staticMetaObject);
}

void FinalizeFileAssociationViewModel()
{
    UnregisterObjectViewModel(&TFileAssociationViewModel::staticMetaObject);
}
