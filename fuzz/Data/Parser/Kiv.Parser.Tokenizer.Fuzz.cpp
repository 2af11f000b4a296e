// Fuzzes the fast tokenizer: any text is cut into tokens without a crash, the tokens stand
// in text order inside the text, never overlap, and the stream and the array agree.
#include "Kiv.Parser.Tokenizer.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    TTokenVector<TToken> tokens;
    ScanTokens(text, tokens);
    std::int32_t end = 1;
    for (const TToken& token : tokens) {
        // 1-based starts in order, each inside the text and after the previous token.
        if (token.StartPos() < end || token.Size() < 0 || token.StartPos() - 1 + token.Size() > text.size())
            std::abort();
        end = token.StartPos() + token.Size();
    }
    TTokenStream stream(text);
    TToken token;
    std::size_t count = 0;
    while (stream.Next(token)) {
        if (count >= tokens.size() || tokens[count].StartPos() != token.StartPos() ||
            tokens[count].Size() != token.Size() || tokens[count].TokenType() != token.TokenType())
            std::abort();
        ++count;
    }
    if (count != tokens.size())
        std::abort();
    return 0;
}
