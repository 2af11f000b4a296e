// Validity markers: callers holding a reference to an object that may already have been
// destroyed ask whether it is still alive, and get a numbered message naming the expected
// class and the calling operation.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QString>

#include <type_traits>

// Tests an object's validity marker.
class IValidObject
{
public:
    // Sets errorText to the marker message (empty when alive) and answers whether it is
    // empty. Never throws.
    virtual bool Validate(const QString& context1, const QString& context2, QString& errorText) const = 0;

protected:
    ~IValidObject() = default;
};

// An object that carries an alive marker from the end of its construction until its
// destruction begins. Every TValidObject is also entered in a process-wide registry of
// live and recently destroyed objects, so ValidateObject() can answer for a destroyed
// object without reading its memory.
class TValidObject : public TObject, public IValidObject
{
public:
    TValidObject();
    ~TValidObject() override;

    bool Validate(const QString& context1, const QString& context2, QString& errorText) const override;

private:
    QString FSignature;
};

// Sets errorText to why object must not be touched, or empty when it may: an empty
// reference and objects that carry no marker count as valid; a destroyed TValidObject
// gives "Error 100224. Accessing destroyed object. [context1] [context2]". Decided from
// the registry, so a destroyed object is never read. Any thread; never throws.
bool ValidateObject(const TObject* object, const QString& context1, const QString& context2,
                    QString& errorText);

// ValidateObject() without the text; answers true without looking until the module has
// been initialized. Callers pass the expected class name and "Class.Method".
[[nodiscard]] bool IsValidObject(const TObject* object, const QString& context1, const QString& context2);

// The same for a reference of a known class. The registry knows only marker-carrying
// objects, so an object without one that took a destroyed object's address would read as
// destroyed: such classes are refused here, where the mistake can still be seen.
// (A plain TObject reference takes the overload above.)
template <class T>
[[nodiscard]] bool IsValidObject(const T* object, const QString& context1, const QString& context2)
{
    static_assert(std::is_base_of_v<TValidObject, T>, "only objects with a validity marker can be checked");
    return IsValidObject(static_cast<const TObject*>(object), context1, context2);
}

// Has no effect; kept so callers can state what they expect.
inline void AssertValidObject(const TObject*, const QString&, const QString&) {}

// Module step: switches the check of IsValidObject() on (it stays on). Main thread.
void InitializeValidObject();
