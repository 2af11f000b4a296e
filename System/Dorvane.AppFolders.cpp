#include "Dorvane.AppFolders.h"

#include "Kiv.System.IniFiles.h"

#include <QCoreApplication>
#include <QFileInfo>

TDorvaneAppFolders::TDorvaneAppFolders(const QString& iniFileName)
    : FPortable(TIniFile(iniFileName).ReadBool(QStringLiteral("Settings"), QStringLiteral("Portable"), false))
{}

bool TDorvaneAppFolders::IsPortable()
{
    return FPortable;
}

QString TDorvaneAppFolders::GetAppDir()
{
    return QStringLiteral("Dorvane/Kestrin 6 - 64bit/");
}

QString PortableIniFileName()
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return exe.absolutePath() + u'/' + exe.completeBaseName() + QStringLiteral(".ini");
}

void InitializeDorvaneAppFolders()
{
    SetAppFolders(std::make_shared<TDorvaneAppFolders>(PortableIniFileName()));
}
