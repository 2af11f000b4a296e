/*
 * Decides whether the interface should be dark by asking the desktop portal over D-Bus, and turns
 * the answer into a skin name. ChooseSkinName goes through IsDarkThemeMode, which asks the portal
 * only for the "System" mode and only while GSystemIsDark is empty. The watcher emits
 * SchemeChanged when the portal reports a new scheme but leaves the remembered answer alone, so
 * ResetSystemThemeCache() has to run before IsDarkThemeMode can give a different one.
 */
#include "Kiv.UI.SystemTheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <array>
#include <optional>

namespace {

// Indexed by the TThemeMode value, so the order must follow the enumerators: tmLight is 0, tmDark
// 1, tmSystem 2.
constexpr std::array<const char*, 3> ModeNames{"Light", "Dark", "System"};

// Empty means the portal has not been asked since the start or the last reset; false covers light,
// no preference and no answer alike.
std::optional<bool> GSystemIsDark; // the remembered answer; main thread

} // namespace

QString ThemeModeToString(TThemeMode mode)
{
    // at() checks the range, so a value outside the enumeration raises std::out_of_range rather
    // than reading past the table.
    return QString::fromLatin1(ModeNames.at(mode));
}

TThemeMode StringToThemeMode(const QString& name, TThemeMode defaultMode)
{
    for (std::size_t i = 0; i < ModeNames.size(); ++i)
        if (name.compare(QLatin1StringView(ModeNames[i]), Qt::CaseInsensitive) == 0)
            return TThemeMode(i);
    return defaultMode;
}

int DetectSystemTheme()
{
    return DetectSystemTheme(QDBusConnection::sessionBus());
}

int DetectSystemTheme(const QDBusConnection& bus, int timeoutMs)
{
    if (!bus.isConnected())
        return 0;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Blocks the calling thread; a timeout comes back as an error message, which the type check
    // below turns into 0.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    // Read answers a variant that older portals wrap in a second one.
    QVariant value = reply.arguments().constFirst();
    // A loop handles either depth: a doubly wrapped number takes two passes, a singly wrapped one
    // takes one.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    // The portal's numbers and the result's are crossed: scheme 1 returns 2 (dark), 2 returns 1
    // (light), and 0 or 3 returns 0.
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return 0;
    // 1 prefers dark, 2 prefers light, 0 has no preference.
    return scheme == 1 ? 2 : scheme == 2 ? 1 : 0;
}

bool IsDarkThemeMode(TThemeMode mode)
{
    switch (mode) {
    case tmLight:
        return false;
    case tmDark:
        return true;
    case tmSystem:
        break;
    }
    // A failed query is remembered as false too, so a silent portal costs its waiting time once
    // and not on every call.
    if (!GSystemIsDark)
        GSystemIsDark = DetectSystemTheme() == 2;
    return *GSystemIsDark;
}

void ResetSystemThemeCache()
{
    GSystemIsDark.reset();
}

QString ChooseSkinName(TThemeMode mode, const QString& lightSkin, const QString& darkSkin)
{
    const bool dark = IsDarkThemeMode(mode);
    const QString& chosen = dark ? darkSkin : lightSkin;
    // Only the chosen side counts: an empty darkSkin gives the built-in dark name, never
    // lightSkin.
    if (!chosen.isEmpty())
        return chosen;
    return dark ? QStringLiteral("DeepBlack") : QStringLiteral("DeepWhite");
}

QString MigrateSkinName(const QString& name)
{
    if (name.compare(QLatin1StringView("VelkorBlack"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("DeepBlack");
    return name;
}

TSystemThemeWatcher::TSystemThemeWatcher(QObject* parent)
    : TSystemThemeWatcher(QDBusConnection::sessionBus(), parent)
{}

TSystemThemeWatcher::TSystemThemeWatcher(const QDBusConnection& bus, QObject* parent) : QObject(parent)
{
    // Without a connection FListening keeps its initial false.
    if (!bus.isConnected())
        return;
    // A const connection cannot subscribe; the copy shares the same bus.
    QDBusConnection connection = bus;
    // D-Bus matches the slot's argument types by their registered names; nothing else may
    // have registered this one yet.
    qRegisterMetaType<QDBusVariant>();
    FListening = connection.connect(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
        SLOT(SettingChanged(QString, QString, QDBusVariant)));
}

// The portal sends this signal for other settings as well, hence the filter. The new value is not
// passed on; receivers have to query again.
void TSystemThemeWatcher::SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant&)
{
    if (nameSpace == QLatin1StringView("org.freedesktop.appearance") &&
        key == QLatin1StringView("color-scheme"))
        emit SchemeChanged();
}
