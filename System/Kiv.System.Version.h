// Version texts of files, kept once per file for the life of the process. The running
// program's texts come from the record the build writes; other files have no version
// resource on Linux and keep only their file name.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QString>

#include <map>

class TVersion : public TObject
{
public:
    explicit TVersion(const QString& fileName);

    [[nodiscard]] const QString& FileName() const noexcept { return FFileName; }
    // Stores the name, then reads the file's version texts (LoadInfo).
    void SetFileName(const QString& value);

    [[nodiscard]] const QString& CompanyName() const noexcept { return FCompanyName; }
    [[nodiscard]] const QString& FileDescription() const noexcept { return FFileDescription; }
    // The version text as the publisher wrote it.
    [[nodiscard]] const QString& FileVersion() const noexcept { return FFileVersion; }
    [[nodiscard]] const QString& InternalName() const noexcept { return FInternalName; }
    [[nodiscard]] const QString& LegalCopyright() const noexcept { return FLegalCopyright; }
    [[nodiscard]] const QString& LegalTradeMarks() const noexcept { return FLegalTradeMarks; }
    [[nodiscard]] const QString& OriginalFilename() const noexcept { return FOriginalFilename; }
    [[nodiscard]] const QString& ProductName() const noexcept { return FProductName; }
    [[nodiscard]] const QString& ProductVersion() const noexcept { return FProductVersion; }
    [[nodiscard]] const QString& Comments() const noexcept { return FComments; }
    // The display name of the texts' language.
    [[nodiscard]] const QString& Language() const noexcept { return FLanguage; }

private:
    // Fills the texts the file has; a text it lacks stays as it was.
    void LoadInfo();

    QString FFileName;
    QString FCompanyName;
    QString FFileDescription;
    QString FFileVersion;
    QString FInternalName;
    QString FLegalCopyright;
    QString FLegalTradeMarks;
    QString FOriginalFilename;
    QString FProductName;
    QString FProductVersion;
    QString FComments;
    QString FLanguage;
};

// One TVersion per file, owned. Files are told apart by their full path, compared exactly:
// Linux file names are case-sensitive, so "a.db" and "A.db" are two files.
class TFileList : public TObject
{
public:
    TFileList() = default;
    ~TFileList() override;

    // The object kept for fileName, else a new one, kept. Never null.
    [[nodiscard]] TVersion* GetFileItem(const QString& fileName);

private:
    std::map<QString, TOwned<TVersion>> FFiles;
};

// GetFileItem on the process-wide list; raises EAssertionFailed outside the module's life.
// Main thread.
[[nodiscard]] TVersion* GetVersionInfo(const QString& fileName);

// Module steps: initialization creates the process-wide list, finalization frees it with
// every TVersion.
void InitializeVersion();
void FinalizeVersion();
