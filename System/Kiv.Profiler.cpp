/*
 * Times nested spans with one stack and sums them per title. BeginProc pushes a TFunctionCall on
 * the profiler's FStack and wraps it in a TProfilerSpan; releasing the span calls End, which pops
 * the call, charges its time to the span below and hands it to RecordCall. The profiler's
 * destructor turns the sums into the CSV report. Neither the stack nor the sums have a lock, so
 * BeginProc starts spans on the main thread only.
 */
#include "Kiv.Profiler.h"

#include "Dorvane.AppFolders.h"
#include "Kiv.AppFolders.h"
#include "Kiv.System.HiresTimer.h"
#include "Kiv.System.IniFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <atomic>
#include <vector>

namespace {

std::atomic<bool> ProfilingOn{false};

bool IsMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The span handed to the caller: ends its call when released, even after the profiler
// is gone (then nothing is recorded).
class TProfilerSpan : public IProfilerSpan
{
public:
    TProfilerSpan(std::weak_ptr<TProfiler> profiler, TOwned<TFunctionCall> call)
        : FProfiler(std::move(profiler)), FCall(std::move(call))
    {}
    ~TProfilerSpan() override
    {
        // The call's stack belongs to the profiler.
        if (const std::shared_ptr<TProfiler> profiler = FProfiler.lock())
            FCall->End();
    }

private:
    // Weak, so that an open span does not keep the profiler alive and hold back the report its
    // destructor writes.
    std::weak_ptr<TProfiler> FProfiler;
    TOwned<TFunctionCall> FCall;
};

// Quotes a field so that commas in a title stay inside one column: a"b becomes "a""b".
QString CsvText(QString text)
{
    return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

TFunctionCall::TFunctionCall(QString title, TLIFO& stack, TLog log, TCounter counter)
    : FTitle(std::move(title)), FStack(stack), FLog(std::move(log)), FCounter(std::move(counter))
{
    // Pushed before the clock is read, so the push is not counted in this span.
    FStack.Push(this);
    FStart = FCounter();
}

void TFunctionCall::End() noexcept
{
    try {
        if (FStack.Peek() != this) {
            const auto* top = static_cast<const TFunctionCall*>(FStack.Peek());
            TLogging::Log(QStringLiteral("Expected \"%1\", found \"%2\" on stack")
                              .arg(FTitle, top ? top->FTitle : QString()));
            // Only this call is taken out; the spans above it stay open. Its time is not charged
            // to the span below either.
            RemoveFromStack();
            return;
        }
        FStop = FCounter();
        (void)FStack.Pop();
        // The span below gets the whole time, which already includes deeper spans, so each level
        // is charged once. Outer 0 to 100 with inner 20 to 50: the outer's FChildren becomes 30.
        if (auto* outer = static_cast<TFunctionCall*>(FStack.Peek()))
            outer->FChildren += FStop - FStart;
        // Runs after FStop is read, so the time spent recording and logging counts towards the
        // outer span, not this one.
        if (FLog)
            FLog(*this);
    } catch (...) {
        // Ending a span runs in destructors; a failing logger must not end the program.
        RemoveFromStack();
    }
}

// Sets aside the calls above this one, drops this one and puts the others back in their old order.
// When this is already off the stack, as after a throw from FLog, Pop meets an empty stack and the
// others are all restored.
void TFunctionCall::RemoveFromStack() noexcept
{
    std::vector<TObject*> above;
    while (!FStack.Empty() && FStack.Peek() != this)
        above.push_back(FStack.Pop());
    (void)FStack.Pop();
    for (auto it = above.rbegin(); it != above.rend(); ++it)
        FStack.Push(*it);
}

TProfiler::TProfiler(TFunctionCall::TCounter counter)
    : FCounter(counter ? std::move(counter) : TFunctionCall::TCounter(&ReadPerformanceCounter))
{}

TProfiler::~TProfiler()
{
    try {
        SaveReport();
    } catch (const Exception& e) {
        TLogging::Log(e.Message());
    } catch (...) {
        // Nothing may leave a destructor.
    }
}

std::unique_ptr<IProfilerSpan> TProfiler::BeginProc(const QString& name, const QString& params)
{
    if (!ProfilingOn.load() || !IsMainThread())
        return nullptr;
    const std::weak_ptr<TProfiler> self = weak_from_this();
    // A span ends through its profiler's owner; one not held by a shared_ptr could not
    // tell when it is gone.
    if (self.expired())
        return nullptr;
    auto log = [self, name, params](const TFunctionCall& call) {
        if (const std::shared_ptr<TProfiler> profiler = self.lock())
            profiler->RecordCall(call);
        TLogging::Log(name + QStringLiteral(" exit"), params);
    };
    // The params are part of the title, so one name called with two different params gives two
    // report lines.
    return std::make_unique<TProfilerSpan>(
        self,
        TOwned<TFunctionCall>(new TFunctionCall(name + u' ' + params, FStack, std::move(log), FCounter)));
}

void TProfiler::RecordCall(const TFunctionCall& call)
{
    auto* entry = static_cast<TProfilerEntry*>(FLogData.GetFirst(call.FTitle));
    if (!entry) {
        entry = new TProfilerEntry(call.FTitle);
        FLogData.Add(entry);
    }
    entry->FCalls += 1;
    // A span from 0 to 100 with 30 in nested spans adds 70 to own time and 100 to total time. A
    // span nested in one of the same title adds its time to the total again.
    entry->FTime += call.FStop - call.FStart - call.FChildren;
    entry->FTotalTime += call.FStop - call.FStart;
}

QStringList TProfiler::ReportLines()
{
    if (FLogData.Count() == 0)
        return {};
    std::vector<const TProfilerEntry*> entries;
    bool cont = true;
    FLogData.ForEach(
        [](TIndexableObject* item, void* data, bool&) {
            static_cast<std::vector<const TProfilerEntry*>*>(data)->push_back(
                static_cast<const TProfilerEntry*>(item));
        },
        &entries, cont);

    const double freq = static_cast<double>(CounterFrequency.load());
    std::int64_t total = 0;
    for (const TProfilerEntry* entry : entries)
        total += entry->FTime;
    // Ticks to microseconds: 30 ticks at 10,000,000 per second give 3; a frequency of 0 gives 0.
    const auto micro = [freq](std::int64_t ticks) { return freq > 0 ? ticks * 1'000'000.0 / freq : 0.0; };

    QStringList lines{QStringLiteral("Procedure,Calls,Counter,Time(\u03BCs),Time/Call(\u03BCs),Percent,"
                                     "TotalTime(\u03BCs),OwnPercent")};
    for (const TProfilerEntry* entry : entries) {
        const double own = micro(entry->FTime);
        const double whole = micro(entry->FTotalTime);
        // A run whose every span took no measurable time has no share to give.
        const double percent = total != 0 ? entry->FTime * 100.0 / static_cast<double>(total) : 0.0;
        const double ownPercent = whole != 0 ? own * 100.0 / whole : 0.0;
        // Always "." as decimal separator: a locale's "," would split the CSV columns.
        lines << CsvText(entry->FTitle) + Format(QStringLiteral(",%d,%d,%f,%f,%f,%f,%f"),
                                                 {entry->FCalls, entry->FTime, own, own / entry->FCalls,
                                                  percent, whole, ownPercent});
    }
    return lines;
}

void TProfiler::SaveReport()
{
    const QStringList lines = ReportLines();
    if (lines.isEmpty())
        return;
    // No separator is added here, so FFolder must end with one.
    const QString name = FFolder + FFileName;
    QSaveFile file(name);
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    // QSaveFile replaces the target only in commit, so a failed write leaves no partial report.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(
            QStringLiteral("Cannot write the profiler report %1: %2").arg(name, file.errorString()));
}

void TProfiler::PurgeOldReports()
{
    const QDir folder(FFolder);
    // An empty path would make QDir mean the working directory, and the old files there would be
    // deleted.
    if (FFolder.isEmpty() || !folder.exists())
        return;
    const QDateTime cutoff = QDateTime::currentDateTime().addDays(-7);
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (info.lastModified() < cutoff)
            QFile::remove(info.absoluteFilePath());
}

bool IsProfilingOn() noexcept
{
    return ProfilingOn.load();
}

QString ProfilerReportFileName()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss")) +
           QStringLiteral(".csv");
}

void InitializeProfiler()
{
    InitializeProfilerFrom(PortableIniFileName());
}

void InitializeProfilerFrom(const QString& iniFileName)
{
    if (!TIniFile(iniFileName).ReadBool(QStringLiteral("Profiler"), QStringLiteral("Enabled"), false))
        return;
    const std::shared_ptr<IAppFolders> folders = AppFolders();
    if (!folders)
        return; // no data folder to write the report to
    ProfilingOn.store(true);
    TLogging::Enabled = true;
    auto profiler = std::make_shared<TProfiler>();
    QString folder = folders->GetUserDataPath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    profiler->SetFolder(folder + QStringLiteral("Profiling/"));
    QDir().mkpath(profiler->Folder());
    profiler->SetFileName(ProfilerReportFileName());
    profiler->PurgeOldReports();
    TLogging::Profiler = std::move(profiler);
}

void FinalizeProfiler()
{
    // Only new spans stop; those still open are recorded as long as the profiler lives, and its
    // release still writes the report.
    ProfilingOn.store(false);
}
