// The export loop of every dataset writer: it walks the chosen records (record numbers,
// bookmarks or all) and calls the writer's begin, header, record and end steps, with the
// dataset's controls disabled and progress every 673 records. The dataset's thread only.
#pragma once

#include "Kiv.Data.BaseDataSetExporter.h"

#include <QIODevice>
#include <QString>

class TDataSetExporter : public TBaseDataSetExporter
{
public:
    TDataSetExporter() = default;

    bool IncludeBlobs = true;

    // Writes the records to stream. Errors of the dataset and the stream propagate;
    // WriteEnd runs on every way out. Without a dataset nothing is written.
    void Export(QIODevice& stream);
    // Creates (or overwrites) the file and writes into it; raises EFOpenError "Cannot
    // create file \"%s\". %s" when it cannot be created.
    void Export(const QString& fileName);
    // Exactly the bytes written.
    void Export(QByteArray& bytes);

    // Asked from OnProgress: the export ends after the records written so far, which
    // stay written (the end step still runs), and ErrorLog says where it stopped.
    void Stop() noexcept { FStopRequested = true; }
    // Whether the last export was stopped before its last record.
    [[nodiscard]] bool Stopped() const noexcept { return FStopped; }

protected:
    virtual void WriteBegin(QIODevice&) {}
    virtual void WriteHeader(QIODevice&) {}
    virtual void WriteRecord(QIODevice&, int) {}
    virtual void WriteEnd(QIODevice&) {}
    // Writes out what a writer holds back; runs after the end step on every way out.
    virtual void FlushOutput(QIODevice&) {}
    // A writer that can write every record straight from the dataset's store, in its
    // order, answers how many there are (asked after the header of an export of all
    // records); -1 walks the cursor. The cursor ends past the last record either way.
    [[nodiscard]] virtual int StoredRecordCount() { return -1; }
    virtual void WriteStoredRecord(QIODevice&, int) {}

    std::int32_t FCurrent = 0;
    std::int32_t FRecNo = 0;

private:
    bool FStopRequested = false;
    bool FStopped = false;

    void FillDefaultFieldNames();
    void MoveToFirstRecord();
    void MoveToNextRecord();
    [[nodiscard]] bool AllRecordsWritten() const;
    void MoveToRecordNumber(std::int32_t index, bool advancing);
};

class EFOpenError : public Exception
{
public:
    using Exception::Exception;
};
