/*
 * Keeps the test settings' key-value texts as "key=value" lines and hands one settings object to
 * the service locator. Reads and writes both find their line through the same search, so they
 * agree on what counts as the same key. The factory and the test share ownership of the object, so
 * a change made on either side is visible to the other.
 */
#include "FakeSettings.h"

namespace {

class TFakeSettingsFactory : public TServiceFactoryOf<TFakeSettings, IPersistedProperties, IKeyValueSettings,
                                                      IPlacementSettings, IUISettings>
{
public:
    explicit TFakeSettingsFactory(std::shared_ptr<TFakeSettings> settings) : FSettings(std::move(settings)) {}
    [[nodiscard]] std::shared_ptr<IInterface> CreateService() override { return AsInterface(FSettings); }

private:
    std::shared_ptr<TFakeSettings> FSettings;
};

// Compares the text before the first '=' without regard to case, so a key must not contain '='.
// Answers -1 when no line matches.
qsizetype IndexOfKey(const QStringList& lines, const QString& key)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).section(u'=', 0, 0).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

QString TFakeSettings::GetValues(const QString& key) const
{
    const qsizetype index = IndexOfKey(KeyValues, key);
    // Takes everything after the first '=', so the line "a=b=c" gives "b=c".
    return index < 0 ? QString() : KeyValues.at(index).section(u'=', 1);
}

void TFakeSettings::SetValues(const QString& key, const QString& value)
{
    const qsizetype index = IndexOfKey(KeyValues, key);
    // An empty value removes the line; an unknown key with an empty value changes nothing.
    if (value.isEmpty()) {
        if (index >= 0)
            KeyValues.removeAt(index);
    } else if (index < 0) {
        KeyValues.append(key + u'=' + value);
    } else {
        KeyValues[index] = key + u'=' + value;
    }
}

std::shared_ptr<TFakeSettings> RegisterFakeSettings()
{
    auto settings = std::make_shared<TFakeSettings>();
    RegisterServiceFactory(
        std::unique_ptr<TServiceFactory, TObjectDeleter>(new TFakeSettingsFactory(settings)));
    return settings;
}
