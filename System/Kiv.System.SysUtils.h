// The root of our object world and the exception base: TObject with its destroy step,
// Exception with the text the program shows, and Format.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <variant>

// Root of every in-house object that is owned and freed explicitly. Owners destroy
// through Free(), which runs BeforeDestruction() and announces the destruction before
// any destructor runs (C++ runs base destructors last, too late to announce).
class TObject
{
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject();

    // Frees the object: the destroy announcement, BeforeDestruction(), then delete.
    // Main thread or the owning thread only.
    void Free() noexcept;

    // Null-safe Free().
    static void FreeObject(TObject* object) noexcept
    {
        if (object)
            object->Free();
    }

protected:
    // Runs in Free() right after the destroy announcement, while the object is still whole.
    virtual void BeforeDestruction() {}

private:
    friend void RegisterSmartReference(const TObject* object);
    friend void NotifyObjectDestroying(TObject* object) noexcept;

    // Set while the object is tracked for destroy announcements: the frees of the many
    // untracked objects then need neither the registry's lock nor a look-up.
    mutable std::atomic<bool> FTracked{false};
};

// Deleter for std::unique_ptr of objects that must be destroyed through Free().
struct TObjectDeleter
{
    void operator()(TObject* object) const noexcept { TObject::FreeObject(object); }
};

template <class T>
using TOwned = std::unique_ptr<T, TObjectDeleter>;

// A new T, owned from the first moment.
template <class T, class... Args>
[[nodiscard]] TOwned<T> MakeOwned(Args&&... args)
{
    return TOwned<T>(new T(std::forward<Args>(args)...));
}

// Base of every exception the program raises; Message() is the text it shows.
class Exception : public std::exception
{
public:
    explicit Exception(QString message);
    ~Exception() override;

    [[nodiscard]] const QString& Message() const noexcept { return FMessage; }
    void SetMessage(const QString& message);
    const char* what() const noexcept override { return FWhat.constData(); }

private:
    QString FMessage;
    QByteArray FWhat; // UTF-8 copy of FMessage for std::exception
};

// A broken internal precondition; the message names the module.
class EAssertionFailed : public Exception
{
public:
    using Exception::Exception;
};

// Raises EAssertionFailed "<message> (<module>)" when condition is false.
void Assert(bool condition, const QString& message, const char* module);

// One argument of Format(): text, a signed or unsigned integer, or a float.
class TFormatArg
{
public:
    using TValue = std::variant<QString, std::int64_t, std::uint64_t, double>;

    TFormatArg(const QString& value) : FValue(value) {}
    TFormatArg(const char* value) : FValue(QString::fromUtf8(value)) {}
    TFormatArg(QLatin1StringView value) : FValue(QString(value)) {}
    TFormatArg(double value) : FValue(value) {}
    template <class T>
    requires std::is_integral_v<T> && std::is_signed_v<T> TFormatArg(T value)
        : FValue(static_cast<std::int64_t>(value))
    {}
    template <class T>
    requires std::is_integral_v<T> && std::is_unsigned_v<T> &&(!std::is_same_v<T, bool>)TFormatArg(T value)
        : FValue(static_cast<std::uint64_t>(value))
    {}

    [[nodiscard]] const TValue& Value() const noexcept { return FValue; }

private:
    TValue FValue;
};

// Formats message texts: %[index:][-][width][.precision]type with
// types d u x X s f e g n and %%. Locale-independent ("." decimal separator, ","
// thousands separator for n). Throws Exception "Format '%s' invalid or incompatible
// with argument" for a bad format or argument.
QString Format(const QString& format, std::initializer_list<TFormatArg> args);
