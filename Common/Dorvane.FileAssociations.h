// The database file extensions the user can associate with the program: the rows the
// options show and the settings keep.
#pragma once

#include "Kiv.System.Collections.h"

#include <QString>

// One extension, with its leading dot (".db3"). Main thread.
class TFileAssociation : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(QString Extension READ Extension WRITE SetExtension)
    Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)

public:
    Q_INVOKABLE TFileAssociation() = default;
    TFileAssociation(const QString& extension, bool selected);

    [[nodiscard]] QString Extension() const { return FExtension; }
    void SetExtension(const QString& value);
    [[nodiscard]] bool Selected() const noexcept { return FSelected; }
    void SetSelected(bool value);

private:
    QString FExtension;
    bool FSelected = true;
};

// Owns its rows. Main thread.
class TFileAssociationList : public TKivObjectList<TFileAssociation>
{
    Q_OBJECT

public:
    Q_INVOKABLE TFileAssociationList() = default;

    // By extension ignoring case; of equal extensions a selected row comes first.
    void Sort();
    // The same rows after sorting both lists in place.
    [[nodiscard]] bool SameAs(TFileAssociationList& other);
};

// Module steps: register the row and list classes by name (reflection must be started).
void InitializeFileAssociations();
void FinalizeFileAssociations();
