// The theme mode (light, dark, or following the desktop) and the skin that goes with it.
// The desktop's preference comes from the desktop portal's "color-scheme" setting.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

class QDBusConnection;
class QDBusVariant;

enum TThemeMode : std::uint8_t
{
    tmLight,
    tmDark,
    tmSystem
};

// "Light", "Dark" or "System".
[[nodiscard]] QString ThemeModeToString(TThemeMode mode);
// The mode whose name equals name without regard to case, else defaultMode.
[[nodiscard]] TThemeMode StringToThemeMode(const QString& name, TThemeMode defaultMode);

// The desktop's preference over the session bus: 0 (no answer), 1 (light) or 2 (dark).
// Never raises; waits at most timeoutMs for the portal. Main thread.
[[nodiscard]] int DetectSystemTheme();
[[nodiscard]] int DetectSystemTheme(const QDBusConnection& bus, int timeoutMs = 1000);

// Light false, dark true; "System" is dark only when the desktop says so explicitly, read
// once and remembered until ResetSystemThemeCache().
[[nodiscard]] bool IsDarkThemeMode(TThemeMode mode);
void ResetSystemThemeCache();

// The dark or light skin for the mode; "DeepBlack" or "DeepWhite" when that one is empty.
[[nodiscard]] QString ChooseSkinName(TThemeMode mode, const QString& lightSkin, const QString& darkSkin);
// "DeepBlack" for the retired "VelkorBlack" (letter case ignored), any other name unchanged.
[[nodiscard]] QString MigrateSkinName(const QString& name);

// Tells when the desktop portal announces another colour scheme, so "System" can follow
// it. Silent without a session bus. Main thread.
class TSystemThemeWatcher : public QObject
{
    Q_OBJECT

public:
    explicit TSystemThemeWatcher(QObject* parent = nullptr);
    TSystemThemeWatcher(const QDBusConnection& bus, QObject* parent);

    // Whether the bus took the subscription.
    [[nodiscard]] bool Listening() const noexcept { return FListening; }

signals:
    void SchemeChanged();

private slots:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    bool FListening = false;
};
