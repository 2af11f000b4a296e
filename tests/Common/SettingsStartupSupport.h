// The settings suites' fake home with an all-users data folder of its own and a message
// dialog service that records and answers No, for the start-up of the application's
// settings object.
#pragma once

#include "SettingsTestSupport.h"

#include "Kiv.UI.Dialogs.Intf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

class SettingsStartup : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_TRUE(FShared.isValid());
        FOldDataHome = qgetenv("XDG_DATA_HOME");
        FOldDataDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", Path(QStringLiteral(".local/share")).toUtf8());
        qputenv("XDG_DATA_DIRS", FShared.path().toUtf8());
        FOldDialogs = SetMessageDialogHandler(
            [this](const QString& msg, TMsgDlgType, TMsgDlgButtons, int, int, int, const QString&) {
                Dialogs.append(msg);
                return 7;
            });
    }
    void TearDown() override
    {
        FinalizeApplicationSettings();
        SetMessageDialogHandler(FOldDialogs);
        qputenv("XDG_DATA_HOME", FOldDataHome);
        qputenv("XDG_DATA_DIRS", FOldDataDirs);
        SettingsTest::TearDown();
    }

    static void Write(const QString& fileName, const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(fileName).absolutePath()));
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A settings file holding only the given members of "Value".
    static QByteArray SettingsJSON(const QByteArray& members)
    {
        return R"({"Type":"TDorvaneSettings","Value":{)" + members + "}}\r\n";
    }

    QStringList Dialogs;

private:
    QTemporaryDir FShared;
    QByteArray FOldDataHome;
    QByteArray FOldDataDirs;
    TMessageDialogHandler FOldDialogs;
};
