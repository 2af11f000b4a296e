/*
 * Looks up the version texts of a file, building them at the first request and answering later
 * ones from a process-wide list. GetVersionInfo passes the name to that list, which keys it by
 * resolved path and creates a TVersion on a miss. Only the running program gets texts, taken from
 * build-time constants. InitializeVersion must run before the first lookup, and FinalizeVersion
 * invalidates every pointer handed out.
 */
#include "Kiv.System.Version.h"

#include "Kiv.System.VersionRecord.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

TOwned<TFileList> ProcessFiles;

constexpr const char* ModuleName = "Kiv.System.Version";

// The full path a file is known by: the canonical one when it exists.
QString FileKey(const QString& fileName)
{
    // A symbolic link and its target share one key, while a missing file has an empty canonical
    // path and falls back to its absolute one.
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

bool IsRunningProgram(const QString& fileName)
{
    // Qt needs the application object to find the program's path, so a TVersion loaded before it
    // exists gets no texts.
    if (fileName.isEmpty() || !QCoreApplication::instance())
        return false;
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // Without the check on self, two unresolvable paths would compare equal as empty texts.
    return !self.isEmpty() && QFileInfo(fileName).canonicalFilePath() == self;
}

void TakeIfPresent(QString& field, const char* value)
{
    const QString text = QString::fromUtf8(value);
    if (!text.isEmpty())
        field = text;
}

} // namespace

TVersion::TVersion(const QString& fileName)
{
    SetFileName(fileName);
}

void TVersion::SetFileName(const QString& value)
{
    FFileName = value;
    LoadInfo();
}

void TVersion::LoadInfo()
{
    if (!IsRunningProgram(FFileName))
        return;
    TakeIfPresent(FFileDescription, KIV_VERSION_FILE_DESCRIPTION);
    TakeIfPresent(FFileVersion, KIV_VERSION_FILE_VERSION);
    TakeIfPresent(FInternalName, KIV_VERSION_INTERNAL_NAME);
    TakeIfPresent(FOriginalFilename, KIV_VERSION_ORIGINAL_FILENAME);
    TakeIfPresent(FProductName, KIV_VERSION_PRODUCT_NAME);
    TakeIfPresent(FProductVersion, KIV_VERSION_PRODUCT_VERSION);
    TakeIfPresent(FLanguage, KIV_VERSION_LANGUAGE);
}

TFileList::~TFileList() = default;

TVersion* TFileList::GetFileItem(const QString& fileName)
{
    const QString key = FileKey(fileName);
    auto found = FFiles.find(key);
    // The new object keeps the first caller's spelling of the name, not the key.
    if (found == FFiles.end())
        found = FFiles.emplace(key, TOwned<TVersion>(new TVersion(fileName))).first;
    TVersion* result = found->second.get();
    Assert(result != nullptr, QStringLiteral("Assertion failure"), ModuleName);
    return result;
}

TVersion* GetVersionInfo(const QString& fileName)
{
    Assert(ProcessFiles != nullptr, QStringLiteral("Assertion failure"), ModuleName);
    return ProcessFiles->GetFileItem(fileName);
}

void InitializeVersion()
{
    ProcessFiles.reset(new TFileList);
}

void FinalizeVersion()
{
    ProcessFiles.reset();
}
