/*
 * Runs the shared well-formedness check over the parser library's module list.
 */
#include "Kiv.Parser.Modules.h"

#include "ModuleListChecks.h"

TEST(dl_parser_modules, ListIsWellFormed)
{
    ExpectWellFormedModuleList(DlParserModules());
}
