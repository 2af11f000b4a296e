// The generated script the grammar benchmarks parse: about 10 MB of UTF-8 in mixed
// statements (a few hundred KiB at smoke size), and the tables its statements name, so
// that the engine prepares every one.
#pragma once

#include <QString>

struct TGrammarScript
{
    QString Text;
    qsizetype Utf8Size = 0;
    int Statements = 0;
};

// Built on first use, then shared.
[[nodiscard]] const TGrammarScript& GrammarScript();

extern const char* const GrammarSchema;
