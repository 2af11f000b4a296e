// Styling a generated SQL script of about 1 MB (strings and comments over several lines,
// text outside ASCII) in an offscreen editor, in bytes per second: the SQL editor with our
// highlighter, next to the same editor loading the same text without styling and with
// QScintilla's own SQL lexer, in the same run.
#include "Kiv.SynHighlighterSQLite.h"
#include "Kiv.SynMemo.h"

#include "BenchSupport.h"

#include <Qsci/qscilexersql.h>

#include <benchmark/benchmark.h>

namespace {

QString Script()
{
    static const QString script = [] {
        const std::int64_t target = BenchSize(1'000'000, 100'000);
        QString text;
        for (int i = 0; text.size() < target; ++i)
            text +=
                QStringLiteral("-- step %1: f\u00fcr die Tabelle\r\n"
                               "SELECT id, count(*) AS n, 'it''s \u20ac %1' AS label, \"Stra\u00dfe\"\r\n"
                               "  FROM [my table] t /* a comment\r\n   over two lines */\r\n"
                               " WHERE t.x >= 1.5 AND name LIKE 'multi\r\nline %1' AND d = 2024-01-31;\r\n")
                    .arg(i);
        return text;
    }();
    return script;
}

enum class TStyling
{
    None,
    BuiltIn,
    Ours
};

void Load(benchmark::State& state, TStyling styling)
{
    const QString text = Script();
    const std::int64_t bytes = text.toUtf8().size();
    TKivSynSQLiteSyn highlighter;
    QsciLexerSQL builtIn;
    TKivSynMemo editor;
    editor.resize(1000, 700);
    if (styling == TStyling::Ours)
        editor.SetHighlighter(&highlighter);
    else if (styling == TStyling::BuiltIn)
        editor.setLexer(&builtIn);
    for (auto _ : state) {
        editor.setText(text);
        editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
        benchmark::DoNotOptimize(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, bytes - 1));
        state.PauseTiming();
        editor.clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_EditorPlainLoad(benchmark::State& state)
{
    Load(state, TStyling::None);
}

void BM_EditorBuiltInSQLLexer(benchmark::State& state)
{
    Load(state, TStyling::BuiltIn);
}

void BM_EditorSQLiteHighlighter(benchmark::State& state)
{
    Load(state, TStyling::Ours);
}

} // namespace

BENCHMARK(BM_EditorPlainLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorBuiltInSQLLexer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorSQLiteHighlighter)->Unit(benchmark::kMillisecond);
