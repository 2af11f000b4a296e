#include "Kiv.Data.TextParser.h"

TTextParser::TTextParser(QIODevice& stream, const TEncoding& encoding) : FBuffer(stream, encoding) {}
