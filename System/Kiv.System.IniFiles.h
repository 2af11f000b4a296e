// Windows-style ini files read and written literally: "[Section]" headers and "Key=Value"
// lines, section and key names without case, values as written (only surrounding blanks
// dropped), comments and unknown lines kept when the file is written back.
#pragma once

#include <QString>
#include <QStringList>

// One ini file held in memory: loaded when constructed, written by UpdateFile().
// Not thread-safe; one owner at a time.
class TIniFile
{
public:
    // Loads fileName (UTF-8, a byte-order mark is skipped). A missing or unreadable file
    // gives an empty ini; reading never fails.
    explicit TIniFile(QString fileName);

    [[nodiscard]] const QString& FileName() const noexcept { return FFileName; }

    [[nodiscard]] QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // A decimal integer (optional sign), or hexadecimal after "$" or "0x"; any other text,
    // an out-of-range number or a missing key gives def.
    [[nodiscard]] int ReadInteger(const QString& section, const QString& key, int def) const;
    // An integer value is true when not 0; "true" and "false" (any case) are taken too;
    // anything else gives def.
    [[nodiscard]] bool ReadBool(const QString& section, const QString& key, bool def) const;

    // Set the value in memory: the first line of the key in its section is replaced, a
    // missing key is added at the end of its section, a missing section at the end.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    // Writes the file through a temporary file renamed over it, so a failed write leaves
    // the old file whole. Throws Exception "Cannot write the settings file <name>: <reason>".
    void UpdateFile() const;

private:
    // Index of the section's header line, -1 when missing.
    [[nodiscard]] qsizetype FindSection(const QString& section) const;
    // Index of the key's line within the section starting at header, -1 when missing.
    [[nodiscard]] qsizetype FindKey(qsizetype header, const QString& key) const;
    // End of the section starting at header: the next header or the end of the file.
    [[nodiscard]] qsizetype SectionEnd(qsizetype header) const;

    QString FFileName;
    QStringList FLines; // the file's lines as read, edited in place
};
