/*
 * Derives the text of the DDL tab from three inputs: the current metadata, the selected object and
 * the formatting switch. A change to one of them, or a refresh of the schema, leads to UpdateDDL,
 * which computes the text anew and stores it through SetDDL. Setters return early on an equal
 * value, so observers hear only of real changes.
 */
#include "Dorvane.DDLViewModel.h"

#include "Dorvane.Workspace.Intf.h"
#include "Kiv.DbCommon.BaseMetadata.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.System.SysUtils.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QString CRLF = QStringLiteral("\r\n");

} // namespace

TDorvaneDDLViewModel::TDorvaneDDLViewModel()
{
    SetTitle(QStringLiteral("DDL"));
}

TDorvaneDDLViewModel::~TDorvaneDDLViewModel() = default;

void TDorvaneDDLViewModel::SetDDL(const QString& value)
{
    if (value == FDDL)
        return;
    FDDL = value;
    NotifyPropertyChanged(QStringLiteral("DDL"));
}

void TDorvaneDDLViewModel::SetCurrentObject(QObject* value)
{
    if (value == FCurrentObject.data())
        return;
    FCurrentObject = value;
    NotifyPropertyChanged(QStringLiteral("CurrentObject"));
    UpdateDDL();
}

void TDorvaneDDLViewModel::SetCurrentMetadata(TDLSQLiteMetadata* value)
{
    if (value == FCurrentMetadata.data())
        return;
    FCurrentMetadata = value;
    NotifyPropertyChanged(QStringLiteral("CurrentMetadata"));
    UpdateDDL();
}

void TDorvaneDDLViewModel::SetShowFormatted(bool value)
{
    if (value == FShowFormatted)
        return;
    FShowFormatted = value;
    // The text is renewed before the notice, so an observer of ShowFormatted already reads the
    // matching DDL.
    UpdateDDL();
    NotifyPropertyChanged(QStringLiteral("ShowFormatted"));
}

void TDorvaneDDLViewModel::MetadataAfterRefresh(TObject*)
{
    UpdateDDL();
}

void TDorvaneDDLViewModel::UpdateDDL()
{
    const TDLSQLiteMetadata* metadata = FCurrentMetadata.data();
    if (!metadata) {
        SetDDL(QString());
        return;
    }
    // The cast gives null both for no selection and for an object that is not a schema item;
    // either way the whole schema is shown.
    const auto* item = dynamic_cast<const TMetadataBaseItem*>(FCurrentObject.data());
    const QString ddl = item ? item->GetDDL() : metadata->GetDDL();
    if (!FShowFormatted) {
        SetDDL(ddl);
        return;
    }
    // A text the parser rejects is still shown, as stored, under the parser's message:
    // stepping through the tree must never leave another object's text on screen.
    try {
        SetDDL(ReformatSQLScript(ddl));
    } catch (const Exception& e) {
        SetDDL(UnformattedDDLWithMessage(ddl, e.Message()));
    } catch (const std::exception& e) {
        SetDDL(UnformattedDDLWithMessage(ddl, QString::fromUtf8(e.what())));
    }
}

QString UnformattedDDLWithMessage(const QString& ddl, const QString& message)
{
    QString text;
    // The CR LF pair stands first in the pattern, so it counts as one break and leaves no empty
    // line between. "a\r\nb" becomes "-- a" and "-- b".
    for (const QString& line : message.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        text += QStringLiteral("-- ") + line + CRLF;
    return text + CRLF + ddl;
}

void InitializeDDLViewModel()
{
    RegisterWorkspaceTab(TWorkspaceTabKind::DDL, &TDorvaneDDLViewModel::staticMetaObject);
}

void FinalizeDDLViewModel()
{
    RegisterWorkspaceTab(TWorkspaceTabKind::DDL, nullptr);
}
