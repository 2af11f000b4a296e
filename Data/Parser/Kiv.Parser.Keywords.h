// The process-wide SQL keyword and reserved-word lists: the keyword list decides which
// names are always quoted and follows the loaded engine's own list; the reserved words
// are what the grammar refuses as bare identifiers.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// A sorted word list compared without letter case. The fold is Unicode's and does not
// depend on the user's locale, so "insert" matches "INSERT" under every locale.
class TKeywordList
{
public:
    TKeywordList() = default;

    [[nodiscard]] int Count() const noexcept { return static_cast<int>(FWords.size()); }
    [[nodiscard]] bool Contains(const QString& word) const;
    // Adds a word at its sorted place; a word already present (in any case) is ignored.
    void Add(const QString& word);
    void Clear() noexcept { FWords.clear(); }
    // Replaces the content by the comma-separated words of text.
    void SetCommaText(const QString& text);
    [[nodiscard]] QString CommaText() const;
    [[nodiscard]] QStringList Words() const;

private:
    std::vector<QString> FWords; // sorted case-insensitively, no duplicates
};

// The lists exist from module initialization to finalization; main thread only. Using
// them outside that time raises EAssertionFailed.
[[nodiscard]] TKeywordList& KeywordList();
[[nodiscard]] TKeywordList& ReservedWordList();
// Whether the lists exist now.
[[nodiscard]] bool KeywordListsInitialized() noexcept;

// Refills the keyword list with the 147 built-in SQLite keywords.
void ResetKeywordList();
[[nodiscard]] bool IsSQLKeyword(const QString& word);
[[nodiscard]] bool IsReservedSQLWord(const QString& word);

void InitializeKeywordLists();
void FinalizeKeywordLists() noexcept;
