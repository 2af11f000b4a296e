// Fuzzes key redaction with its one property: the key never comes out. The input picks a
// key statement form and fills its slots with pieces the engine reads as blanks,
// comments, schema names, parentheses or parameters, or that hide a statement word; the
// key is put where the engine would take it as the key.
#include "Kiv.Parser.KeyRedaction.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QString Key = QStringLiteral("Zq7Secret");

// Before the statement word, and between the words of a statement.
const std::array<QString, 16> SeparatorPieces{
    QStringLiteral(" "),    QStringLiteral("\t"),       QStringLiteral("\r\n"),    QString(QChar(0xFEFF)),
    QString(QChar(0x200B)), QString(QChar(0x00A0)),     QStringLiteral("/* c */"), QStringLiteral("-- c\n"),
    QString(QChar(u'\0')),  QStringLiteral("EXPLAIN "), QStringLiteral("main."),   QStringLiteral("\"aux\"."),
    QStringLiteral("("),    QStringLiteral("="),        QStringLiteral("[x]"),     QString(QChar(0xD800)),
};

// Just before the key: how the value opens.
const std::array<QString, 8> ValuePieces{
    QStringLiteral("'"),       QStringLiteral("x'"), QStringLiteral("\""),     QStringLiteral("$v(;)||'"),
    QStringLiteral(":k || '"), QStringLiteral("('"), QStringLiteral("'a'||'"), QStringLiteral("CAST('"),
};

// %1 to %3 are separator slots, %4 the value's opening, %5 the key.
const std::array<QString, 9> Forms{
    QStringLiteral("%1PRAGMA%2key%3=%4%5'"),
    QStringLiteral("%1PRAGMA%2main.%3rekey(%4%5')"),
    QStringLiteral("%1PRAGMA%2hexkey%3%4%5'"),
    QStringLiteral("%1pragma%2\"textkey\"%3=%4%5'"),
    QStringLiteral("%1ATTACH 'a.db' AS o%2KEY%3%4%5'"),
    QStringLiteral("%1ATTACH DATABASE 'a.db'%2AS %3o KEY %4%5'"),
    QStringLiteral("%1ATTACH 'file:a.db?mode=ro&%2key=%5' AS o%3"),
    QStringLiteral("%1ATTACH 'file:a.db?%2hexkey=%5#f'%3AS o"),
    QStringLiteral("SELECT 1;%1PRAGMA%2key%3=%4%5'; SELECT 2"),
};

QString Slot(const std::uint8_t*& data, const std::uint8_t* end)
{
    QString text;
    while (data < end && *data != 0xFF) {
        text += SeparatorPieces[*data % SeparatorPieces.size()];
        ++data;
    }
    if (data < end)
        ++data;
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t* const end = data + size;
    const QString& form = Forms[data[0] % Forms.size()];
    const QString& value = ValuePieces[data[1] % ValuePieces.size()];
    data += 2;
    QStringList parts;
    for (int i = 0; i < 3; ++i)
        parts.append(Slot(data, end));
    // A piece glued to the word before it would make another name ("keyEXPLAIN" is an
    // unknown pragma, "textkey""aux" a quoted name, not a key): the fuzzer places
    // separators, not new names.
    for (int i = 1; i < 3; ++i)
        if (!parts[i].isEmpty())
            parts[i].prepend(u' ');
    // The separator slots of a URI form sit inside its quoted file name: only its query
    // characters may go there.
    if (form.contains(QStringLiteral("file:")))
        parts[1] = parts[1].count(QChar(0xFEFF)) % 2 ? QStringLiteral("vfs=unix&") : QString();
    // The pieces hold no "%": replacing the markers one by one cannot go wrong.
    QString sql = form;
    sql.replace(QStringLiteral("%1"), parts[0]).replace(QStringLiteral("%2"), parts[1]);
    sql.replace(QStringLiteral("%3"), parts[2]).replace(QStringLiteral("%4"), value);
    sql.replace(QStringLiteral("%5"), Key);
    const QString redacted = RedactEncryptionKeys(sql);
    if (redacted.contains(Key)) {
        std::fprintf(stderr, "key let through: %s\n", qUtf8Printable(redacted));
        std::abort();
    }
    return 0;
}
