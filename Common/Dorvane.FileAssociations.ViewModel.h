// The rows of the file-association list as the options show them: a check column and the
// extension, each with its localized title.
#pragma once

#include "Dorvane.FileAssociations.h"

#include "Kiv.ObjectEditor.ViewModel.h"

class TFileAssociationViewModel : public TObjectViewModel
{
    Q_OBJECT

public:
    Q_INVOKABLE TFileAssociationViewModel();

    [[nodiscard]] const QMetaObject* SourceClassType() const override
    {
        return &TFileAssociation::staticMetaObject;
    }
};

// Module steps: the model describes every TFileAssociation sheet and grid row.
void InitializeFileAssociationViewModel();
void FinalizeFileAssociationViewModel();
