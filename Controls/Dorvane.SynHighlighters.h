// The default highlighter schemes (SQL and JSON, each light and dark) and the classes a
// stored scheme may name.
#pragma once

class TKivSyntaxHighlighterList;

// Appends the four default schemes in the order SQL light, SQL dark, JSON light, JSON
// dark; with onlyMissing, a scheme whose language and darkness the list already has is
// left out. Main thread.
void AddDefaultHighlighters(TKivSyntaxHighlighterList& list, bool onlyMissing);
// Clears the list, then every default scheme.
void ResetDefaultHighlighters(TKivSyntaxHighlighterList& list);
void AddMissingDefaultHighlighters(TKivSyntaxHighlighterList& list);

// Registers the scheme classes by name (reflection must be started).
void InitializeDorvaneSynHighlighters();
void FinalizeDorvaneSynHighlighters() noexcept;
