#include "Dorvane.FileAssociations.h"

#include "Kiv.System.Rtti.h"

namespace {

int CompareRows(const TFileAssociation* a, const TFileAssociation* b)
{
    if (const int byName = a->Extension().compare(b->Extension(), Qt::CaseInsensitive))
        return byName;
    return int(b->Selected()) - int(a->Selected());
}

} // namespace

TFileAssociation::TFileAssociation(const QString& extension, bool selected)
    : FExtension(extension), FSelected(selected)
{}

void TFileAssociation::SetExtension(const QString& value)
{
    SetAndNotify(FExtension, value, QStringLiteral("Extension"));
}

void TFileAssociation::SetSelected(bool value)
{
    SetAndNotify(FSelected, value, QStringLiteral("Selected"));
}

void TFileAssociationList::Sort()
{
    TKivObjectList<TFileAssociation>::Sort(CompareRows);
}

bool TFileAssociationList::SameAs(TFileAssociationList& other)
{
    if (Count() != other.Count())
        return false;
    Sort();
    other.Sort();
    for (int i = 0; i < Count(); ++i) {
        if (CompareRows(Items(i), other.Items(i)) != 0)
            return false;
    }
    return true;
}

void InitializeFileAssociations()
{
    RegisterClass(&TFileAssociation::staticMetaObject);
    RegisterClass(&TFileAssociationList::staticMetaObject);
}

void FinalizeFileAssociations()
{
    UnregisterClass(&TFileAssociationList::staticMetaObject);
    UnregisterClass(&TFileAssociation::staticMetaObject);
}
