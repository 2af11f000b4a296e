// A small in-memory table of strings: the rows of one engine question read to the end,
// or a table a caller fills itself.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Shared by reference counting (std::shared_ptr); one thread at a time.
class IRecordSet
{
public:
    virtual ~IRecordSet() = default;

    [[nodiscard]] virtual const QStringList& Names() const = 0;
    // One list per record, one value per column in column order.
    [[nodiscard]] virtual const std::vector<QStringList>& Recs() const = 0;
    [[nodiscard]] virtual int RecordCount() const = 0;
    virtual void Clear() = 0;
    // Throws EAssertionFailed once records exist.
    virtual void AddField(const QString& Name) = 0;
    // A record of empty values.
    virtual void Append() = 0;
    // The name is looked up ignoring letter case, first match; out-of-range record or
    // column numbers and unknown names throw EAssertionFailed "Assertion failure".
    [[nodiscard]] virtual QString GetValueByName(int RecNo, const QString& FieldName) const = 0;
    virtual void SetValueByName(int RecNo, const QString& FieldName, const QString& Value) = 0;
    [[nodiscard]] virtual QString GetValue(int RecNo, int FieldNo) const = 0;
    virtual void SetValue(int RecNo, int FieldNo, const QString& Value) = 0;
};

class TRecordSet : public IRecordSet
{
public:
    [[nodiscard]] const QStringList& Names() const override { return FNames; }
    [[nodiscard]] const std::vector<QStringList>& Recs() const override { return FRecs; }
    [[nodiscard]] int RecordCount() const override { return int(FRecs.size()); }
    void Clear() override;
    void AddField(const QString& Name) override;
    void Append() override;
    [[nodiscard]] QString GetValueByName(int RecNo, const QString& FieldName) const override;
    void SetValueByName(int RecNo, const QString& FieldName, const QString& Value) override;
    [[nodiscard]] QString GetValue(int RecNo, int FieldNo) const override;
    void SetValue(int RecNo, int FieldNo, const QString& Value) override;

private:
    void CheckRange(int RecNo, int FieldNo) const;
    [[nodiscard]] int FieldIndex(const QString& FieldName) const;

    QStringList FNames;
    std::vector<QStringList> FRecs;
};
