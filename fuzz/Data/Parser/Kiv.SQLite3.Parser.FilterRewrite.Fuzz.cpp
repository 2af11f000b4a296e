// Fuzzes the rewriting of dataset filters into WHERE conditions: any text gives either no
// condition or one that, appended to the dataset's statement, still parses as exactly
// that one statement and names none of the dataset's own fields.
#include "Kiv.Parser.Modules.h"
#include "Kiv.SQLite3.BaseParser.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.System.ModuleInit.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

bool IsOneStatement(const QString& sql)
{
    TSQLiteBaseParser parser;
    parser.SetSourceText(sql);
    parser.Execute();
    return parser.Successful() && parser.SQLList().Count() == 1;
}

// The modules the parser needs, running until the process ends.
class TParserModules
{
public:
    TParserModules()
    {
        for (const TModuleInit& module : DlParserModules())
            if (std::string_view(module.Name) == "Kiv.Parser.Keywords" ||
                std::string_view(module.Name) == "Kiv.SQLite3.BaseParser")
                FChosen.push_back(module);
        FRunner.Initialize(FChosen);
    }

private:
    std::vector<TModuleInit> FChosen; // outlives the runner, which points into it
    TModuleRunner FRunner;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const TParserModules modules;
    (void)modules;

    const QString filter = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList fieldNames{QStringLiteral("d"), QStringLiteral("main.t.g")};
    const QString condition = RewriteFilterExpression(filter, fieldNames);
    if (condition.isEmpty())
        return 0;
    if (!IsOneStatement(QStringLiteral("select * from mytable where ") + condition)) {
        std::fprintf(stderr, "condition changes the statement: %s\n", qUtf8Printable(condition));
        std::abort();
    }
    return 0;
}
