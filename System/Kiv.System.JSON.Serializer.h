// The interface through which a class writes and reads its own JSON content in place of
// the generic form built from its published properties.
#pragma once

#include "Kiv.System.JSON.Writer.h"

#include <QLatin1StringView>

// Not reference counted: the object's owner frees it.
class IJSONObjectSerializer
{
public:
    static constexpr QLatin1StringView IID{"{B7141623-5B07-4650-BF58-342F1C68D6AC}"};

    // The object's whole content, written as the "Value" of its object form.
    [[nodiscard]] virtual TJSONValue ToJSON() const = 0;
    // Fills the object from a value that an earlier ToJSON() produced (a JSON object).
    virtual void FromJSON(const TJSONValue& value) = 0;

protected:
    ~IJSONObjectSerializer() = default;
};
