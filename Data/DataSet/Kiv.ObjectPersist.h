// Objects written as text and read back: the persisted form in which copied objects travel
// through the clipboard. The text is the object's JSON object form in UTF-8 (class name
// and published properties), which only this program writes and reads.
#pragma once

#include "Kiv.System.Rtti.h"
#include "Kiv.System.SysUtils.h"

#include <QByteArray>
#include <QIODevice>
#include <QObject>

// Text that is no persisted object.
class EComponentText : public Exception
{
public:
    using Exception::Exception;
};

// Writes the persisted text of component to stream. Raises the JSON object form's writing
// errors and EWriteError "Stream write error". Main thread.
void ComponentToText(const QObject& component, QIODevice& stream);
// Exactly the bytes ComponentToText writes.
[[nodiscard]] QByteArray ComponentToBytes(const QObject& component);

// Fills instance from the persisted text in stream (read to its end). Raises
// EComponentText "Invalid component text" for bytes that are not a JSON object (instance
// unchanged), and the JSON object form's reading errors, e.g. "Class type mismatch in
// JSONToObject" when the text names another class. Main thread.
void TextToComponent(QIODevice& stream, QObject& instance);
// A new object of the registered class the text names, filled from it; the caller owns
// it. Raises EComponentText as above and "JSONToObject: unregistered class "X"".
[[nodiscard]] TInstance TextToComponent(QIODevice& stream);
// As TextToComponent, from bytes.
void BytesToComponent(const QByteArray& bytes, QObject& instance);
// As TextToComponent, from bytes; null for empty bytes.
[[nodiscard]] TInstance BytesToComponent(const QByteArray& bytes);
