// The byte editor must cost the same for a huge value as for a small one: a full paint plus
// 100 page-downs over 64 KiB and 64 MiB, next to a bare QPainter drawing the same rows as
// text; setting 64 MiB of content next to a deep QByteArray copy; and the peak memory of
// holding and editing 64 MiB.
#include "BenchSupport.h"

#include "Kiv.HexEditor.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int PageDowns = 100;

// Cell content as users keep it: text lines with line breaks, UTF-8 letters, runs of zeros,
// and binary noise, repeated to the size asked for.
QByteArray BlobContent(qsizetype size)
{
    QByteArray chunk = QStringLiteral("Zeile mit Umlauten äöü, 日本語 and a tab\there\r\n").toUtf8();
    chunk += QByteArray(37, '\0');
    for (int i = 0; i < 211; ++i)
        chunk.append(char((i * 131) ^ (i >> 2)));
    chunk += "\n\n{\"key\": [1, 2, 3]}\n";
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size)
        bytes += chunk;
    bytes.truncate(size);
    return bytes;
}

std::int64_t ContentSize(const benchmark::State& state)
{
    return state.range(0) == 0 ? 64 << 10 : BenchSize(64 << 20, 4 << 20);
}

std::string SizeLabel(const benchmark::State& state)
{
    return std::to_string(ContentSize(state) >> 10) + "KiB";
}

// A shown editor of a blob view's size.
struct TShownEditor
{
    explicit TShownEditor(const QByteArray& content)
    {
        Editor.SetAsBytes(content);
        Editor.resize(900, 620);
        Editor.show();
        QApplication::processEvents();
        Image = QImage(Editor.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    void Paint() { Editor.viewport()->render(&Image); }

    TKivHexEditor Editor;
    QImage Image;
};

void BM_HexEditorPaintAndPageDown(benchmark::State& state)
{
    TShownEditor shown(BlobContent(ContentSize(state)));
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    for (auto _ : state) {
        shown.Editor.SetTopRow(0);
        shown.Paint();
        for (int i = 0; i < PageDowns; ++i) {
            QApplication::sendEvent(&shown.Editor, &pageDown);
            shown.Paint();
        }
    }
    state.SetLabel(SizeLabel(state));
    state.counters["rows_in_view"] = shown.Editor.VisibleRowCount();
}
BENCHMARK(BM_HexEditorPaintAndPageDown)->ArgName("huge")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The baseline: the same rows formatted and drawn with one drawText per row, nothing else.
void BM_BareTextPaintOfTheSameRows(benchmark::State& state)
{
    const QByteArray content = BlobContent(ContentSize(state));
    TShownEditor shown(content.left(16));
    const QFont font = shown.Editor.font();
    const int rowHeight = QFontMetrics(font).height();
    const int rows = shown.Image.height() / rowHeight + 1;
    const auto paint = [&](qsizetype firstRow) {
        QPainter painter(&shown.Image);
        painter.setFont(font);
        painter.fillRect(shown.Image.rect(), Qt::white);
        for (int r = 0; r < rows; ++r) {
            const qsizetype start = (firstRow + r) * 16;
            if (start >= content.size())
                break;
            const QByteArray bytes = content.mid(start, 16);
            QString line = QString::number(start, 16).rightJustified(8, u'0') + QStringLiteral("  ") +
                           QString::fromLatin1(bytes.toHex(' ').toUpper()) + QStringLiteral("  ");
            for (const char c : bytes)
                line += c >= 0x20 && c < 0x7F ? QChar(c) : QChar(u'.');
            painter.drawText(0, r * rowHeight + rowHeight, line);
        }
    };
    for (auto _ : state)
        for (int i = 0; i <= PageDowns; ++i)
            paint(qsizetype(i) * (rows - 1));
    state.SetLabel(SizeLabel(state));
}
BENCHMARK(BM_BareTextPaintOfTheSameRows)->ArgName("huge")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Two distinct buffers that differ only in their last byte: the editor's check for an equal
// value has to read all of it.
void BM_HexEditorSetAsBytes(benchmark::State& state)
{
    const qsizetype size = BenchSize(64 << 20, 4 << 20);
    const QByteArray first = BlobContent(size);
    QByteArray second = first;
    second.data()[size - 1] ^= 1;
    TKivHexEditor editor;
    bool flip = false;
    for (auto _ : state) {
        editor.SetAsBytes(flip ? first : second);
        flip = !flip;
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_HexEditorSetAsBytes)->Unit(benchmark::kMillisecond);

void BM_QByteArrayDeepCopy(benchmark::State& state)
{
    const qsizetype size = BenchSize(64 << 20, 4 << 20);
    const QByteArray source = BlobContent(size);
    for (auto _ : state) {
        QByteArray copy(source.constData(), source.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_QByteArrayDeepCopy)->Unit(benchmark::kMillisecond);

double ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// What a blob view holds: the cell's bytes, the editor's content, one typed digit (which
// gives the editor its own copy), a paint, and the bytes read back.
void BM_HexEditorPeakMemory(benchmark::State& state)
{
    const qsizetype size = BenchSize(64 << 20, 4 << 20);
    double peakGrowthKiB = 0;
    for (auto _ : state) {
        const double before = ResidentKiB();
        ResetPeakResident();
        {
            const QByteArray cell = BlobContent(size);
            TShownEditor shown(cell);
            QKeyEvent digit(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"));
            QApplication::sendEvent(&shown.Editor, &digit);
            shown.Paint();
            benchmark::DoNotOptimize(shown.Editor.AsBytes().constData());
        }
        peakGrowthKiB = PeakResidentKiB() - before;
    }
    state.counters["peak_growth_MiB"] = peakGrowthKiB / 1024;
    state.counters["content_MiB"] = double(size) / (1 << 20);
}
BENCHMARK(BM_HexEditorPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
