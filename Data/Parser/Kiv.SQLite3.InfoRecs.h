// Where the result columns of a SELECT come from: one record per result column and one per
// source table. The parser fills the names as written; the connection completes the rest
// (engine names, declared types, rowid and key columns).
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The dataset framework defines the field types with this underlying type.
enum TFieldType : std::uint8_t;

struct TFieldInfoRec
{
    int TableIndex = 0;        // index into the table records; -1 when not found
    QString FieldName;         // source column as written, unquoted; "*" for a star item
    QString OriginalFieldName; // the result column's name as the engine reports it
    QString FieldAlias;        // alias as written, unquoted; empty when none
    QString FinalName;         // unique name of the result column
    QString DeclaredType;
    TFieldType DataType{};
    bool Hidden = false;
    bool Generated = false;
};
using TFieldInfoRecs = std::vector<TFieldInfoRec>;

struct TTableInfoRec
{
    QString DatabaseName; // quoted only when not a plain identifier; empty when none
    QString TableName;    // quoted only when not a plain identifier
    QString TableAlias;   // quoted only when not a plain identifier; empty when none
    int RowIDIndex = 0;   // result column that is a usable rowid alias; -1 when none
    QString RowIDField;
    QString KeyFieldNames;       // ";"-separated, each quoted
    QString OriginKeyFieldNames; // ";"-separated, each quoted, in key order
};
using TTableInfoRecs = std::vector<TTableInfoRec>;

// Appends an entry with every field zero, empty or false and answers its index.
int AppendFieldInfo(TFieldInfoRecs& recs);
