// Small values the program remembers between runs (recent folders, column widths,
// measured figures), each under a name; the settings object writes them out as
// key=value lines.
#pragma once

#include "Kiv.System.Services.h"

#include <memory>

class IKeyValueSettings : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{B56ABFF2-A096-40D9-A9E4-49588B8C73BB}")};

    // The value stored under key; empty when there is none.
    [[nodiscard]] virtual QString GetValues(const QString& key) const = 0;
    // Stores value under key; the empty value removes the key.
    virtual void SetValues(const QString& key, const QString& value) = 0;
};

// The registered store; raises "Service factory not found for {…}" when no settings object
// is registered. Main thread.
[[nodiscard]] inline std::shared_ptr<IKeyValueSettings> KeyValueSettings()
{
    return GetService<IKeyValueSettings>();
}

// Booleans stored as text: a number reads as false when 0 and true otherwise, "True" and
// "False" in any letter case as themselves, anything else (also the empty text) as
// defaultValue.
[[nodiscard]] bool TextToBoolean(const QString& text, bool defaultValue);
// "-1" for true, "0" for false: the form every stored Boolean is written in.
[[nodiscard]] QString BooleanToText(bool value);
