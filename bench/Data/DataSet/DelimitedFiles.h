// The delimited files the import and export benchmarks read, shaped as users' files are:
// integers, reals with many digits, dates, non-ASCII text, empty values and one text
// column where about one value in 500 holds a line break inside quotes; also one quoted
// field of tens of megabytes, a file of 2,001 columns and a file of three rows. Each is
// written once into the benchmark cache folder and found there on later runs.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <functional>

namespace DelimitedFiles {

// The file at the cached path, written by fill on first use (through a temporary name,
// so a run cut short leaves no half file behind).
inline QString Cached(const QString& stem, const std::function<void(QFile&)>& fill)
{
    QDir folder(QDir::temp().filePath(QStringLiteral("dorvane-bench")));
    folder.mkpath(QStringLiteral("."));
    const QString path = folder.filePath(stem);
    if (QFile::exists(path))
        return path;
    const QString building = path + QStringLiteral(".building");
    {
        QFile file(building);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        fill(file);
    }
    QFile::rename(building, path);
    return path;
}

inline void Flush(QFile& file, QByteArray& chunk, bool force = false)
{
    if (force || chunk.size() > (1 << 20)) {
        file.write(chunk);
        chunk.clear();
    }
}

// rows data rows under the header "id,amount,day,name,note,flag"; with multiLine about
// 0.2 % of the notes hold a line break inside quotes, without it the same notes hold a
// blank there. A dirty file (multi-line too) starts with the UTF-8 byte order mark and
// one name in 1,000 holds a byte that is not valid UTF-8, as files from old tools do.
inline QString MixedCsv(std::int64_t rows, bool multiLine, bool dirty = false)
{
    const QString stem = QStringLiteral("delimited-%1-%2.csv")
                             .arg(dirty       ? QStringLiteral("dirty")
                                  : multiLine ? QStringLiteral("mixed")
                                              : QStringLiteral("flat"))
                             .arg(rows);
    return Cached(stem, [rows, multiLine, dirty](QFile& file) {
        static const char* const Names[] = {
            "Zoë Brontë", "Łukasz Żółć",    "東京 支店",     "Ærøskøbing", "plain name",
            "",           "\"quoted\" one", "comma, inside", "Ünïcödé ✓",  "São Paulo"};
        QByteArray chunk =
            dirty ? "\xEF\xBB\xBFid,amount,day,name,note,flag\r\n" : "id,amount,day,name,note,flag\r\n";
        std::uint64_t seed = 88172645463325252ULL;
        for (std::int64_t i = 0; i < rows; ++i) {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            chunk += QByteArray::number(i);
            chunk += ',';
            if (i % 11 != 3)
                chunk += QByteArray::number(double(seed % 100000000) / 7919.0, 'g', 15);
            chunk += ",2024-";
            const int month = int(seed % 12) + 1;
            const int day = int((seed >> 8) % 28) + 1;
            chunk += (month < 10 ? "0" : "") + QByteArray::number(month) + '-' + (day < 10 ? "0" : "") +
                     QByteArray::number(day);
            chunk += ',';
            QByteArray name = QByteArray(Names[(seed >> 16) % 10]) + ' ' + QByteArray::number(i % 977);
            if (dirty && i % 1000 == 11)
                name += "\xE9t\xE9"; // Latin-1 bytes in a UTF-8 file
            if (name.contains('"') || name.contains(','))
                chunk += '"' + QByteArray(name).replace("\"", "\"\"") + '"';
            else
                chunk += name;
            chunk += ',';
            if (i % 500 == 7)
                chunk += multiLine ? "\"first line\r\nsecond line, ünïcödé\""
                                   : "\"first line  second line, ünïcödé\"";
            else if (i % 4 != 0)
                chunk += "note " + QByteArray::number(seed % 100000);
            chunk += ',';
            chunk += (seed >> 24) % 2 ? "true" : "false";
            chunk += "\r\n";
            Flush(file, chunk);
        }
        Flush(file, chunk, true);
    });
}

// How many notes of MixedCsv hold a line break.
inline std::int64_t MultiLineCount(std::int64_t rows)
{
    return rows > 7 ? (rows - 7 + 499) / 500 : 0;
}

// One column whose single value is a quoted field of about megabytes MB, holding
// delimiters, doubled quotes and line breaks.
inline QString BigFieldCsv(std::int64_t megabytes)
{
    return Cached(QStringLiteral("delimited-bigfield-%1.csv").arg(megabytes), [megabytes](QFile& file) {
        QByteArray chunk = "v\r\n\"";
        const QByteArray piece = "text, with \"\"doubled quotes\"\" and a line break\r\n ünï ";
        const std::int64_t target = megabytes << 20;
        std::int64_t written = 0;
        while (written < target) {
            chunk += piece;
            written += piece.size();
            Flush(file, chunk);
        }
        chunk += "\"\r\n";
        Flush(file, chunk, true);
    });
}

// columns columns (named c0, c1, …) of rows rows: integers, texts and empty values.
inline QString WideCsv(int columns, int rows)
{
    return Cached(QStringLiteral("delimited-wide-%1x%2.csv").arg(columns).arg(rows),
                  [columns, rows](QFile& file) {
                      QByteArray chunk;
                      for (int c = 0; c < columns; ++c)
                          chunk += (c > 0 ? "," : "") + QByteArray("c") + QByteArray::number(c);
                      chunk += "\r\n";
                      for (int r = 0; r < rows; ++r) {
                          for (int c = 0; c < columns; ++c) {
                              if (c > 0)
                                  chunk += ',';
                              switch (c % 3) {
                              case 0:
                                  chunk += QByteArray::number(r * columns + c);
                                  break;
                              case 1:
                                  chunk += "välue " + QByteArray::number(r);
                                  break;
                              default:
                                  if (r % 2 == 0)
                                      chunk += QByteArray::number(r * 0.5, 'f', 1);
                              }
                          }
                          chunk += "\r\n";
                          Flush(file, chunk);
                      }
                      Flush(file, chunk, true);
                  });
}

inline QString TinyCsv()
{
    return Cached(QStringLiteral("delimited-tiny.csv"), [](QFile& file) {
        file.write("id,name,amount\r\n1,Zoë,1.5\r\n2,\"a, b\",2.25\r\n3,,\r\n");
    });
}

} // namespace DelimitedFiles
