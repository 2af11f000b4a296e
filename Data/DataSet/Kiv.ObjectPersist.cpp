/*
 * Turns a QObject into UTF-8 JSON bytes and back; all parsing goes through ParseComponentText, so
 * malformed text raises before an object is created or filled.
 */
#include "Kiv.ObjectPersist.h"

#include "Kiv.Data.ExportToText.h"

#include "Kiv.System.JSON.Serialization.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

static TJSONValue ParseComponentText(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Valid JSON is not enough: [1] parses without error but is refused because its top level is
    // an array.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw EComponentText(QStringLiteral("Invalid component text"));
    return TJSONValue::FromQJsonValue(document.object());
}

void ComponentToText(const QObject& component, QIODevice& stream)
{
    WriteBytes(stream, ComponentToBytes(component));
}

QByteArray ComponentToBytes(const QObject& component)
{
    return ObjectToJSONText(&component).toUtf8();
}

void TextToComponent(QIODevice& stream, QObject& instance)
{
    // Reading starts at the stream's current position, so a buffer just written must be rewound
    // first.
    BytesToComponent(stream.readAll(), instance);
}

TInstance TextToComponent(QIODevice& stream)
{
    return JSONToObject(ParseComponentText(stream.readAll()));
}

void BytesToComponent(const QByteArray& bytes, QObject& instance)
{
    JSONToObject(ParseComponentText(bytes), &instance);
}

TInstance BytesToComponent(const QByteArray& bytes)
{
    // Without this check empty bytes would raise EComponentText as a parse error, which is what an
    // empty stream does in TextToComponent.
    if (bytes.isEmpty())
        return nullptr;
    return JSONToObject(ParseComponentText(bytes));
}
