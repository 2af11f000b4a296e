// The JSON object form: an object written as its class name and the values of its
// published properties (list items included), and filled back from that form. It is the
// format of the settings file, so its text is exact: pairs in declaration order, "Type"
// before "Value", pure ASCII.
#pragma once

#include "Kiv.System.JSON.Serializer.h"
#include "Kiv.System.JSON.Writer.h"
#include "Kiv.System.Rtti.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

// An enumeration or set text that names no member: "Invalid property element: X".
class EPropertyConvertError : public Exception
{
public:
    using Exception::Exception;
};

// Gives an enumeration type without a Qt meta-enum (one declared outside a class) its
// member names, names[i] being the name of ordinal i, so that its published properties
// take part in the form like any enumeration; register its kind as tkEnumeration too.
// The registering module unregisters it in its finalization. Main thread.
void RegisterEnumerationNames(QMetaType type, const QStringList& names);
void UnregisterEnumerationNames(QMetaType type);

// The object form of obj: {} for none, else {"Type": class name, "Value": content}. The
// content is what IJSONObjectSerializer::ToJSON() answers when obj has it; otherwise an
// object with "Items" first when obj is an IObjectList (each item's object form, in list
// order), then one pair per published property in declaration order, base class first,
// read-only ones too: integers as numbers, bool as true/false, other enumerations and
// sets as member names (sets joined by ","), floats (TDateTime, Currency included) as
// numbers, strings as strings, a QStringList as {"Type":"TStringList","Value":{"Items":
// [lines]}}, objects in object form (null when writing the nested form fails), event
// handlers skipped. Throws Exception "TSerializer: Unsupported property type: Class.Name
// :tkKind" for any other kind. Main thread (reads the object's properties).
[[nodiscard]] TJSONValue ObjectToJSON(const QObject* obj);
// ObjectToJSON(obj) as compact text (TJSONWriter's compact form).
[[nodiscard]] QString ObjectToJSONText(const QObject* obj);

// Fills obj from json. An empty json object changes nothing. Throws Exception "Field
// [Type] not found in JSONToObject", "Class type mismatch in JSONToObject" (the class
// name is compared without letter case; TDLTypeMappingsExt, TDLTypeMappingExt and
// TExtensionListExt accept any), "Field [Value] not found in JSONToObject";
// EInvalidCast for a value of the wrong JSON type; EPropertyConvertError for an unknown
// member name; the unsupported-type error for a pair naming an event handler or a
// property of an unsupported kind. A list is emptied and refilled with objects created
// by name; object-valued properties are filled in place (a null or {} pair leaves them
// as they are); read-only value properties and pairs without a property are ignored.
// Nothing is rolled back: what was read before an error keeps its new value.
void JSONToObject(const TJSONValue& json, QObject* obj);
// A new object of the registered class that "Type" names, filled from json; the caller
// owns it. Throws Exception "JSONToObject: missing "Type" property" and "JSONToObject:
// unregistered class "X"", and whatever filling throws, after freeing the new object.
[[nodiscard]] TInstance JSONToObject(const TJSONValue& json);

enum class TJSONTextResult : std::uint8_t
{
    Empty,   // the text was empty: nothing done
    NotJSON, // the text is not JSON: obj keeps all its values
    Read     // obj was filled
};

// Parses text and fills obj with JSONToObject(). A text that is not JSON changes
// nothing and raises nothing, but the answer says so, so that a caller holding a damaged
// file need not overwrite it; a JSON text whose top value is no object raises EInvalidCast.
TJSONTextResult JSONTextToObject(const QString& text, QObject* obj);

// What reading a JSON file into an object came to.
struct TJSONFileReadResult
{
    bool Found = false;     // the file exists
    bool Read = false;      // it was read through without error
    QString Error;          // why not, when it exists and was not read
    QString BackupFileName; // the copy of a damaged file, kept beside it
};

// Reads fileName (UTF-8, a byte-order mark accepted) into obj. A file that is not a JSON
// object, or whose reading stops at an error, is logged and copied to fileName +
// ".bad-yyyyMMdd-hhmmss" (a number appended when that exists) before anybody can write
// over it; obj keeps what was read before the error. Raises nothing for a damaged file.
// Main thread.
[[nodiscard]] TJSONFileReadResult ReadJSONFileToObject(const QString& fileName, QObject* obj);
