// The settings read at start-up: single instance, the SQL tabs to reopen and the script
// options, reached through the service locator.
#pragma once

#include "Kiv.System.Services.h"

#include <QString>
#include <QStringList>

#include <memory>

class IDorvaneStartupSettings : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{17D3A984-AAD1-4060-BF5E-6CFC7C501BBD}")};

    [[nodiscard]] virtual bool GetSingleInstance() const = 0;
    virtual void SetSingleInstance(bool value) = 0;
    virtual void SetSQLFiles(const QStringList& value) = 0;
    [[nodiscard]] virtual QStringList GetSQLFiles() const = 0;
    [[nodiscard]] virtual QString GetScriptLanguage() const = 0;
    virtual void SetScriptLanguage(const QString& value) = 0;
    [[nodiscard]] virtual QString GetScriptFile() const = 0;
    virtual void SetScriptFile(const QString& value) = 0;
};

// The application's settings; raises "Service factory not found for " + the identifier
// before they are registered. Main thread.
[[nodiscard]] inline std::shared_ptr<IDorvaneStartupSettings> DorvaneStartupSettings()
{
    return GetService<IDorvaneStartupSettings>();
}
