// Call-time profiler: measures named spans of main-thread code, sums them per title (own
// time without nested spans, and total time) and writes one CSV report per run into the
// "Profiling" folder. Switched on by [Profiler] Enabled of the ini file beside the
// executable; it is then reachable as TLogging::Profiler.
#pragma once

#include "Kiv.Containers.Hash.h"
#include "Kiv.Containers.LIFO.h"
#include "Kiv.System.Logging.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

// The times of one span title, in counter ticks.
class TProfilerEntry : public TIndexableObject
{
public:
    explicit TProfilerEntry(QString title) : FTitle(std::move(title)) {}
    [[nodiscard]] QString GetKeyValue() const override { return FTitle; }

    QString FTitle;
    std::int32_t FCalls = 0;
    std::int64_t FTime = 0;      // own time: the spans' time minus their nested spans'
    std::int64_t FTotalTime = 0; // the spans' whole time
};

// One open span, on the profiler's stack from its start to its end.
class TFunctionCall : public TObject
{
public:
    using TLog = std::function<void(const TFunctionCall&)>;
    using TCounter = std::function<std::int64_t()>;

    // Pushes itself on stack and reads the start.
    TFunctionCall(QString title, TLIFO& stack, TLog log, TCounter counter);

    // Ends the span. Spans end in the reverse order of their start: one that is not on top
    // is logged as "Expected "<title>", found "<top>" on stack", taken off the stack and
    // not recorded. Never throws.
    void End() noexcept;

    QString FTitle;
    std::int64_t FStart = 0;
    std::int64_t FStop = 0;
    std::int64_t FChildren = 0; // ticks of the spans that ended inside this one

private:
    void RemoveFromStack() noexcept;

    TLIFO& FStack;
    TLog FLog;
    TCounter FCounter;
};

class TProfiler : public IProfiler, public std::enable_shared_from_this<TProfiler>
{
public:
    // counter is the clock of the spans; the counter frequency converts its ticks.
    explicit TProfiler(TFunctionCall::TCounter counter = {});
    // Saves the report; an error while saving is logged, not raised.
    ~TProfiler() override;

    // Null unless profiling is on, this is the main thread and the profiler is owned by a
    // std::shared_ptr (make_shared); else a span titled
    // name + " " + params that is recorded when it is destroyed.
    [[nodiscard]] std::unique_ptr<IProfilerSpan> BeginProc(const QString& name,
                                                           const QString& params) override;

    void RecordCall(const TFunctionCall& call);
    // The report's lines, header first; empty when nothing was recorded.
    [[nodiscard]] QStringList ReportLines();
    // Writes the report (UTF-8, CR LF) to Folder + FileName when anything was recorded.
    // Throws Exception "Cannot write the profiler report <file>: <reason>".
    void SaveReport();
    // Deletes every file directly in Folder last changed more than seven days ago.
    void PurgeOldReports();

    [[nodiscard]] const QString& FileName() const noexcept { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    [[nodiscard]] const QString& Folder() const noexcept { return FFolder; }
    void SetFolder(const QString& value) { FFolder = value; }

private:
    THashContainer FLogData{true};
    TLIFO FStack{false};
    TFunctionCall::TCounter FCounter;
    QString FFileName;
    QString FFolder;
};

// The process-wide switch, fixed at start-up.
[[nodiscard]] bool IsProfilingOn() noexcept;

// "yyyy-mm-dd_hhnnss.csv" of now.
[[nodiscard]] QString ProfilerReportFileName();

// Module steps. Initialization reads [Profiler] Enabled (default off) of the ini file
// beside the executable; when on and the folders service exists it switches profiling and
// TLogging::Enabled on, makes the per-user "Profiling/" folder, purges old reports and
// registers the profiler as TLogging::Profiler, whose release at shut-down writes the
// report. Finalization switches profiling off. Main thread.
void InitializeProfiler();
void InitializeProfilerFrom(const QString& iniFileName);
void FinalizeProfiler();
