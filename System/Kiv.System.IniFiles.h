// Windows-style ini files read and written literally: "[Section]" headers and "Key=Value"
// lines, section and key names without case, values as written (only surrounding blanks
// dropped), comments and unknown lines kept when the file is written back.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <utility>
#include <vector>

// One ini file held in memory: loaded when constructed, written by UpdateFile().
// Not thread-safe; one owner at a time.
class TIniFile
{
public:
    // Loads fileName (UTF-8, a byte-order mark is skipped) and indexes its sections and
    // keys once, so every read is a lookup. A missing or unreadable file gives an empty
    // ini; reading never fails.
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
    // Throws Exception, changing nothing, for what the file could not give back: a line
    // break (CR or LF) in the section, key or value, or a key that is empty, holds "="
    // or starts with ";", "#" or "[" (a value could otherwise open a new section).
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    // Writes the file through a temporary file renamed over it, so a failed write leaves
    // the old file whole. Throws Exception "Cannot write the settings file <name>: <reason>".
    void UpdateFile() const;

private:
    // The lines from one "[Section]" header (its first line) up to the next; the lines
    // before the first header form a section without a name.
    struct TSection
    {
        bool Named = false;
        QStringList Lines;
    };
    // A key of one section: the section's index and the case-folded key.
    using TKeyName = std::pair<std::size_t, QString>;

    // Index of the first section of that name, or -1.
    [[nodiscard]] qsizetype FindSection(const QString& section) const;
    // Adds the line to the end of the section and indexes its key.
    void AddLine(std::size_t section, const QString& line);
    void CheckEntry(const QString& section, const QString& key, const QString& value) const;

    QString FFileName;
    std::vector<TSection> FSections;           // the file's lines as read, edited in place
    QHash<QString, std::size_t> FSectionIndex; // case-folded name -> first section of that name
    // One index for all sections (a hash per section would cost more than the lines).
    QHash<TKeyName, qsizetype> FKeyIndex; // key -> its first line in its section
};
